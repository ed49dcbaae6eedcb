"""Tables written by the door's table engine, read back by dBase readers it did not write.

bench/dbase_tool writes DALK.DBF with made-up boards (the same formula as below), then
packs it, or adds, edits and deletes boards one at a time as the door does (the indexes
changed in place); python3-dbf and dbview must read the very records that were written,
and each NDX file, walked here from the dBase III layout, must hold every record once.
"""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest

import dbf

BUILD = os.environ.get("DALK_BUILD_DIR", os.path.join(os.getcwd(), "build"))
TOOL = os.path.join(BUILD, "bench", "dbase_tool")

TOWNS = ["Amsterdam", "Berlin", "Chicago", "Dublin", "Espoo", "Fresno", "Graz", "Helsinki",
         "Izmir", "Juneau"]
MODEMS = ["USR Courier HST", "ZyXEL U-1496E", "v.32bis/v.42bis", "Telebit T2500",
          "Hayes Optima 288"]
FIELDS = [("NAME", 35), ("LOCATION", 28), ("SYSOP", 30), ("MAXBAUD", 5), ("MDM_EQUIP", 40),
          ("PHONE_NR", 15), ("OTHER_INFO", 40), ("FIDO_ADDR", 12)]


def make_board(n):
    """The fields of board n, padded to their widths, as the tool writes them."""
    h = (n * 2654435761) & 0xFFFFFFFF
    name = ("The Board" if h % 17 == 0 else "Board %d" % (h % 90001)) + " #%d" % (n % 7)
    values = [
        name, TOWNS[h % 10], "Sysop %d" % (h % 4999),
        "14400" if h % 3 == 0 else "28800" if h % 3 == 1 else "2400",
        MODEMS[(h >> 8) % 5], "+%d-555-%d" % (1 + h % 89, 1000 + n % 9000),
        "Files, mail and doors", "%d:%d/%d" % (1 + h % 4, h % 999, n % 500),
    ]
    return [v.ljust(w) for v, (_, w) in zip(values, FIELDS)]


def run_tool(*args):
    out = subprocess.run([TOOL] + [str(a) for a in args], capture_output=True, text=True,
                         timeout=120)
    if out.returncode != 0:
        raise AssertionError("dbase_tool %s failed: %s" % (args, out.stderr))


INDEXES = [("NAME.NDX", 0), ("PHONE.NDX", 5), ("FIDO.NDX", 7)]


def ndx_entries(path, key_length):
    """(key, record) pairs of an NDX file in index order; asserts the block rules."""
    data = open(path, "rb").read()
    root, next_free = struct.unpack_from("<II", data, 0)
    length, per_block, key_type, entry = struct.unpack_from("<HHHH", data, 12)
    assert (length, key_type, entry) == (key_length, 0, key_length + 8), path
    assert per_block == 504 // entry and len(data) == next_free * 512, path

    def walk(block):
        base = block * 512
        count, first_child = struct.unpack_from("<II", data, base)
        if first_child == 0:
            assert count <= per_block
            return [(data[base + 12 + i * entry:base + 12 + i * entry + length].decode("latin-1"),
                     struct.unpack_from("<I", data, base + 8 + i * entry)[0])
                    for i in range(count)]
        assert count + 1 <= per_block and 4 + (count + 1) * entry <= 512
        out = []
        for i in range(count + 1):
            child, rec = struct.unpack_from("<II", data, base + 4 + i * entry)
            assert child != 0 and rec == 0
            below = walk(child)
            if i < count:
                assert data[base + 12 + i * entry:base + 12 + i * entry + length].decode(
                    "latin-1") == below[-1][0], "interior key not the highest of its child"
            out += below
        return out

    return walk(root)


class IndependentReader(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.access(TOOL, os.X_OK), "build bench/dbase_tool first: " + TOOL)
        self.work = tempfile.mkdtemp(prefix="dalk-dbf-e2e-")
        self.table = os.path.join(self.work, "DALK.DBF")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def read_with_python_dbf(self):
        t = dbf.Table(self.table)
        t.open(dbf.READ_ONLY)
        try:
            structure = t.structure()
            rows = [([r[f] for f in t.field_names], dbf.is_deleted(r)) for r in t]
            return structure, rows
        finally:
            t.close()

    def test_a_new_table_is_an_empty_dbase_table(self):
        run_tool("create", self.work, 0)
        structure, rows = self.read_with_python_dbf()
        self.assertEqual(structure, ["%s C(%d)" % (n.lower(), w) for n, w in FIELDS])
        self.assertEqual(rows, [])

    def test_written_boards_read_back_field_for_field(self):
        count = 1500
        run_tool("create", self.work, count)
        structure, rows = self.read_with_python_dbf()
        self.assertEqual(len(structure), 8)
        self.assertEqual(len(rows), count)
        for n, (values, deleted) in enumerate(rows, start=1):
            self.assertFalse(deleted, n)
            self.assertEqual(values, make_board(n), "record %d" % n)

    def test_a_packed_table_keeps_the_live_records_in_order(self):
        run_tool("create", self.work, 100)
        run_tool("pack", self.work, 3)  # every third record deleted, then packed
        _, rows = self.read_with_python_dbf()
        kept = [n for n in range(1, 101) if n % 3 != 0]
        self.assertEqual([values for values, _ in rows], [make_board(n) for n in kept])
        with open(self.table, "rb") as f:
            data = f.read()
        self.assertEqual(len(data), 289 + 206 * len(kept) + 1)
        self.assertEqual(data[-1], 0x1A)

    def test_boards_changed_one_at_a_time_read_back_with_their_indexes(self):
        run_tool("create", self.work, 400)
        expected = 400
        for command, count in [("add", 60), ("edit", 40), ("delete", 5), ("add", 3)]:
            run_tool(command, self.work, count)
            expected += {"add": count, "edit": 0, "delete": -count}[command]
            _, rows = self.read_with_python_dbf()
            self.assertEqual(len(rows), expected, command)
            for name, column in INDEXES:
                width = FIELDS[column][1]
                entries = ndx_entries(os.path.join(self.work, name), width)
                self.assertEqual(entries, sorted(entries), name)
                self.assertEqual(sorted(entries),
                                 sorted((values[column], n)
                                        for n, (values, _) in enumerate(rows, start=1)), name)
        if shutil.which("dbview") is not None:
            info = subprocess.run(["dbview", "-i", "-o", self.table], capture_output=True,
                                  text=True, timeout=60).stdout
            self.assertIn("Number of recs: 458", info)

    def test_dbview_reads_the_header_and_the_records(self):
        if shutil.which("dbview") is None:
            self.skipTest("dbview is not installed")
        run_tool("create", self.work, 20)
        info = subprocess.run(["dbview", "-i", "-o", self.table], capture_output=True,
                              text=True, timeout=60).stdout
        self.assertIn("Number of recs: 20", info)
        self.assertIn("Header length : 289", info)
        self.assertIn("Record length : 206", info)
        browse = subprocess.run(["dbview", "-b", "-t", self.table], capture_output=True,
                                text=True, timeout=60).stdout.splitlines()
        self.assertEqual(len(browse), 20)
        for n, line in enumerate(browse, start=1):
            self.assertEqual(line.split(":")[0].strip(), make_board(n)[0].strip())


if __name__ == "__main__":
    unittest.main()
