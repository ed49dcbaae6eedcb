"""Another program writes the door's table: python3-dbf edits a record in place, or appends
a board and packs a deleted one away so that the record count is what it was. The door's
find (bench/dbase_tool find, the engine's find as the door runs it) must find the boards as
they are now, and after the door's next change every index must hold the table exactly.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import dbf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_dbf_independent_reader import (FIELDS, INDEXES, TOOL, make_board,  # noqa: E402
                                         ndx_entries, run_tool)


def find(work, index, prefix):
    """(record, key) of each board the door's find gives."""
    out = subprocess.run([TOOL, "find", work, index, prefix], capture_output=True, text=True,
                         timeout=120)
    if out.returncode != 0:
        raise AssertionError("dbase_tool find failed: " + out.stderr)
    found = []
    for line in out.stdout.splitlines():
        rec, key = line.split(" ", 1)
        if rec.isdigit() and not key.endswith("found"):
            found.append((int(rec), key.rstrip()))
    return found


def wait_for_a_later_time(path):
    """Until a write now would give the file a later modification time than it has: a
    later program's write, not one in the same tick of the file system's clock."""
    before = os.stat(path).st_mtime_ns
    probe = path + ".probe"
    while True:
        with open(probe, "w") as f:
            f.write("x")
        later = os.stat(probe).st_mtime_ns > before
        os.unlink(probe)
        if later:
            return
        time.sleep(0.001)


class ForeignWrites(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.access(TOOL, os.X_OK), "build bench/dbase_tool first: " + TOOL)
        self.work = tempfile.mkdtemp(prefix="dalk-foreign-e2e-")
        self.table = os.path.join(self.work, "DALK.DBF")
        run_tool("create", self.work, 60)
        wait_for_a_later_time(self.table)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def expect_indexes_exact(self):
        t = dbf.Table(self.table)
        t.open(dbf.READ_ONLY)
        try:
            rows = [[str(r[f.lower()]).ljust(w) for f, w in FIELDS] for r in t]
        finally:
            t.close()
        for name, field in INDEXES:
            width = FIELDS[field][1]
            want = sorted(((row[field], n) for n, row in enumerate(rows, start=1)))
            self.assertEqual(ndx_entries(os.path.join(self.work, name), width), want, name)

    def test_an_edit_in_place_with_the_count_unchanged_is_found(self):
        t = dbf.Table(self.table)
        t.open(dbf.READ_WRITE)
        with t[6] as record:
            record.name = "Zebra Renamed BBS"
        t.close()
        self.assertEqual(find(self.work, "NAME", "Zebra"), [(7, "Zebra Renamed BBS")])
        old = make_board(7)[0].strip()
        self.assertNotIn((7, old), find(self.work, "NAME", old))
        run_tool("add", self.work, 1)
        self.expect_indexes_exact()

    def test_an_append_and_a_pack_that_keep_the_count_are_found(self):
        t = dbf.Table(self.table)
        t.open(dbf.READ_WRITE)
        board = [v.strip() for v in make_board(999)]
        board[0] = "Yak Appended BBS"
        t.append(tuple(board))
        dbf.delete(t[2])
        t.pack()
        t.close()
        self.assertEqual(find(self.work, "NAME", "Yak"), [(60, "Yak Appended BBS")])
        run_tool("edit", self.work, 1)
        self.expect_indexes_exact()


if __name__ == "__main__":
    unittest.main()
