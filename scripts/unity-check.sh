#!/usr/bin/env bash
# Finds names that clash in the unity batches: configures build/unity-check with
# every source of a library or test program in one batch and checks each batch's
# syntax only (no code is generated: a few minutes for the whole tree). A clash shows
# as "redefinition of '<name>'" with the two files; mend it as cmake/UnitySkip.cmake says.
# Usage: scripts/unity-check.sh [target name pattern, e.g. 'qel_lobby|test_lobby']
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/unity-check
pattern="${1:-.}"
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE= -DQEL_SANITIZE=OFF \
  -DQEL_FUZZ=OFF -DQEL_TESTS=ON -DQEL_PCH=OFF -DQEL_UNITY=ON -DQEL_UNITY_BATCH=100000 >/dev/null
python3 - "$dir/compile_commands.json" "$pattern" "${QEL_JOBS:-3}" <<'PY'
import concurrent.futures, json, re, shlex, subprocess, sys
db, pattern, jobs = json.load(open(sys.argv[1])), re.compile(sys.argv[2]), int(sys.argv[3])
units = [e for e in db if "/Unity/unity_" in e["file"]
         and pattern.search(re.sub(r".*/CMakeFiles/([^/]+)\.dir/.*", r"\1", e["file"]))]
def check(e):
    args, skip = [], False
    for a in shlex.split(e["command"]):
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        elif a not in ("env",) and not a.endswith("ccache") and not a.startswith("CCACHE_"):
            args.append(a)
    r = subprocess.run(args + ["-fsyntax-only"], cwd=e["directory"], capture_output=True, text=True)
    target = re.sub(r".*/CMakeFiles/([^/]+)\.dir/.*", r"\1", e["file"])
    return target, r.returncode, [l for l in r.stderr.splitlines() if "error:" in l or "previous" in l]
failed = 0
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for target, rc, lines in pool.map(check, units):
        print(("clash " if rc else "ok    ") + target, flush=True)
        failed += rc != 0
        for l in lines:
            print("    " + l)
print("%d of %d targets clash" % (failed, len(units)))
sys.exit(1 if failed else 0)
PY
