#!/usr/bin/env bash
# Builds the whole-run recorder (tools/record_runs/) in BUILD_DIR (default build/)
# and records into OUT_DIR every scenario it has: door runs and the kit's calls
# on the simulated platform, the caller's bytes, the screen, the log, the exit,
# the notes and the FOSSIL calls. Record before and after a restructuring and
# compare the two with diff -r: it prints nothing when no byte changed.
#
#   scripts/record-runs.sh OUT_DIR [BUILD_DIR]
#
# OUT_DIR must be new, empty or an earlier recording, which is replaced.
set -euo pipefail
if (($# < 1 || $# > 2)); then
  echo "usage: scripts/record-runs.sh OUT_DIR [BUILD_DIR]" >&2
  exit 2
fi
# Relative paths are the caller's, resolved before the change to the source tree.
out=$(realpath -m "$1")
build=$(realpath -m "${2:-$(dirname "$0")/../build}")
cd "$(dirname "$0")/.."
if [[ ! -f $build/CMakeCache.txt ]]; then
  scripts/deps.sh
  cmake -S . -B "$build" -G Ninja -DQUORVA_WERROR=ON >/dev/null
fi
if ! cmake --build "$build" --target record_runs; then
  echo "record-runs: record_runs did not build in $build (it needs -DQUORVA_TESTS=ON)" >&2
  exit 1
fi
"$build/record_runs" "$out" >/dev/null
echo "record-runs: recorded into $out; compare with another recording: diff -r OTHER_DIR $out"
