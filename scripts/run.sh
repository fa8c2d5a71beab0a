#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_TESTS=OFF
cmake --build build/release -j "$(nproc)"

if [ -x build/release/Qel ]; then
  exec build/release/Qel "$@"
fi
echo "Qel cannot be played yet: the game's foundation libraries are built, but the game program itself is not part of this version."
