#!/usr/bin/env bash
# Builds everything and runs every test four times: a normal build in build/,
# the Release build in build-release/ (then installed into a scratch prefix),
# the Debian package's build in build-deb/ (then packed, unpacked into a scratch
# root and tried, see scripts/deb.sh), and an address +
# undefined-behaviour sanitizer build in build-asan/; then runs the fuzz targets
# briefly in build-fuzz/ when clang is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVA_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
# Release: -O3, warnings as errors as everywhere; its tests take seconds.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVA_WERROR=ON -DQUORVA_BENCHMARKS=OFF >/dev/null
cmake --build build-release -j "$jobs"
ctest --test-dir build-release --output-on-failure -j "$jobs" --timeout 300
install_dir=build-release/install-check
rm -rf "$install_dir"
cmake --install build-release --prefix "$install_dir" >/dev/null
for installed in bin/quorva share/doc/quorva/README.md share/doc/quorva/docs/sysops.md; do
  [[ -e $install_dir/$installed ]] || { echo "test.sh: the install lacks $installed" >&2; exit 1; }
done
"$install_dir/bin/quorva" "-?" </dev/null >/dev/null  # the installed door runs: help screen, exit 0
# The .deb: Debian's default flags and build type None, as debhelper builds and
# tests it; packed by cpack, then tried as a sysop would after installing it.
scripts/deb.sh build-deb
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVA_SANITIZE=ON -DQUORVA_WERROR=ON \
      -DQUORVA_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
# The fuzz targets, a few seconds each, when clang with libFuzzer is installed;
# scripts/fuzz.sh alone runs them longer.
scripts/fuzz.sh --skip-missing 15
