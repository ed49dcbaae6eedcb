#!/usr/bin/env python3
"""The layer check passes on the tree as it is and fails on each kind of planted fault:
an upward include, two folders that include each other, and a file cycle in door/."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("DALK_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
CHECK = os.path.join(SOURCE, "scripts", "check_layers.py")


def run(top):
    r = subprocess.run([sys.executable, CHECK, top], capture_output=True, text=True, timeout=60)
    return r.returncode, r.stdout


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="dalk-layers-")
        for folder in ("app", "door", "platform"):
            shutil.copytree(os.path.join(SOURCE, folder), os.path.join(self.top, folder))

    def tearDown(self):
        shutil.rmtree(self.top, ignore_errors=True)

    def plant(self, path, include):
        full = os.path.join(self.top, path)
        with open(full, encoding="utf-8") as f:
            text = f.read()
        with open(full, "w", encoding="utf-8") as f:
            f.write(f'#include "{include}"\n' + text)

    def test_the_tree_passes(self):
        code, out = run(self.top)
        self.assertEqual(code, 0, out)

    def test_an_upward_include_fails(self):
        self.plant("platform/files.cpp", "app/bbs_table.h")
        code, out = run(self.top)
        self.assertEqual(code, 1)
        self.assertIn("platform/files.cpp: includes app/bbs_table.h of the higher layer app/", out)

    def test_a_sibling_include_fails(self):
        self.plant("platform/dbase/dbf_io.cpp", "platform/linux/line_fd.h")
        code, out = run(self.top)
        self.assertEqual(code, 1)
        self.assertIn("of its sibling platform/linux/", out)

    def test_a_file_cycle_inside_door_fails(self):
        self.plant("door/screen/screen_copy.cpp", "door/screen/door_console.h")
        self.plant("door/screen/door_console.cpp", "door/screen/screen_copy.h")
        code, out = run(self.top)
        self.assertEqual(code, 1)
        self.assertIn("file cycle in door/", out)
        self.assertIn("door/screen/door_console", out)

    def test_the_one_named_cycle_is_allowed(self):
        code, out = run(self.top)
        self.assertEqual(code, 0, out)
        with open(os.path.join(self.top, "door/interact/chat.cpp"), encoding="utf-8") as f:
            self.assertIn('#include "door/interact/key_input.h"', f.read())


if __name__ == "__main__":
    unittest.main()
