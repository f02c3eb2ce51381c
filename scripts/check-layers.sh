#!/usr/bin/env bash
# The layers of the code, checked on the sources:
#  - logic (every src/<area>/ file outside ui/, and xbase) includes no QtGui/QtWidgets header in
#    any spelling (<QWidget>, <QtWidgets/QMessageBox>, <qcolor.h>...), nor any ui/ header;
#  - xbase includes nothing of the project outside itself and nothing of Qt;
#  - no file includes a higher floor: xbase <- core <- data <- exchange <- records, plantlink,
#    reports <- console <- office <- app; a ui/ folder stands above its own area and may include
#    its area, lower areas and the ui folders of lower areas;
#  - the areas of one floor include each other in no circle.
# There are no exceptions: any include that breaks one of these fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qt=$(find /usr/include -maxdepth 3 -type d -name QtWidgets -path '*qt6*' 2>/dev/null | head -1)
qt=${qt%/QtWidgets}
exec python3 - "$root" "$qt" <<'PY'
import os, re, sys
root, qt = sys.argv[1], sys.argv[2]
floor = {"xbase": 0, "core": 1, "data": 2, "exchange": 3, "records": 4, "plantlink": 4,
         "reports": 4, "console": 5, "office": 6, "app": 7}
gui_modules = ["QtGui", "QtWidgets", "QtPrintSupport", "QtCharts", "QtOpenGL", "QtOpenGLWidgets",
               "QtSvg", "QtSvgWidgets", "QtTest"]
gui_headers = set()
if qt:
    for m in gui_modules:
        d = os.path.join(qt, m)
        if os.path.isdir(d):
            gui_headers.update(os.listdir(d))
inc = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
problems, edges = [], {}
src = os.path.join(root, "src")
for dirpath, _, files in os.walk(src):
    for f in sorted(files):
        if not f.endswith((".h", ".cpp")):
            continue
        rel = os.path.relpath(os.path.join(dirpath, f), src)
        parts = rel.split("/")
        area = parts[0]
        if area not in floor:
            continue
        # main.cpp is the executable itself, above every library.
        ui = "ui" in parts[1:-1] or rel == "app/main.cpp"
        text = open(os.path.join(dirpath, f), encoding="utf-8", errors="replace").read()
        for kind, name in inc.findall(text):
            what = None
            base = name.split("/")[0]
            if kind == "<" and not ui:
                if base in gui_modules or name.split("/")[-1] in gui_headers:
                    what = "a widget/gui header in logic"
                elif area == "xbase" and (name.startswith("Q") or base.startswith("Qt")):
                    what = "Qt in the engine"
            elif kind == '"' and base in floor:
                tparts = name.split("/")
                tui = "ui" in tparts[1:-1]
                if area == "xbase" and base != "xbase":
                    what = "the engine includes the project"
                elif tui and not ui:
                    what = "logic includes a ui header"
                elif floor[base] > floor[area]:
                    what = "a higher floor"
                elif base != area and floor[base] == floor[area]:
                    edges.setdefault(area, {}).setdefault(base, []).append(f"{rel} -> {name}")
                if tui and ui and floor[base] > floor[area]:
                    what = "a higher ui folder"
            if what:
                problems.append(f"{rel}: #include {name} ({what})")
# Circles among the areas of one floor.
def cycle_from(start):
    stack = [(start, [start])]
    while stack:
        node, path = stack.pop()
        for nxt in edges.get(node, {}):
            if nxt == start:
                return path
            if nxt not in path:
                stack.append((nxt, path + [nxt]))
    return None
seen = set()
for a in sorted(edges):
    c = cycle_from(a)
    if c and frozenset(c) not in seen:
        seen.add(frozenset(c))
        hops = [edges[c[i]][c[(i + 1) % len(c)]][0] for i in range(len(c))]
        problems.append("a circle between " + " -> ".join(c + [c[0]]) + ": " + "; ".join(hops))
if problems:
    print("\n".join(problems))
    print(f"LAYER CHECK: {len(problems)} problem(s)")
    sys.exit(1)
print("layers ok")
PY
