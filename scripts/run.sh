#!/usr/bin/env bash
# Builds the door and runs it on the sample BBS as a local session; any extra
# arguments (such as -ALIAS) go to the door after the BBS directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DQUORVA_WERROR=ON
cmake --build build
cd build/sample
exec ../quorva RA "$@"
