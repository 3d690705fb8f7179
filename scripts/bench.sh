#!/usr/bin/env bash
# System-level measurements of the real door on this machine, loopback only:
#   1. CPU and wake-ups per second while the door waits: at the refusal screen's
#      key prompt (the caller never answers the cursor-position request), at a MORE
#      prompt and on the syntax screen, without and with the sysop's screen;
#   2. the ANSI check's poll calls, for a caller who answers and one who does not;
#   3. output efficiency of one full page of the list over telnet: bytes, write
#      system calls (strace) and TCP segments (ss);
#   4. many doors at once (200 by default), each with its own caller at a MORE
#      prompt: CPU and memory per door, then every caller presses keys or hangs up
#      and every door must end with exit code 0;
#   5. (only when asked: BENCH_PARTS=more) 1000, 2000 and 3000 doors at MORE
#      prompts on two processors (taskset -c 0,1): how late their cycles run.
# Then the micro-benchmarks (quorva_bench), when they were built. The callers are
# played by scripts/bench.py, which can also run on its own against a build.
#
#   scripts/bench.sh [BUILD_DIR]        (default: build)
#   BENCH_DOORS=50 BENCH_SECONDS=5 scripts/bench.sh build
#   BENCH_PARTS=waits,ansi scripts/bench.sh     (parts: waits, ansi, page, many, more)
#   BENCH_PARTS=more BENCH_MORE_DOORS=1000,3000 BENCH_MORE_CPUS=0,1 scripts/bench.sh
#
# Every door is started by this script and ended by it (by process id) on any
# failure; the whole run is bounded by BENCH_TIMEOUT seconds (default 300).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build_dir=${1:-build}
[[ $build_dir = /* ]] || build_dir="$source_dir/$build_dir"

need_root_for=()
command -v strace >/dev/null || need_root_for+=(strace)
command -v ss >/dev/null || need_root_for+=(iproute2)
if ((${#need_root_for[@]})); then
  echo "Installing Debian packages: ${need_root_for[*]}" >&2
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${need_root_for[@]}"
fi
command -v python3 >/dev/null || { echo "bench.sh: python3 is needed to play the callers" >&2; exit 1; }

if [[ ! -f $build_dir/CMakeCache.txt ]]; then
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVA_WERROR=ON >/dev/null
fi
build() {
  local out
  out=$(cmake --build "$build_dir" --target "$@" 2>&1) || { echo "$out" >&2; exit 1; }
}
build quorva sample_bbs
if grep -q "quorva_bench" "$build_dir/build.ninja" 2>/dev/null; then
  build quorva_bench
fi

echo "# quorva benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -sr)"
echo "# $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"

timeout --kill-after=5 "${BENCH_TIMEOUT:-300}" python3 "$source_dir/scripts/bench.py" "$build_dir"

if [[ -x $build_dir/quorva_bench ]]; then
  echo
  echo "## Micro-benchmarks (simulated platform unless named)"
  "$build_dir/quorva_bench" --benchmark_min_time=0.2
fi
