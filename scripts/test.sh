#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything twice and runs every test in both:
# a sanitized clang Debug build (with the fuzz targets) and a plain gcc Release build,
# because a seed must give the same game in every build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# First, in a second or two: every include runs down the layers docs/README.md gives.
bash scripts/layers.sh

jobs="${QEL_JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$PWD"
# Both builds together pass the cache's default 5 GB: the second would evict the first.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
source scripts/steps.sh

# One clang build serves the sanitized tests and the fuzz targets.
build=build/ci
# shellcheck disable=SC2086 # QEL_CLANG_ARGS holds whole extra arguments (build-cost.sh)
step ci.configure env CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQEL_SANITIZE=ON -DQEL_FUZZ=ON -DQEL_TESTS=ON ${QEL_CLANG_ARGS:-}
build "$build" ci

# The same tests without sanitizers, optimised by the other compiler. Its build runs
# beside the fuzz runs and the sanitized tests at the lowest priority, so that it takes
# only the processor time they leave idle (the window tests mostly wait).
release=build/gcc-release
# What the tests run is built here (qel_tests: no tools) and every benchmark
# (qel_benches, compiled so that none rots unseen; only one runs below), at -O2:
# -O3 compiles a tenth slower, and the optimisation level must not change a seeded game.
# Unity batches of up to 64 sources, so nearly every target is one unit (16 and 24
# in the clang build): less compile time, at the cost of a larger rebuild after an
# edit, which a run of this script rarely makes. gcc gains nothing from a
# precompiled header here: loading its ~115 MB costs each unit what it saves.
gcc_build() {
  # Half the jobs on a larger machine: a whole target takes up to 1.2 GB to
  # compile, beside as many sanitized tests as twice the processors.
  local jobs=$((jobs > 4 ? jobs / 2 : jobs))
  step gcc.configure env CC=gcc CXX=g++ cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DQEL_TESTS=ON -DQEL_SANITIZE=OFF -DQEL_FUZZ=OFF -DQEL_BENCH=ON \
    -DQEL_UNITY_BATCH=64 -DQEL_UNITY_BATCH_TESTS=64 || return
  build "$release" gcc qel_tests qel_benches
}
mkdir -p build
background gcc.build build/gcc-build.log gcc_build
echo "The gcc build runs beside the next steps at a low priority; its output goes to build/gcc-build.log."

# Short fuzz runs of every reader of outside bytes; a failure fails the run
# after the tests have run too.
fuzz_status=0
step ci.fuzz bash -c 'QEL_FUZZ_BUILD="$1" QEL_JOBS="$2" bash scripts/fuzz.sh "$3" 2>&1 | tee "$1/fuzz.out"' \
  fuzz "$build" "$jobs" "${QEL_FUZZ_SECONDS:-5}" || fuzz_status=$?

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Most tests wait on windows, timers and other processes far more than they compute:
# twice as many run at once as there are processors (the ones marked heavy take two
# slots, the longest suites are split up and start first).
test_jobs="${QEL_TEST_JOBS:-$((2 * jobs))}"
# Unsanitized, the same tests leave the processors idle two fifths of the time
# at that count: three times as many as there are processors run at once.
gcc_test_jobs="${QEL_TEST_JOBS:-$((3 * jobs))}"
# Window tests need a display: one virtual X server serves each run.
# A test that fails is run once more, alone: the leak checker's own tracer
# now and then crashes at the exit of a window test beside many others.
run_tests() {
  (cd "$1" && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "$2" \
    || xvfb-run -a -s "-screen 0 1920x1080x24" ctest --rerun-failed --output-on-failure)
}
test_status=0
step ci.test run_tests "$build" "$test_jobs" || test_status=1

step gcc.wait awaited gcc.build
gcc_built=0
joined gcc.build && gcc_built=1 || test_status=1
if [ "$gcc_built" -eq 1 ]; then
  step gcc.test run_tests "$release" "$gcc_test_jobs" || test_status=1
fi

# The save-and-load bench once, one iteration and nothing timed, so that it
# keeps running (every bench was built with the tests).
if [ "$gcc_built" -eq 1 ]; then
  step gcc.bench.smoke "$release/bench/qel_bench_common_state" --smoke || test_status=1
fi

if [ "$fuzz_status" -ne 0 ]; then
  # Shown again last: the test runs' output pushes it far up.
  sed -n '/^fuzz target .* failed:/,$p' "$build/fuzz.out"
  echo "A fuzz target failed (see above)."
fi
[ "$test_status" -eq 0 ] || echo "Tests failed (see above)."
[ "$fuzz_status" -eq 0 ] && [ "$test_status" -eq 0 ]
