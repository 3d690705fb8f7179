#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/) with clang and the sanitizers in
# build-fuzz/ and runs each for the given seconds (default 300), from its seed
# corpus in tests/fuzz/corpus/ and what earlier runs found in build-fuzz/corpus/.
#
#   scripts/fuzz.sh [--skip-missing] [SECONDS] [TARGET...]
#
# --skip-missing: when clang or libFuzzer is not installed, say so and succeed
# instead of installing them. A target that breaks an invariant or meets a
# sanitizer report stops the script with its log and the input that did it.
set -euo pipefail
cd "$(dirname "$0")/.."

skip_missing=0
if [[ ${1:-} == --skip-missing ]]; then
  skip_missing=1
  shift
fi
seconds=${1:-300}
shift || true
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: scripts/fuzz.sh [--skip-missing] [SECONDS] [TARGET...]" >&2
  exit 2
fi

have_libfuzzer() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local probe
  probe=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    >"$probe/probe.cpp"
  clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
  local status=$?
  rm -rf "$probe"
  return $status
}

if ! have_libfuzzer; then
  if ((skip_missing)); then
    echo "fuzz: skipped, clang with libFuzzer is not installed (scripts/deps.sh --fuzz installs it)"
    exit 0
  fi
  scripts/deps.sh --fuzz
fi
scripts/deps.sh

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUORVA_SANITIZE=ON -DQUORVA_FUZZ=ON -DQUORVA_BENCHMARKS=OFF -DQUORVA_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorva_fuzz

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%_fuzz}")
  done
fi

mkdir -p "$build/corpus" "$build/logs" "$build/artifacts"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

run_target() {
  local name=$1
  mkdir -p "$build/corpus/$name"
  "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
    "$build/corpus/$name" "tests/fuzz/corpus/$name" >"$build/logs/$name.log" 2>&1
}

# As many targets at once as there are processors; each runs for the whole time.
jobs=$(nproc)
declare -A pids=()
failed=()
wait_for() {
  local name=$1
  if wait "${pids[$name]}"; then
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" | grep -o '[0-9]*$' || true)
    echo "fuzz: $name ok (${runs:-?} runs in ${seconds}s)"
  else
    failed+=("$name")
    echo "fuzz: $name FAILED; log $build/logs/$name.log" >&2
    tail -n 40 "$build/logs/$name.log" >&2
  fi
}
started=()
for name in "${targets[@]}"; do
  if [[ ! -x $build/fuzz/${name}_fuzz ]]; then
    echo "fuzz: no target named $name" >&2
    exit 2
  fi
  if ((${#started[@]} >= jobs)); then
    wait_for "${started[0]}"
    started=("${started[@]:1}")
  fi
  echo "fuzz: $name for ${seconds}s"
  run_target "$name" &
  pids[$name]=$!
  started+=("$name")
done
for name in "${started[@]}"; do wait_for "$name"; done

if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
