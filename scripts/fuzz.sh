#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
# Usage: scripts/fuzz.sh [seconds per target, default 10] [target name...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
shift || true

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQEL_FUZZ=ON -DQEL_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in build/fuzz/tests/fuzz/*_fuzzer; do targets+=("$(basename "$f" _fuzzer)"); done
fi
failed=0
for t in "${targets[@]}"; do
  corpus="build/fuzz/corpus/$t"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/$t"
  dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  echo "fuzzing $t for ${seconds}s"
  if ! "build/fuzz/tests/fuzz/${t}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
       -print_final_stats=0 "${dirs[@]}" >"build/fuzz/$t.log" 2>&1; then
    echo "fuzz target $t failed:"; tail -n 40 "build/fuzz/$t.log"; failed=1
  fi
done
exit $failed
