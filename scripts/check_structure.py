#!/usr/bin/env python3
"""Fails when the source folders include each other against the one-way order, or in a
circle, or when a source file is off .clang-format.

The order: app -> gui -> core, app -> platform -> core. Folders are compared at the level of
src/<folder>/<part>, so a circle inside the core (typing <-> assistant, say) is found too.
    check_structure.py REPO_ROOT
"""
import pathlib
import re
import shutil
import subprocess
import sys

ALLOWED = {  # top folder: the top folders it may include
    "core": {"core"},
    "platform": {"core", "platform"},
    "gui": {"core", "gui"},
    "app": {"core", "platform", "gui", "app"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def node(path):
    """src/core/typing/x.h -> core/typing; src/gui/x.h -> gui."""
    parts = pathlib.PurePosixPath(path).parts
    return "/".join(parts[:2]) if len(parts) > 2 else parts[0]


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    src = root / "src"
    problems = []
    edges = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        rel = path.relative_to(src).as_posix()
        top = rel.split("/")[0]
        for inc in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if not (src / inc).exists():
                continue  # a header of the same folder by its bare name, or a generated one
            target_top = inc.split("/")[0]
            if target_top not in ALLOWED.get(top, set()):
                problems.append(f"{rel} includes {inc}: {top} must not include {target_top}")
            a, b = node(rel), node(inc)
            if a != b:
                edges.setdefault(a, set()).add(b)

    # A circle among the parts, found by depth-first search.
    state, stack = {}, []

    def visit(n):
        state[n] = "open"
        stack.append(n)
        for m in sorted(edges.get(n, ())):
            if state.get(m) == "open":
                problems.append("folders include each other in a circle: " +
                                " -> ".join(stack[stack.index(m):] + [m]))
            elif m not in state:
                visit(m)
        stack.pop()
        state[n] = "done"

    for n in sorted(edges):
        if n not in state:
            visit(n)

    clang_format = shutil.which("clang-format")
    if not clang_format:
        problems.append("clang-format is not installed")
    else:
        files = [str(p) for d in ("src", "tests", "bench", "fuzz") for p in sorted((root / d).rglob("*"))
                 if p.suffix in (".h", ".cpp")]
        result = subprocess.run([clang_format, "--dry-run", "--Werror", *files],
                                capture_output=True, text=True)
        off = sorted({line.split(":")[0] for line in result.stderr.splitlines()
                      if ": error:" in line})
        problems += [f"{pathlib.Path(f).relative_to(root)} is off .clang-format" for f in off]

    for p in problems:
        print(p)
    print(f"{len(edges)} folders with includes checked; "
          f"{'all one way and formatted' if not problems else 'problems above'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
