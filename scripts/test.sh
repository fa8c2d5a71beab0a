#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything with the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs="${QEL_JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$PWD"

# One clang build serves the sanitized tests and the fuzz targets.
build=build/ci
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQEL_SANITIZE=ON -DQEL_FUZZ=ON -DQEL_TESTS=ON
cmake --build "$build" -j "$jobs"

# Short fuzz runs of every reader of outside bytes; a failure fails the run
# after the tests have run too.
fuzz_status=0
QEL_FUZZ_BUILD="$build" QEL_JOBS="$jobs" bash scripts/fuzz.sh "${QEL_FUZZ_SECONDS:-5}" 2>&1 \
  | tee "$build/fuzz.out" || fuzz_status=$?

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Window tests need a display: one virtual X server serves the whole run.
# A test that fails is run once more, alone: the leak checker's own tracer
# now and then crashes at the exit of a window test beside many others.
(cd "$build" && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "$jobs" \
  || xvfb-run -a -s "-screen 0 1920x1080x24" ctest --rerun-failed --output-on-failure)
if [ "$fuzz_status" -ne 0 ]; then
  # Shown again last: the test run's output pushes it far up.
  sed -n '/^fuzz target .* failed:/,$p' "$build/fuzz.out"
  echo "A fuzz target failed (see above)."
  exit "$fuzz_status"
fi
