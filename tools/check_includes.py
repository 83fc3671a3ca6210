#!/usr/bin/env python3
"""Checks the client's include graph between its folders.

- Only app/ may include app/ (the main window is a frame, never a service
  locator for the subsystems).
- The folders form no cycle.

Run from anywhere: python3 tools/check_includes.py
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
CLIENT = ROOT / "src/client"
INCLUDE = re.compile(r'^\s*#\s*include\s*<([a-z_]+)/', re.M)


def folder_graph():
    folders = {p.name for p in CLIENT.iterdir() if p.is_dir()}
    edges = {f: set() for f in folders}
    offenders = []
    for f in folders:
        for src in (CLIENT / f).rglob("*"):
            if src.suffix not in (".h", ".cpp"):
                continue
            for target in INCLUDE.findall(src.read_text(encoding="utf-8")):
                if target not in folders or target == f:
                    continue
                edges[f].add(target)
                if target == "app":
                    offenders.append(f"{src.relative_to(ROOT)} includes app/")
    return edges, offenders


def find_cycle(edges):
    state = {}
    stack = []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for m in sorted(edges[n]):
            if state.get(m) == 1:
                return stack[stack.index(m):] + [m]
            if m not in state:
                found = visit(m)
                if found:
                    return found
        stack.pop()
        state[n] = 2
        return None

    for n in sorted(edges):
        if n not in state:
            found = visit(n)
            if found:
                return found
    return None


def main():
    edges, offenders = folder_graph()
    cycle = find_cycle(edges)
    for o in offenders:
        print(o)
    if cycle:
        print("include cycle: " + " -> ".join(cycle))
    if offenders or cycle:
        return 1
    for f in sorted(edges):
        print(f"{f} -> {', '.join(sorted(edges[f])) or '-'}")
    print("include graph: no cycle, app/ included by app/ only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
