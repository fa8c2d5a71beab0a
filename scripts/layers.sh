#!/usr/bin/env bash
# Checks that the code's folders include one way: every #include "folder/..."
# of a source or header names a folder at or below its own in the order that
# docs/README.md gives (its table of layers, the table of the folders beside
# them with what each may include and what may include it, and the order of
# the parts inside a folder). Prints the offending lines and fails when one
# reaches up or sideways.
#
#   bash scripts/layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

exec python3 - <<'EOF'
import os, re, sys

doc = open("docs/README.md", encoding="utf-8").read().splitlines()
layer = {}       # folder -> layer number
beside = {}      # folder -> (highest layer it may include, folders that may include it)
inside = {}      # folder -> its parts' paths, lowest first
cell = re.compile(r"`([a-z_]+)/`")
part = re.compile(r"`([a-z_]+(?:/[A-Za-z_]+)*)/`")
section = None
for line in doc:
    if line.startswith("#") or (line and not line.startswith("|")):
        if "Beside the layers" in line:
            section = "beside"
        elif "Inside a folder" in line:
            section = "inside"
        continue
    if not line.startswith("|") or line.startswith("|---"):
        continue
    cols = [c.strip() for c in line.strip().strip("|").split("|")]
    if section != "beside" and len(cols) >= 2 and cols[0].isdigit():
        for folder in cell.findall(cols[1]):
            layer[folder] = int(cols[0])
    elif section == "inside" and len(cols) >= 2:
        folders = cell.findall(cols[0])
        if len(folders) == 1:
            inside[folders[0]] = part.findall(cols[1])
    elif section == "beside" and len(cols) >= 3:
        folders = cell.findall(cols[0])
        if len(folders) != 1:
            continue
        may, by = cols[1], cols[2]
        if "every layer" in may:
            top = sys.maxsize
        else:
            below = [layer[f] for f in cell.findall(may) if f in layer]
            top = max(below) if below else 0
        beside[folders[0]] = (top, set(cell.findall(by)))
if not layer:
    sys.exit("layers: docs/README.md gives no table of layers")

include = re.compile(r'^\s*#\s*include\s+"(([^"/]+)/[^"]*)"')

def rank(folder, path):
    """The place in its folder's order of the part holding path (the longest that matches)."""
    best = (-1, -1)
    for i, p in enumerate(inside.get(folder, [])):
        if (path + "/").startswith(p + "/") and len(p) > best[1]:
            best = (i, len(p))
    return best[0]
code = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
bad = []
for top in sorted(set(layer) | set(beside)):
    if not os.path.isdir(top):
        continue
    for root, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if d not in ("fixtures", "build"))
        for name in sorted(files):
            if not name.endswith(code):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, text in enumerate(f, 1):
                    m = include.match(text)
                    if not m:
                        continue
                    to = m.group(2)
                    why = None
                    if to == top and top in inside:
                        own, their = rank(top, path), rank(top, m.group(1))
                        if own >= 0 and their > own:
                            why = f"{os.path.dirname(path)}/ includes {os.path.dirname(m.group(1))}/ above it inside {top}/"
                    if top in layer:
                        if to in layer:
                            if layer[to] > layer[top]:
                                why = f"{top}/ (layer {layer[top]}) includes {to}/ (layer {layer[to]}) above it"
                            elif layer[to] == layer[top] and to != top:
                                why = f"{top}/ includes {to}/ beside it on layer {layer[top]}"
                        elif to in beside:
                            if top not in beside[to][1]:
                                why = f"{top}/ includes {to}/, which stands beside the layers"
                        else:
                            why = f"{top}/ includes {to}/, a folder the order does not name"
                    else:
                        if to in layer and layer[to] > beside[top][0]:
                            why = f"{top}/ reaches {to}/ (layer {layer[to]}), above what it may include"
                        elif to in beside and to != top and top not in beside[to][1]:
                            why = f"{top}/ includes {to}/, which it may not"
                    if why:
                        bad.append(f"{path}:{number}: {text.strip()}  [{why}]")
if bad:
    print("\n".join(bad))
    print(f"layers: {len(bad)} include(s) against the order in docs/README.md", file=sys.stderr)
    sys.exit(1)
print(f"layers: {len(layer)} layers, {len(beside)} folders beside them and the parts of {len(inside)} folders include one way")
EOF
