#!/usr/bin/env python3
"""Checks that docs/ARCHITECTURE.md's table of global state names exactly the mutable
globals that the door's objects define: every variable in a writable data section (.data,
.bss, thread-local ones too) of the libraries' objects, whatever its linkage, but for the
constants the style names kName (which land there only when built at start-up) and the
compiler's own guard variables.

A row of the table is `| names | where | why it stays |`: the names in backticks (a
function's static as Function::name), where the file they are in (door/line/serial_port).

Usage: check_globals.py --build BUILD_DIR [SOURCE_DIR]   (exit 0 when they agree)
       check_globals.py --list BUILD_DIR                (the globals as the objects have them)
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

WRITABLE = re.compile(r"^\.(data|bss|tdata|tbss)(\.|$)")
READ_ONLY = re.compile(r"^\.data\.rel\.ro")
CONSTANT = re.compile(r"^k[A-Z0-9]")
TABLE_HEADING = "## Global state"


def simple_name(shown):
    """`(anonymous namespace)::F(int)::x` -> `F::x`; `gClockLocalIso8601[abi:cxx11]` -> it."""
    text = shown.replace("(anonymous namespace)::", "")
    text = re.sub(r"\[abi:[^\]]*\]", "", text)
    out, depth = [], 0
    for ch in text:  # drop parameter lists and template arguments
        if ch in "(<":
            depth += 1
        elif ch in ")>":
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return "".join(out).strip()


def object_globals(build):
    """{(unit, name)} of every mutable global of the door's libraries."""
    found = []
    for library, folder in check_layers.LIBRARIES.items():
        archive = os.path.join(build, f"lib{library}.a")
        if not os.path.exists(archive):
            continue
        for member, defined, _ in check_layers.nm_symbols(archive):
            unit = check_layers.unit_of_member(folder, member)
            for name, (kind, section) in defined.items():
                if kind.upper() not in ("D", "B", "V", "U", "S", "C"):
                    continue
                if not WRITABLE.match(section) or READ_ONLY.match(section):
                    continue
                if name.startswith(("_ZGV", "_ZTH", "_ZTW", "__odr_asan", "__asan", "__sancov",
                                    "__unnamed_", "DW.ref.")):
                    continue  # guard variables, TLS wrappers, the sanitizers' own data
                found.append((unit, name))
    shown = check_layers.demangle(sorted({n for _, n in found}))
    result = set()
    for unit, name in found:
        simple = simple_name(shown.get(name, name))
        if not CONSTANT.match(simple.split("::")[-1]):
            result.add((unit, simple))
    return result


def table_globals(top):
    """{(unit, name)} named by the table of docs/ARCHITECTURE.md."""
    path = os.path.join(top, "docs", "ARCHITECTURE.md")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start = text.find(TABLE_HEADING)
    if start < 0:
        return None
    section = text[start:]
    end = section.find("\n## ", 1)
    section = section if end < 0 else section[:end]
    result = set()
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 3 or not line.lstrip().startswith("|") or set(cells[0]) <= set("-: "):
            continue
        where = re.findall(r"`([^`]+)`", cells[1])
        if len(where) != 1:
            continue
        for name in re.findall(r"`([^`]+)`", cells[0]):
            result.add((where[0], name))
    return result


def check(top, build):
    problems = []
    table = table_globals(top)
    if table is None:
        return [f"docs/ARCHITECTURE.md has no section '{TABLE_HEADING}'"]
    objects = object_globals(build)
    if not objects:
        return [f"{build}: no library of the door was found (build it first)"]
    for unit, name in sorted(objects - table):
        problems.append(f"{unit}: the global {name} is not in the table")
    for unit, name in sorted(table - objects):
        problems.append(f"the table names {name} in {unit}, which the objects do not define")
    return problems


def main(argv):
    args = list(argv[1:])
    if len(args) == 2 and args[0] == "--list":
        for unit, name in sorted(object_globals(os.path.abspath(args[1]))):
            print(f"{unit}\t{name}")
        return 0
    if len(args) < 2 or args[0] != "--build":
        print(__doc__)
        return 2
    build = os.path.abspath(args[1])
    top = args[2] if len(args) > 2 else os.path.join(os.path.dirname(__file__), "..")
    problems = check(os.path.abspath(top), build)
    if problems:
        print("The table of globals in docs/ARCHITECTURE.md and the objects differ:")
        for p in problems:
            print("  " + p)
        return 1
    print("The table of globals names every global the objects define.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
