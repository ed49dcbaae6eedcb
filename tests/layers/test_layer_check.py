#!/usr/bin/env python3
"""The layer check passes on the tree as it is (its sources and, given DALK_BUILD_DIR, its
built objects) and fails on each kind of planted fault: in the sources an upward include,
an include of a sibling or of the platform folder, two folders that include each other, a
file cycle (in door/ and in platform/dbase/), a setting read outside door/session/; in the
objects an upward call that no include shows, a call of the platform folder from a layer,
a call of the operating system outside the platform folder, the caller's line reached
from above; and docs/ARCHITECTURE.md draws the stack the check enforces."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("DALK_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
BUILD = os.environ.get("DALK_BUILD_DIR")
CXX = os.environ.get("DALK_CXX") or shutil.which("c++") or "g++"
CHECK = os.path.join(SOURCE, "scripts", "check_layers.py")


def run(top, build=None):
    command = [sys.executable, CHECK] + (["--build", build] if build else []) + [top]
    r = subprocess.run(command, capture_output=True, text=True, timeout=120)
    return r.returncode, r.stdout


class SourceCheck(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="dalk-layers-")
        for folder in ("app", "door", "platform"):
            shutil.copytree(os.path.join(SOURCE, folder), os.path.join(self.top, folder))

    def tearDown(self):
        shutil.rmtree(self.top, ignore_errors=True)

    def plant(self, path, line):
        full = os.path.join(self.top, path)
        with open(full, encoding="utf-8") as f:
            text = f.read()
        with open(full, "w", encoding="utf-8") as f:
            f.write(line + "\n" + text)

    def include(self, path, header):
        self.plant(path, f'#include "{header}"')

    def assertFails(self, *expected):
        code, out = run(self.top)
        self.assertEqual(code, 1, out)
        for text in expected:
            self.assertIn(text, out)

    def test_the_tree_passes(self):
        code, out = run(self.top, BUILD)
        self.assertEqual(code, 0, out)

    def test_the_one_named_cycle_is_allowed(self):
        with open(os.path.join(self.top, "door/interact/chat.cpp"), encoding="utf-8") as f:
            self.assertIn('#include "door/interact/key_input.h"', f.read())
        code, out = run(self.top)
        self.assertEqual(code, 0, out)

    def test_wrong_includes_fail(self):
        cases = [
            ("platform/files.h", "app/bbs_table.h",
             "platform/files.h: includes app/bbs_table.h of the higher layer app/"),
            ("platform/dbase/dbf_io.cpp", "platform/linux/line_fd.h",
             "of the platform folder platform/linux/, which only the start-up installs"),
            ("door/line/modem.cpp", "platform/linux/line_fd.h",
             "door/line/modem.cpp: includes platform/linux/line_fd.h of the platform folder"),
            ("platform/linux/line_fd.cpp", "platform/dbase/dbf_io.h",
             "the platform folder platform/linux/ uses platform/ only"),
            ("door/line/modem.cpp", "door/nowhere/thing.h", "which is in no layer"),
        ]
        for path, header, expected in cases:
            with self.subTest(path=path, header=header):
                self.setUp()
                self.include(path, header)
                self.assertFails(expected)

    def test_a_file_cycle_inside_door_fails(self):
        self.include("door/screen/screen_copy.cpp", "door/screen/door_console.h")
        self.include("door/screen/door_console.cpp", "door/screen/screen_copy.h")
        self.assertFails("file cycle: door/screen/door_console -> door/screen/screen_copy")

    def test_a_file_cycle_inside_the_engine_fails(self):
        self.include("platform/dbase/dbf_status.cpp", "platform/dbase/ndx_path.h")
        self.include("platform/dbase/ndx_path.cpp", "platform/dbase/dbf_status.h")
        code, out = run(self.top)
        self.assertEqual(code, 1, out)
        cycle = [line for line in out.splitlines() if "file cycle: " in line]
        self.assertTrue(any("platform/dbase/dbf_status" in line and "platform/dbase/ndx_path" in line
                            for line in cycle), out)

    def test_a_setting_read_outside_the_session_fails(self):
        cases = [
            ("door/line/modem.cpp", 'static const char* s = std::getenv("DALK_MODEM");',
             "door/line/modem.cpp: reads the setting DALK_MODEM outside door/session/"),
            ("app/list_entries.cpp",
             'constexpr const char* kName = "DALK_PAGE"; const char* p = getenv(kName);',
             "app/list_entries.cpp: reads the setting DALK_PAGE"),
        ]
        for path, line, expected in cases:
            with self.subTest(path=path):
                self.setUp()
                self.plant(path, line)
                self.assertFails(expected)
        self.setUp()
        self.plant("door/session/line_choice.cpp", 'const char* m = std::getenv("DALK_MODEM");')
        code, out = run(self.top)
        self.assertEqual(code, 0, out)


class TheMap(unittest.TestCase):
    """docs/ARCHITECTURE.md draws the stack the check enforces: the diagram's ranks and the
    table's "may use" column are the check's LAYERS and USES."""

    def test_the_diagram_and_the_table_are_the_checks_layers(self):
        sys.path.insert(0, os.path.join(SOURCE, "scripts"))
        import check_layers
        with open(os.path.join(SOURCE, "docs", "ARCHITECTURE.md"), encoding="utf-8") as f:
            text = f.read()
        diagram = text[text.index("```\n") + 4:]
        diagram = diagram[:diagram.index("```")]
        ranks = {m.group(1): int(m.group(2))
                 for m in re.finditer(r"^([a-z/]+)/ .* rank (\d+)$", diagram, re.MULTILINE)}
        expected = {f: r for f, r in check_layers.LAYERS if f not in check_layers.PLATFORMS}
        self.assertEqual(ranks, expected)
        for platform in check_layers.PLATFORMS:
            self.assertRegex(diagram, rf"(?m)^{platform}/ ")
        uses = {}
        for line in text.splitlines():
            m = re.match(r"^\| `([a-z/]+)/` \|", line)
            if m and m.group(1) in check_layers.RANK:
                last = line.rstrip().rstrip("|").rsplit("|", 1)[1]
                uses[m.group(1)] = {u.rstrip("/") for u in re.findall(r"`([a-z/]+/)`", last)}
        self.assertEqual(uses, check_layers.USES)


@unittest.skipIf(shutil.which("nm") is None or shutil.which(CXX) is None,
                 "needs nm and a C++ compiler")
class ObjectCheck(unittest.TestCase):
    """Small libraries built here: what a library's objects call is what counts, whatever
    its includes say."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="dalk-objects-")
        self.top = os.path.join(self.work, "src")
        self.build = os.path.join(self.work, "build")
        os.makedirs(self.top)
        os.makedirs(self.build)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def library(self, name, files):
        """Compiles {file name: code} into lib<name>.a."""
        objects = []
        for file, code in files.items():
            src = os.path.join(self.work, file)
            with open(src, "w", encoding="utf-8") as f:
                f.write(code)
            obj = os.path.join(self.work, name + "." + file + ".o")
            subprocess.run([CXX, "-std=c++20", "-c", src, "-o", obj], check=True)
            objects.append(obj)
        archive = os.path.join(self.build, f"lib{name}.a")
        # Members are named as CMake names them: the source file's name and ".o".
        members = []
        for obj, file in zip(objects, files):
            member = os.path.join(self.work, name + "-members", file + ".o")
            os.makedirs(os.path.dirname(member), exist_ok=True)
            shutil.copy(obj, member)
            members.append(member)
        subprocess.run(["ar", "rcs", archive] + members, check=True)

    def check(self):
        return run(self.top, self.build)

    def test_calls_that_keep_the_layers_pass(self):
        self.library("dalk_platform", {"wait.cpp": "int PlatformWait() { return 1; }\n"})
        self.library("dalk_platform_linux", {
            "clock_linux.cpp": "#include <unistd.h>\nint PlatformWait();\n"
                               "int LinuxTick() { return PlatformWait() + (int)getpid(); }\n"})
        self.library("dalk_door", {
            "door_start.cpp": "#include <cstring>\nint PlatformWait();\n"
                              "int DoorStart(const char* s) { return PlatformWait() + "
                              "(int)std::strlen(s); }\n"})
        code, out = self.check()
        self.assertEqual(code, 0, out)

    def test_an_upward_call_fails(self):
        # No include shows it: the declaration is written out in the caller.
        self.library("dalk_platform", {
            "files.cpp": "int DoorReadSession();\nint FilesResolve() { return DoorReadSession(); }\n"})
        self.library("dalk_door", {"door_start.cpp": "int DoorReadSession() { return 0; }\n"})
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn("platform/files.o: calls DoorReadSession of door/door_start of the higher "
                      "layer door/", out)

    def test_a_call_of_a_sibling_or_of_the_platform_folder_fails(self):
        self.library("dalk_platform_linux", {"line_fd.cpp": "int LineFdKind() { return 0; }\n"})
        self.library("dalk_dbase", {"dbf_io.cpp": "int DbfRead() { return 0; }\n"})
        self.library("dalk_line", {
            "serial_port.cpp": "int LineFdKind();\nint ComOpen() { return LineFdKind(); }\n"})
        self.library("dalk_session", {
            "door_config.cpp": "int DbfRead();\nint ConfigRead() { return DbfRead(); }\n"})
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn("door/line/serial_port.o: calls LineFdKind of platform/linux/line_fd of "
                      "the platform folder", out)
        self.assertIn("door/session/door_config.o: calls DbfRead of platform/dbase/dbf_io of "
                      "platform/dbase/, which door/session/ does not use", out)

    def test_the_callers_line_reached_from_above_fails(self):
        self.library("dalk_line", {"caller_line.cpp": "struct L { int a; };\nL gCallerLine;\n"})
        self.library("dalk_interact", {
            "charset_probe.cpp": "struct L { int a; };\nextern L gCallerLine;\n"
                                 "int Probe() { return gCallerLine.a; }\n"})
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn("door/interact/charset_probe.o: uses gCallerLine which only door/line/ "
                      "may reach", out)

    def test_an_os_call_outside_the_platform_folder_fails(self):
        self.library("dalk_platform", {
            "text_reader.cpp": "#include <fcntl.h>\n"
                               "int TextOpen(const char* p) { return open(p, O_RDONLY); }\n"})
        self.library("dalk_door", {
            "door_journal.cpp": "#include <cstdio>\n"
                                "bool Exists(const char* p) { std::FILE* f = std::fopen(p, \"r\");"
                                " if (f) std::fclose(f); return f != nullptr; }\n"})
        # Computing, the standard streams and the environment are no calls of the OS.
        self.library("dalk_session", {
            "door_settings.cpp": "#include <cstdio>\n#include <cstdlib>\n#include <cstring>\n"
                                 "int Show(const char* s) { return std::printf(\"%s %zu\", "
                                 "std::getenv(s), std::strlen(s)); }\n"})
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn("platform/text_reader.o: calls the operating system's open", out)
        self.assertIn("door/door_journal.o: calls the operating system's fopen", out)
        self.assertIn("door/door_journal.o: calls the operating system's fclose", out)
        self.assertNotIn("door/session/", out)

    def test_a_call_cycle_fails(self):
        self.library("dalk_dbase", {
            "dbf_table.cpp": "int NdxOpen();\nint DbfOpen() { return NdxOpen(); }\n",
            "ndx_file.cpp": "int DbfOpen();\nint NdxOpen() { return DbfOpen() + 1; }\n"})
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn("file cycle: platform/dbase/dbf_table -> platform/dbase/ndx_file", out)


if __name__ == "__main__":
    unittest.main()
