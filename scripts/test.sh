#!/usr/bin/env bash
# Builds everything and runs every test twice: a normal build in build/ and an
# address + undefined-behaviour sanitizer build in build-asan/, then runs the
# fuzz targets briefly in build-fuzz/ when clang is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVA_SANITIZE=ON \
      -DQUORVA_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
# The fuzz targets, a few seconds each, when clang with libFuzzer is installed;
# scripts/fuzz.sh alone runs them longer.
scripts/fuzz.sh --skip-missing 15
