#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
# Usage: scripts/fuzz.sh [seconds per target, default 10] [target name...]
# QEL_FUZZ_BUILD names an already configured clang build with QEL_FUZZ=ON to use
# instead of build/fuzz; QEL_JOBS caps the build's parallel jobs and the targets
# fuzzed at once (each still runs its full seconds).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
shift || true
jobs="${QEL_JOBS:-$(nproc)}"

build="${QEL_FUZZ_BUILD:-build/fuzz}"
if [ -z "${QEL_FUZZ_BUILD:-}" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQEL_FUZZ=ON -DQEL_TESTS=OFF >/dev/null
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  cmake --build "$build" -j "$jobs"
  for f in "$build"/tests/fuzz/*_fuzzer; do targets+=("$(basename "$f" _fuzzer)"); done
else
  cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzzer}"
fi
# Largest input per target: real files of some formats run far past
# libFuzzer's default cap, and memory-growth faults only show in large inputs.
max_len_for() {
  case "$1" in
    unitset) echo 2097152 ;;        # rules sets: the default text set alone is ~240 KB
    images) echo 1048576 ;;         # ".unit2" files hold every frame's pixels
    languagetable) echo 524288 ;;   # whole text tables
    objectreader|tagtext) echo 262144 ;;   # saved objects and tag-text documents
    unittemplate|rulesrecords|headers|settings|mappreview|grids|labels) echo 65536 ;;
    serversave) echo 65536 ;;       # a saved host world of a small map
    *) echo 4096 ;;
  esac
}
# An RSS limit well below what a runaway count reaches, so one shows as a failure.
rss_limit_mb="${QEL_FUZZ_RSS_MB:-512}"

# One target's run; its report is printed whole at its end, so runs side by side
# do not mix their lines.
fuzz_one() {
  local t=$1 corpus="$build/corpus/$1" seeds="tests/fuzz/seeds/$1" report="$build/$1.report"
  mkdir -p "$corpus"
  local dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  rm -f "$build/$t"-crash-* "$build/$t"-leak-* "$build/$t"-timeout-* "$build/$t"-oom-*
  if "$build/tests/fuzz/${t}_fuzzer" -max_total_time="$seconds" -rss_limit_mb="$rss_limit_mb" \
       -max_len="$(max_len_for "$t")" -timeout=10 \
       -print_final_stats=0 -artifact_prefix="$build/$t-" "${dirs[@]}" >"$build/$t.log" 2>&1; then
    return 0
  fi
  {
    echo "fuzz target $t failed:"; tail -n 40 "$build/$t.log"
    # Small failing inputs are printed whole, so a run elsewhere can be replayed here.
    for a in "$build/$t"-crash-* "$build/$t"-leak-* "$build/$t"-timeout-* "$build/$t"-oom-*; do
      [ -f "$a" ] && [ "$(stat -c %s "$a")" -le 4096 ] || continue
      echo "input $(basename "$a") as base64:"; base64 -w 0 "$a"; echo
    done
  } >"$report"
  cat "$report"
  return 1
}

failed=0
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  echo "fuzzing $t for ${seconds}s"
  fuzz_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
