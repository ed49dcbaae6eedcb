#!/usr/bin/env python3
"""Checks that the door's source tree keeps its layers: every #include "..." of a file
names a header of its own folder or of a lower layer, two sibling folders never include
each other, and no cycle of files remains inside door/ except the ones listed below.

Usage: check_layers.py [SOURCE_DIR]   (exit 0 when the tree is clean, 1 with a report)
"""
import os
import re
import sys

# Lowest first. Folders of the same rank are siblings: neither may include the other.
LAYERS = [
    ("platform", 0),
    ("platform/linux", 1),
    ("platform/dbase", 1),
    ("door/session", 2),
    ("door/line", 3),
    ("door/screen", 4),
    ("door/interact", 5),
    ("door", 6),
    ("app", 7),
]
RANK = dict(LAYERS)

# File cycles that the door's behaviour itself asks for: a sysop key read in any wait
# opens chat, and chat reads both sides' keys through that same wait.
ALLOWED_CYCLES = [
    {"door/interact/key_input", "door/interact/chat"},
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path):
    return os.path.dirname(path)


def unit_of(path):
    """A header and its source file are one unit: door/line/serial_port."""
    return os.path.splitext(path)[0]


def sources(top):
    for folder, _ in LAYERS:
        base = os.path.join(top, folder)
        if not os.path.isdir(base):
            continue
        for name in sorted(os.listdir(base)):
            if name.endswith((".cpp", ".h")):
                yield f"{folder}/{name}"


def includes(top, path):
    with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def check(top):
    problems = []
    graph = {}
    folder_edges = set()
    for path in sources(top):
        here = folder_of(path)
        unit = unit_of(path)
        graph.setdefault(unit, set())
        for inc in includes(top, path):
            there = folder_of(inc)
            if there not in RANK:
                problems.append(f"{path}: includes {inc}, which is in no layer")
                continue
            if there != here:
                folder_edges.add((here, there))
                if RANK[there] > RANK[here]:
                    problems.append(f"{path}: includes {inc} of the higher layer {there}/")
                elif RANK[there] == RANK[here]:
                    problems.append(f"{path}: includes {inc} of its sibling {there}/")
            if unit_of(inc) != unit:
                graph[unit].add(unit_of(inc))
    for a, b in sorted(folder_edges):
        if (b, a) in folder_edges and a < b:
            problems.append(f"{a}/ and {b}/ include each other")
    for cycle in cycles(graph):
        if not cycle[0].startswith("door/"):
            continue
        if set(cycle) not in ALLOWED_CYCLES:
            problems.append("file cycle in door/: " + " -> ".join(cycle + [cycle[0]]))
    return problems


def cycles(graph):
    """The strongly connected components of more than one unit (Tarjan), each sorted."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in graph:
                continue
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = check(os.path.abspath(top))
    if problems:
        print("Layer check failed:")
        for p in problems:
            print("  " + p)
        return 1
    print("Layer check passed.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
