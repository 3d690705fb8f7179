#!/usr/bin/env bash
# Builds the door and runs it as a local session on a fresh copy of the sample
# BBS, build/run/, so that the build's own build/sample/ stays as the tests copy
# it; any extra arguments (such as -ALIAS) go to the door after the BBS directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DQUORVA_WERROR=ON
cmake --build build
rm -rf build/run
cp -r build/sample build/run
cd build/run
exec ../quorva RA "$@"
