#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the game and its programs and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs="${QEL_JOBS:-$(nproc)}"
build=build/release
# Unity batches of 32 (8 in the test builds): a third less compile time for a
# first build; an edit recompiles a larger batch, so edit in a test build.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_TESTS=OFF -DQEL_UNITY_BATCH=32
cmake --build "$build" -j "$jobs"

if [ -x "$build/Qel" ]; then
  exec "$build/Qel" "$@"
fi
echo "The build finished but $build/Qel is missing: run 'cmake --build $build --target Qel' to see why." >&2
exit 1
