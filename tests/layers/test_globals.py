#!/usr/bin/env python3
"""docs/ARCHITECTURE.md's table of globals names exactly the mutable globals the built
objects define (given DALK_BUILD_DIR), and the check fails when they differ either way:
a global the table misses (whatever its linkage, a function's static too), a row whose
global the objects do not define. Constants (kName) are not globals."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("DALK_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
BUILD = os.environ.get("DALK_BUILD_DIR")
CXX = os.environ.get("DALK_CXX") or shutil.which("c++") or "g++"
CHECK = os.path.join(SOURCE, "scripts", "check_globals.py")

TABLE = """# Architecture

## Global state, and why each piece stays

| globals | where | why it stays |
|---|---|---|
| `gSession` | `door/session/door_session` | The session. |
{rows}
## Tests
"""

CODE = """#include <string>
int gThing = 1;
namespace {
int gHidden;
const std::string kGreeting = "hello";
}
void Bump() {
    ++gHidden;
}
int Count() {
    static int counter;
    return ++counter + gHidden + static_cast<int>(kGreeting.size());
}
"""


def run(top, build):
    r = subprocess.run([sys.executable, CHECK, "--build", build, top], capture_output=True,
                       text=True, timeout=120)
    return r.returncode, r.stdout


class GlobalsTable(unittest.TestCase):
    @unittest.skipIf(not BUILD, "DALK_BUILD_DIR names no build")
    def test_the_table_names_every_global_of_the_objects(self):
        code, out = run(SOURCE, BUILD)
        self.assertEqual(code, 0, out)


@unittest.skipIf(shutil.which("nm") is None or shutil.which(CXX) is None,
                 "needs nm and a C++ compiler")
class PlantedGlobals(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="dalk-globals-")
        self.top = os.path.join(self.work, "src")
        self.build = os.path.join(self.work, "build")
        os.makedirs(os.path.join(self.top, "docs"))
        os.makedirs(self.build)
        for library, folder, file, code in (
                ("dalk_session", "door/session", "door_session.cpp",
                 "struct S { int a; };\nS gSession;\n"),
                ("dalk_door", "door", "door_start.cpp", CODE)):
            src = os.path.join(self.work, file)
            with open(src, "w", encoding="utf-8") as f:
                f.write(code)
            member = os.path.join(self.work, library, file + ".o")
            os.makedirs(os.path.dirname(member))
            subprocess.run([CXX, "-std=c++20", "-O1", "-c", src, "-o", member], check=True)
            subprocess.run(["ar", "rcs", os.path.join(self.build, f"lib{library}.a"), member],
                           check=True)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def table(self, rows):
        with open(os.path.join(self.top, "docs", "ARCHITECTURE.md"), "w", encoding="utf-8") as f:
            f.write(TABLE.format(rows=rows))

    def test_a_table_of_every_global_passes(self):
        self.table("| `gThing`, `gHidden`, `Count::counter` | `door/door_start` | Planted. |\n")
        code, out = run(self.top, self.build)
        self.assertEqual(code, 0, out)

    def test_globals_the_table_misses_fail(self):
        self.table("| `gThing` | `door/door_start` | Planted. |\n")
        code, out = run(self.top, self.build)
        self.assertEqual(code, 1, out)
        self.assertIn("door/door_start: the global gHidden is not in the table", out)
        self.assertIn("door/door_start: the global Count::counter is not in the table", out)
        self.assertNotIn("kGreeting", out)

    def test_a_row_without_its_global_fails(self):
        self.table("| `gThing`, `gHidden`, `Count::counter` | `door/door_start` | Planted. |\n"
                   "| `gGone` | `door/line/serial_port` | Gone. |\n"
                   "| `gHidden` | `door/door_check` | In the wrong file. |\n")
        code, out = run(self.top, self.build)
        self.assertEqual(code, 1, out)
        self.assertIn("the table names gGone in door/line/serial_port, which the objects do "
                      "not define", out)
        self.assertIn("the table names gHidden in door/door_check", out)


if __name__ == "__main__":
    unittest.main()
