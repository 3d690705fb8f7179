#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when one
# is missing. Needs root (or sudo) only when something is missing.
# With --fuzz it also installs clang and its libFuzzer runtime, which only the
# fuzz targets need (scripts/fuzz.sh).
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev googletest
          libbenchmark-dev libtelnet-dev libsqlite3-dev nlohmann-json3-dev
          libinih-dev sqlite3 telnet tmux)
# The .deb (scripts/deb.sh): Debian's build flags, cpack's dpkg-shlibdeps and
# its file probe, and groff for the manual pages' check.
packages+=(dpkg-dev file groff-base)
# A door test counts the drop files' opens under strace (skipped without it).
packages+=(strace)
if [[ ${1:-} == --fuzz ]]; then
  packages+=(clang libclang-rt-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}" >&2
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
