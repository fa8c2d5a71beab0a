#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the tray program that watches
# play-by-email games (and the game it starts) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs="${QEL_JOBS:-$(nproc)}"
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_TESTS=OFF -DQEL_UNITY_BATCH=32  # as run.sh, so the two share one build
cmake --build "$build" -j "$jobs" --target QelMessenger Qel

if [ -x "$build/QelMessenger" ]; then
  exec "$build/QelMessenger"
fi
echo "The build finished but $build/QelMessenger is missing: run 'cmake --build $build --target QelMessenger' to see why." >&2
exit 1
