#!/usr/bin/env bash
# Measures what a cold build costs: clones this repository (at a commit, HEAD by default)
# into a temporary folder and, with the compiler cache off and pinned to two cores,
# runs the README's test command (scripts/test.sh), builds what scripts/run.sh builds,
# and times an edit of one source file of objects/. Prints the CPU (user+sys) and wall
# time of each step beside the goals, the slowest translation units and the headers
# that cost the most.
# Usage: scripts/build-cost.sh [commit]
#   QEL_COST_CPUS  cores to pin to (default 0,1); QEL_COST_JOBS parallel jobs (default 2)
#   QEL_COST_DIR   where to clone (default a new temporary folder; kept afterwards)
#   QEL_COST_PARTS which parts to run (default "test run edit")
#   QEL_COST_EDIT  the objects/ source file the edit touches (default objects/City.cpp)
# The machine should be quiet: other work on the pinned cores stretches the wall times
# (the CPU times hold up far better).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
commit=$(git rev-parse "${1:-HEAD}")
cpus="${QEL_COST_CPUS:-0,1}"
parts="${QEL_COST_PARTS:-test run edit}"
edit="${QEL_COST_EDIT:-objects/City.cpp}"
dir="${QEL_COST_DIR:-$(mktemp -d /tmp/qel-cost.XXXXXX)}"
if [ -z "${QEL_COST_PINNED:-}" ]; then
  # Everything below, the reports too, runs on the pinned cores.
  QEL_COST_PINNED=1 QEL_COST_DIR="$dir" exec taskset -c "$cpus" bash "$0" "$@"
fi

bash scripts/install-deps.sh
git clone -q "$repo" "$dir/qel"
git -C "$dir/qel" checkout -q "$commit"
cd "$dir/qel"

export CCACHE_DISABLE=1
export QEL_JOBS="${QEL_COST_JOBS:-2}" jobs="${QEL_COST_JOBS:-2}"
export QEL_COST_LOG="$dir/cost.log"
# Clang writes a trace beside every object; the report reads them.
export QEL_CLANG_ARGS="-DCMAKE_CXX_FLAGS=-ftime-trace"
source "$repo/scripts/steps.sh"
: >"$QEL_COST_LOG"
echo "measuring $commit in $dir (cores $cpus, $jobs jobs, compiler cache off)"

if [[ " $parts " == *" test "* ]]; then
  step test.sh bash scripts/test.sh >"$dir/test.out" 2>&1 \
    || echo "scripts/test.sh failed (see $dir/test.out); its figures still count"
fi
if [[ " $parts " == *" run "* ]]; then
  # What scripts/run.sh builds.
  step run.configure cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQEL_TESTS=OFF -DQEL_UNITY_BATCH=32 >"$dir/run.out" 2>&1
  build build/release run >>"$dir/run.out" 2>&1 < /dev/null \
    || { echo "the run.sh build failed (see $dir/run.out)"; exit 1; }
fi
report() {
  python3 - "$QEL_COST_LOG" "$dir/qel/build/ci" <<'PY'
import json, os, sys, collections
log, ci = sys.argv[1], sys.argv[2]
rows = []
for line in open(log):
    p = line.split()
    if len(p) == 4:
        rows.append((p[0], float(p[1]), float(p[2]), float(p[3])))
def fmt(s): return "%6.1f min" % (s / 60)
print("\n%-16s %12s %12s %12s" % ("step", "CPU user+sys", "(sys)", "wall"))
for name, u, s, w in rows:
    print("%-16s %12s %12s %12s" % (name, fmt(u + s), fmt(s), fmt(w)))
if any(r[0].endswith("&") for r in rows):
    print("(a step marked & ran beside the others at the lowest priority: its wall overlaps theirs)")
def total(prefix):
    sel = [r for r in rows if r[0].startswith(prefix) and r[0] != "test.sh"]
    return sum(r[1] + r[2] for r in sel), sum(r[3] for r in sel)
goals = [("test.sh", "cold scripts/test.sh on 2 cores", 30 * 60),
         ("run.", "scripts/run.sh's build on 2 cores", 10 * 60),
         ("edit.", "one objects/ source edited: rebuild and relink", 60)]
print("\n%-48s %12s %12s %10s" % ("goal", "CPU", "wall", "goal wall"))
for prefix, what, goal in goals:
    sel = [r for r in rows if r[0] == prefix] or [r for r in rows if r[0].startswith(prefix)]
    if not sel: continue
    cpu = sum(r[1] + r[2] for r in sel); wall = sum(r[3] for r in sel)
    print("%-48s %12s %12s %10s %s" % (what, fmt(cpu), fmt(wall), fmt(goal),
          "met" if wall < goal else "NOT met"))
    if prefix != "edit.":
        print("%-48s %12s %12s" % ("  (CPU / 2: the best wall on a quiet machine)", "", fmt(cpu / 2)))

traces = []
for root, _, files in os.walk(ci):
    for f in files:
        if f.endswith(".json") and "CMakeFiles" in root:
            traces.append(os.path.join(root, f))
if traces:
    tus = []
    headers = collections.defaultdict(lambda: [0, 0.0])
    for t in traces:
        try:
            ev = json.load(open(t))["traceEvents"]
        except Exception:
            continue
        tot = next((e["dur"] for e in ev if e.get("name") == "Total ExecuteCompiler"), 0)
        front = next((e["dur"] for e in ev if e.get("name") == "Total Frontend"), 0)
        tus.append((tot / 1e6, front / 1e6, os.path.relpath(t, ci)[:-5]))
        seen = set()
        for e in ev:
            if e.get("name") == "Source" and e.get("ph") == "X":
                h = e["args"]["detail"]
                if h in seen: continue
                seen.add(h)
                headers[h][0] += 1; headers[h][1] += e["dur"] / 1e6
    tus.sort(reverse=True)
    print("\n%d translation units, %.1f CPU-min in the compiler (sanitized build, -ftime-trace)"
          % (len(tus), sum(t[0] for t in tus) / 60))
    print("20 slowest:  total s  frontend s  unit")
    for tot, front, name in tus[:20]:
        print("  %8.1f %11.1f  %s" % (tot, front, name.replace("CMakeFiles/", "")))
    print("\nheaders that cost the most (parse time summed over the units that include them):")
    print("  total s  units  avg s  header")
    for h, (n, s) in sorted(headers.items(), key=lambda kv: -kv[1][1])[:25]:
        print("  %7.1f %6d %6.2f  %s" % (s, n, s / n, h))
    print("\nheaders included most often:")
    for h, (n, s) in sorted(headers.items(), key=lambda kv: -kv[1][0])[:15]:
        print("  %6d units %7.1f s  %s" % (n, s, h))
PY
}
report | tee "$dir/report.txt"
if [[ " $parts " == *" edit "* ]] && [ -d build/ci ]; then
  touch "$edit"
  step edit.objects cmake --build build/ci -j "$jobs" >"$dir/edit.out" 2>&1
  tail -n 1 "$QEL_COST_LOG" | awk -v f="$edit" '{ printf "\nedit of %s: %.0f s CPU, %.0f s wall (goal: under 60 s wall)\n", f, $2 + $3, $4 }' \
    | tee -a "$dir/report.txt"
fi
echo "figures in $dir/report.txt"
