#!/usr/bin/env python3
"""Checks that the door keeps its layers, in its sources and in its built objects.

From the sources: every #include "..." names a header of the file's own folder or of a
lower layer; two folders of the same rank never include each other; nothing includes a
platform folder's headers but that folder itself; no cycle of files remains anywhere but
the ones listed below; and no file outside door/session/ reads a DALK_ setting from the
environment (a setting is a field of DoorSession, parsed there at start-up).

From the objects (--build DIR, after the build): every symbol the objects of a library
use and another library of the door defines must be defined in the same layer or in one
below that it may use (USES), never in a sibling, and never in a platform folder (only the programs' start-up, outside
these libraries, installs the platform); a platform folder uses platform/ only; the
caller's line (gCallerLine) is reached from door/line/ alone; and no
object outside a platform folder calls the operating system (a C library function that
is not ISO C). The file graph for the cycle check joins the includes and these calls.

Usage: check_layers.py [--build BUILD_DIR] [SOURCE_DIR]
       (exit 0 when the tree is clean, 1 with a report)
"""
import os
import re
import subprocess
import sys

# Lowest first. Folders of the same rank are siblings: neither may use the other.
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

# The folders that implement the seams of platform/ for one operating system. Each uses
# platform/ only, and nothing in the layers uses it: the program's start-up installs it.
PLATFORMS = {"platform/linux"}

# What each folder may use (include and call) besides itself: the layers below it, except
# that the table engine is the listing door's alone.
USES = {
    "platform": set(),
    "platform/linux": {"platform"},
    "platform/dbase": {"platform"},
    "door/session": {"platform"},
    "door/line": {"door/session", "platform"},
    "door/screen": {"door/line", "door/session", "platform"},
    "door/interact": {"door/screen", "door/line", "door/session", "platform"},
    "door": {"door/interact", "door/screen", "door/line", "door/session", "platform"},
    "app": {"door", "door/interact", "door/screen", "door/line", "door/session",
            "platform/dbase", "platform"},
}

# The library each folder is built into.
LIBRARIES = {
    "dalk_platform": "platform",
    "dalk_platform_linux": "platform/linux",
    "dalk_dbase": "platform/dbase",
    "dalk_session": "door/session",
    "dalk_line": "door/line",
    "dalk_screen": "door/screen",
    "dalk_interact": "door/interact",
    "dalk_door": "door",
    "dalk_app": "app",
}

# File cycles that the door's behaviour itself asks for: a sysop key read in any wait
# opens chat, and chat reads both sides' keys through that same wait.
ALLOWED_CYCLES = [
    {"door/interact/key_input", "door/interact/chat"},
]

# Faults of the tree that work under way removes, each allowed exactly as it stands (a
# cycle grown by one more file fails) until then; the check says when one has gone, so
# that its entry goes as well.
PENDING_CYCLES = []

# Globals that only their own folder may reach: the caller's line is one value of the line
# layer, used by the layers above through its operations only.
OWN_FOLDER_ONLY = {"gCallerLine": "door/line"}

# Where the door's settings are read from the environment.
SETTINGS_FOLDER = "door/session"

# Operating-system calls that a folder other than a platform folder still makes, with the
# reason. Empty when every OS call is behind a seam.
OS_CALLS_PENDING = {}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
ENV_READ = re.compile(r"\b(?:secure_)?getenv\s*\(")  # the environment
SETTING_NAME = re.compile(r'"DALK_[A-Z0-9_]*')

# The C library functions that compute, and the C++ run-time's own: ISO C's strings,
# characters, numbers and their mathematics, memory, formatting and the standard streams
# (--help and --check print on them), the environment (a DALK_ setting is read in
# door/session alone, see above), the end of the program; and the POSIX string functions
# that only compute. Any other function of the C library that an object calls is a call of
# the operating system, ISO C's files, time, signals and locale among them (fopen, rename,
# time, signal, ...).
ISO_C = set(
    """
    abort abs atexit at_quick_exit atof atoi atol atoll bsearch calloc div exit _Exit free
    getenv labs ldiv llabs lldiv malloc mblen mbstowcs mbtowc qsort quick_exit rand realloc
    srand strtod strtof strtol strtold strtoll strtoul strtoull wcstombs wctomb
    memchr memcmp memcpy memmove memset strcat strchr strcmp strcoll strcpy strcspn strerror
    strlen strncat strncmp strncpy strpbrk strrchr strspn strstr strtok strxfrm strnlen
    isalnum isalpha isblank iscntrl isdigit isgraph islower isprint ispunct isspace isupper
    isxdigit tolower toupper __ctype_b_loc __ctype_tolower_loc __ctype_toupper_loc
    strcasecmp strncasecmp strdup strndup strtok_r
    ceil ceilf floor floorf round roundf lround llround trunc fabs fabsf fmod fmodf modf frexp
    ldexp sqrt sqrtf pow powf exp expf log logf log10 log2 nearbyint rint lrint llrint
    fflush fprintf fputc fputs fwrite printf putc putchar puts snprintf sprintf sscanf
    vfprintf vprintf vsnprintf vsprintf stdout stderr
    __errno_location __stack_chk_fail __dso_handle __cxa_atexit __cxa_finalize
    __gxx_personality_v0 _Unwind_Resume __assert_fail
    """.split()
)
CXX_RUNTIME = re.compile(r"^(_Z|__cxa_|__cxx|__gxx_|_Unwind_|__asan|__ubsan|__sanitizer|__tsan|"
                         r"__lsan|__msan|__odr_asan|_GLOBAL_OFFSET_TABLE_|__sancov|__llvm)")
FORTIFIED = re.compile(r"^__(\w+?)(?:_chk|_2|64_chk|_alias)$")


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


def read(top, path):
    with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
        return f.read()


def may_use(here, there):
    """Why a file of folder `here` may not use folder `there`, or None when it may."""
    if there == here:
        return None
    if here in PLATFORMS:
        return None if there == "platform" else f"the platform folder {here}/ uses platform/ only"
    if there in PLATFORMS:
        return f"of the platform folder {there}/, which only the start-up installs"
    if RANK[there] > RANK[here]:
        return f"of the higher layer {there}/"
    if RANK[there] == RANK[here]:
        return f"of its sibling {there}/"
    if there not in USES[here]:
        return f"of {there}/, which {here}/ does not use"
    return None


def check_sources(top, graph, problems):
    folder_edges = set()
    for path in sources(top):
        here = folder_of(path)
        unit = unit_of(path)
        graph.setdefault(unit, set())
        text = read(top, path)
        for inc in INCLUDE.findall(text):
            there = folder_of(inc)
            if there not in RANK:
                problems.append(f"{path}: includes {inc}, which is in no layer")
                continue
            if there != here:
                folder_edges.add((here, there))
            why = may_use(here, there)
            if why:
                problems.append(f"{path}: includes {inc} {why}")
            if unit_of(inc) != unit:
                graph[unit].add(unit_of(inc))
        if here != SETTINGS_FOLDER and ENV_READ.search(text):
            for name in sorted(set(SETTING_NAME.findall(text))):
                problems.append(
                    f"{path}: reads the setting {name[1:]} outside {SETTINGS_FOLDER}/ "
                    "(a setting is a field of DoorSession)")
    for a, b in sorted(folder_edges):
        if (b, a) in folder_edges and a < b:
            problems.append(f"{a}/ and {b}/ include each other")


def nm_symbols(archive):
    """(member, defined {symbol: section}, used {symbol}) for each object of an archive."""
    out = subprocess.run(["nm", "-f", "sysv", archive], capture_output=True, text=True,
                         check=True).stdout
    members = []
    current = None
    for line in out.splitlines():
        m = re.match(r"^Symbols from .*\[(.+)\]:$", line)
        if m:
            current = (m.group(1), {}, set())
            members.append(current)
            continue
        if current is None or "|" not in line:
            continue
        fields = [f.strip() for f in line.split("|")]
        if len(fields) < 7 or fields[0] == "Name":
            continue
        name, kind, section = fields[0], fields[2], fields[6]
        if kind == "U" or kind == "w":
            current[2].add(name)
        elif kind not in ("N", "a") and not name.startswith("."):
            current[1][name] = (kind, section)
    return members


def unit_of_member(folder, member):
    name = member[:-2] if member.endswith(".o") else member
    return f"{folder}/{os.path.splitext(name)[0]}"


def read_objects(build):
    """{unit: (defined, used)} for the objects of every library of the door."""
    units = {}
    for library, folder in LIBRARIES.items():
        archive = os.path.join(build, f"lib{library}.a")
        if not os.path.exists(archive):
            continue
        for member, defined, used in nm_symbols(archive):
            units[unit_of_member(folder, member)] = (defined, used)
    return units


def demangle(names):
    if not names:
        return {}
    r = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    shown = r.stdout.splitlines()
    return dict(zip(names, shown)) if len(shown) == len(names) else {n: n for n in names}


def os_call(symbol):
    """The OS function a symbol calls, or None for ISO C and the C++ run-time."""
    if CXX_RUNTIME.match(symbol):
        return None
    base = symbol.split("@")[0]
    m = FORTIFIED.match(base)
    if m:
        base = m.group(1)
    return None if base in ISO_C else base


def check_objects(build, graph, problems):
    units = read_objects(build)
    if not units:
        problems.append(f"{build}: no library of the door was found (build it first)")
        return
    where = {}
    for unit, (defined, _) in units.items():
        for name, (kind, _) in defined.items():
            if kind in ("T", "D", "B", "R", "G", "S", "C"):  # not weak: inline code is everywhere
                where.setdefault(name, unit)
    found = []
    for unit, (_, used) in sorted(units.items()):
        here = folder_of(unit)
        graph.setdefault(unit, set())
        for name in sorted(used):
            if name in OWN_FOLDER_ONLY and here != OWN_FOLDER_ONLY[name]:
                found.append((f"{unit}.o: uses", name,
                              f"which only {OWN_FOLDER_ONLY[name]}/ may reach"))
            if name in where:
                there_unit = where[name]
                if there_unit != unit:
                    graph[unit].add(there_unit)
                why = may_use(here, folder_of(there_unit))
                if why:
                    found.append((f"{unit}.o: calls", name, f"of {there_unit} {why}"))
            elif here not in PLATFORMS and here not in OS_CALLS_PENDING:
                call = os_call(name)
                if call:
                    found.append((f"{unit}.o: calls the operating system's", name,
                                  "(only a platform folder may)"))
    shown = demangle(sorted({n for _, n, _ in found}))
    for head, name, tail in found:
        problems.append(f"{head} {shown.get(name, name).split('(')[0]} {tail}")


def check_cycles(graph, problems, notes, complete):
    every = cycles(graph)
    found = [set(c) for c in every]
    for cycle in every:
        if set(cycle) not in ALLOWED_CYCLES and set(cycle) not in PENDING_CYCLES:
            problems.append("file cycle: " + " -> ".join(cycle + [cycle[0]]))
    for pending in PENDING_CYCLES if complete else []:
        if not any(pending <= f for f in found) and any(u in graph for u in pending):
            notes.append("the pending cycle of " + ", ".join(sorted(pending)) +
                         " is gone: remove it from PENDING_CYCLES")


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


def check(top, build=None, notes=None):
    problems = []
    graph = {}
    check_sources(top, graph, problems)
    if build is not None:
        check_objects(build, graph, problems)
    check_cycles(graph, problems, notes if notes is not None else [], build is not None)
    return problems


def main(argv):
    args = list(argv[1:])
    build = None
    if len(args) >= 2 and args[0] == "--build":
        build = os.path.abspath(args[1])
        args = args[2:]
    top = args[0] if args else os.path.join(os.path.dirname(__file__), "..")
    notes = []
    problems = check(os.path.abspath(top), build, notes)
    for note in notes:
        print("Note: " + note)
    if problems:
        print("Layer check failed:")
        for p in problems:
            print("  " + p)
        return 1
    print("Layer check passed" + (" (sources and objects)." if build else " (sources)."))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
