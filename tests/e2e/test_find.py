"""A caller finds his board by name in a table of 100,000 boards made with bench/dbase_tool,
edits it, and finds it again under its new name; afterwards DALK.DBF is read with python3-dbf
and dbview, and each NDX file is walked by the reader of test_boards.py and must hold one key
per record, pointing at the record that holds it.

Also: DALK.TXT as a link to another file is replaced by the export, never written through.
"""

import os
import shutil
import struct
import subprocess
import sys

import dbf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_boards as boards  # noqa: E402
import test_dbf_independent_reader as reader  # noqa: E402

COUNT = 100000
CHOSEN = 4321  # a record number the edit prompt takes
NEW = ["Renamed Board Of Dalk", "Kampen", "33600", "ZyXEL", "038-1111111", "Mail", "2:500/2"]


def raw_columns(path):
    """Every record's fields, read straight from the DBF layout (fast for 100,000 records)."""
    data = open(path, "rb").read()
    count, header, length = struct.unpack_from("<IHH", data, 4)
    rows = []
    for n in range(count):
        at = header + n * length + 1
        row, pos = [], at
        for _, width in reader.FIELDS:
            row.append(data[pos:pos + width].decode("latin-1"))
            pos += width
        rows.append(row)
    return rows


def check_indexes(work, rows):
    for name, field, width in boards.INDEXES:
        column = [f for f, _ in reader.FIELDS].index(field)
        keys = boards.ndx_keys(os.path.join(work, name), width)
        assert sorted(keys) == sorted((row[column], n + 1) for n, row in enumerate(rows)), name
        entries = reader.ndx_entries(os.path.join(work, name), width)
        assert entries == sorted(entries), name


def found_line(n, name):
    return ("%6d " % n) + name.ljust(35)[:23]


def test_a_caller_finds_his_board_by_name_edits_it_and_the_indexes_stay_readable():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    reader.run_tool("create", work, COUNT)
    old = reader.make_board(CHOSEN)
    name, sysop = old[0].rstrip(), old[2].rstrip()
    c = boards.Caller(work, sysop)
    try:
        c.key("f", "(ENTER=QUIT):")
        c.key("n", "Start of the name:")
        shown = c.key(name.lower() + "\r", boards.PAUSE)
        assert "Rebuilding" not in shown, shown
        assert found_line(CHOSEN, name) in shown, shown
        c.key("\r", boards.PROMPT)

        c.key("e", "More (Y/n):")
        c.key("n", "Enter the number of your BBS.")
        c.form(["(ENTER=QUIT):"] + boards.EDIT_LABELS, [str(CHOSEN)] + NEW)
        c.key("y", boards.PAUSE)
        c.key("\r", boards.PROMPT)

        c.key("f", "(ENTER=QUIT):")
        c.key("n", "Start of the name:")
        shown = c.key("RENAMED BOARD\r", boards.PAUSE)
        assert found_line(CHOSEN, NEW[0]) in shown, shown
        c.key("\r", boards.PROMPT)
        c.key("f", "(ENTER=QUIT):")
        c.key("p", "Start of the phone number:")
        shown = c.key(NEW[4] + "\r", boards.PAUSE)
        assert found_line(CHOSEN, NEW[0]) in shown, shown
        c.key("\r", boards.PROMPT)
        c.quit()
    finally:
        c.door.close()

    table = os.path.join(work, "DALK.DBF")
    rows = raw_columns(table)
    assert len(rows) == COUNT
    want = boards.padded(NEW, sysop)
    assert rows[CHOSEN - 1] == want, rows[CHOSEN - 1]
    for n in (1, CHOSEN - 1, CHOSEN + 1, COUNT):
        assert rows[n - 1] == reader.make_board(n), n
    check_indexes(work, rows)

    t = dbf.Table(table)
    t.open(dbf.READ_ONLY)
    try:
        assert len(t) == COUNT
        record = t[CHOSEN - 1]
        assert [str(record[f.lower()]).rstrip() for f, _ in reader.FIELDS] == \
            [v.rstrip() for v in want]
    finally:
        t.close()
    if shutil.which("dbview") is not None:
        info = subprocess.run(["dbview", "-i", "-o", table], capture_output=True, text=True,
                              timeout=60).stdout
        assert "Number of recs: %d" % COUNT in info, info
        browse = subprocess.run(["dbview", "-b", "-t", table], capture_output=True,
                                text=True, timeout=120).stdout.splitlines()
        assert len(browse) == COUNT
        assert browse[CHOSEN - 1].split(":")[0].strip() == NEW[0]


def test_dalk_txt_as_a_link_is_replaced_and_its_target_left_alone():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    reader.run_tool("create", work, 30)
    target = os.path.join(work, "passwd")
    shutil.copy("/etc/passwd", target)
    before = open(target, "rb").read()
    os.symlink(target, os.path.join(work, "DALK.TXT"))
    c = boards.Caller(work, "Link Tester")
    try:
        c.key("1", "<S>top, <N>onstop")  # the display does not need the file
        assert os.path.islink(os.path.join(work, "DALK.TXT"))
        c.key("s", boards.PAUSE)
        c.key("\r", boards.PROMPT)
        c.key("w", boards.PROMPT)  # the download screen writes the export first
        c.key("-", boards.PROMPT)
        c.quit()
    finally:
        c.door.close()
    assert open(target, "rb").read() == before, "the link's target was written"
    path = os.path.join(work, "DALK.TXT")
    assert not os.path.islink(path) and os.path.isfile(path)
    text = open(path, "rb").read()
    assert text.startswith(b"File: DALK.TXT\r\n") and text.endswith(b"End of info\r\n")
    assert text.count(b"\r\n") == 3 + 9 * 30 + 1
    assert not [n for n in os.listdir(work) if n.endswith(".tmp")], os.listdir(work)


CASES = [
    test_a_caller_finds_his_board_by_name_edits_it_and_the_indexes_stay_readable,
    test_dalk_txt_as_a_link_is_replaced_and_its_target_left_alone,
]


if __name__ == "__main__":
    harness.run_cases(CASES)
