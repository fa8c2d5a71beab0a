#!/usr/bin/env bash
# Finds names that clash in the unity batches: configures build/unity-check with
# every source of a library or test program in one batch and parses each batch once
# (no code is generated: a few minutes for the whole tree). Two kinds of clash show:
# - a compile error, such as "redefinition of '<name>'", with the two files;
# - a silent one: a source that uses a file-local name (unnamed namespace, static)
#   of another source. All unnamed namespaces of a batch are one, so a helper in
#   one file hides, or out-overloads, a name that a later file meant from elsewhere
#   (a `ReadText(stream, int)` helper taking over a later file's call of the
#   library's `ReadText(stream, bool)`): it builds and reads its data wrongly.
# Mend either as cmake/UnitySkip.cmake says.
# Usage: scripts/unity-check.sh [target name pattern, e.g. 'qel_lobby|test_lobby']
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/unity-check
pattern="${1:-.}"
bash scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE= -DQEL_SANITIZE=OFF \
  -DQEL_FUZZ=OFF -DQEL_TESTS=ON -DQEL_PCH=OFF -DQEL_UNITY=ON -DQEL_UNITY_BATCH=100000 -DQEL_UNITY_BATCH_TESTS=0 >/dev/null
# Debian's libclang bindings live beside the system Python, not a user's own.
/usr/bin/python3 - "$dir/compile_commands.json" "$pattern" "${QEL_JOBS:-3}" <<'PY'
import concurrent.futures, json, re, shlex, sys
import clang.cindex as ci

sys.setrecursionlimit(100000)
ci.Config.set_library_file("/usr/lib/llvm-14/lib/libclang.so.1")
db, pattern, jobs = json.load(open(sys.argv[1])), re.compile(sys.argv[2]), int(sys.argv[3])
units = [e for e in db if "/Unity/unity_" in e["file"]
         and pattern.search(re.sub(r".*/CMakeFiles/([^/]+)\.dir/.*", r"\1", e["file"]))]
K = ci.CursorKind
REFERENCES = {K.DECL_REF_EXPR, K.MEMBER_REF_EXPR, K.TYPE_REF, K.TEMPLATE_REF, K.CALL_EXPR,
              K.OVERLOADED_DECL_REF}

def file_local(decl):
    if decl.linkage == ci.LinkageKind.INTERNAL:
        return True
    p = decl.semantic_parent
    while p is not None and p.kind != K.TRANSLATION_UNIT:
        if p.kind == K.NAMESPACE and not p.spelling:
            return True
        p = p.semantic_parent
    return False

def check(e):
    target = re.sub(r".*/CMakeFiles/([^/]+)\.dir/.*", r"\1", e["file"])
    args, skip = [], False
    for a in shlex.split(e["command"])[1:]:
        if skip:
            skip = False
        elif a in ("-o", "-c"):
            skip = a == "-o"
        elif a != e["file"] and not a.startswith("CCACHE_") and not a.endswith("ccache"):
            args.append(a)
    tu = ci.Index.create().parse(e["file"], args=args + ["-ferror-limit=0"])
    lines = ["%s:%d: error: %s" % (d.location.file, d.location.line, d.spelling)
             for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error and d.location.file]
    seen = set()

    def walk(cursor, source):
        for c in cursor.get_children():
            if c.kind in REFERENCES:
                d = c.referenced
                f = d.location.file if d is not None else None
                if f is not None and f.name != source and f.name.endswith(".cpp") and file_local(d) \
                        and (source, d.spelling, f.name) not in seen:
                    seen.add((source, d.spelling, f.name))
                    lines.append("%s:%d: uses '%s', file-local to %s" % (source, c.location.line, d.spelling,
                                                                         f.name))
            walk(c, source)

    for top in tu.cursor.get_children():
        f = top.location.file
        if f is not None and f.name.endswith(".cpp"):
            walk(top, f.name)
    return target, lines

failed = 0
with concurrent.futures.ProcessPoolExecutor(jobs) as pool:
    for target, lines in pool.map(check, units):
        print(("clash " if lines else "ok    ") + target, flush=True)
        failed += bool(lines)
        for l in lines:
            print("    " + l)
print("%d of %d targets clash" % (failed, len(units)))
sys.exit(1 if failed else 0)
PY
