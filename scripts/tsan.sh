#!/usr/bin/env bash
# ThreadSanitizer run of the threaded suites (with the game screen's turn
# through the real server) and of a headless game of computer players, in a
# clang build of its own (build/tsan). Not part of test.sh: the build and the
# runs take long. Any report (a race, a lock-order inversion)
# fails the run.
# Usage: scripts/tsan.sh [gtest filter, default all]
set -euo pipefail
cd "$(dirname "$0")/.."
filter="${1:-*}"
jobs="${QEL_JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$PWD"

build=build/tsan
suites=(test_common test_server test_world test_objects test_ai test_net test_states)
env CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQEL_TSAN=ON -DQEL_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${suites[@]}" qel-headless

# Reports from libraries built without TSan are suppressed, each by library.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:exitcode=66:suppressions=$PWD/scripts/tsan-suppressions.txt"
status=0
for suite in "${suites[@]}"; do
  echo "== $suite"
  # The screens' suite (the game screen's whole turn) needs a display.
  run=()
  if [ "$suite" = test_states ] && [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1920x1080x24"); fi
  "${run[@]}" "$build/tests/$suite" --gtest_filter="$filter" --gtest_brief=1 || status=1
done
echo "== qel-headless"
"$build/qel-headless" --players 3 --size 100x100 --turns 5 --seed 3 --no-sleeps || status=1
[ "$status" -eq 0 ] || echo "ThreadSanitizer or a test reported a fault (see above)."
exit "$status"
