"""Tables written by other programs, and files standing where DALK.DBF should be, through
the built dalk.

Tables are made with python3-dbf (as another program would write them) or with
bench/dbase_tool; callers come in on a socket pair with DOOR.SYS, as in test_boards.py.
"""

import os
import re
import stat
import sys

import dbf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_boards import (FIELDS, NOT_YOURS, PAUSE, PROMPT, EDIT_LABELS, ADD_LABELS,  # noqa: E402
                         Caller, check_files, padded)
from test_dbf_independent_reader import make_board, run_tool  # noqa: E402

UNUSABLE = "Sorry, the list cannot be used right now."
CHANGED = "The list changed; nothing was saved."
SPECS = "; ".join("%s C(%d)" % f for f in FIELDS)
NEW = ["Renamed Board", "Kampen", "33600", "ZyXEL", "038-1111111", "Mail", "2:500/2"]


def plain(text):
    """The caller's text without its colour sequences."""
    return re.sub(r"\x1b\[[0-9;]*m", "", text)


def foreign_table(work, rows, deleted=(), specs=SPECS):
    """DALK.DBF as python3-dbf writes a dBase III table; `deleted` are 1-based numbers."""
    t = dbf.Table(os.path.join(work, "DALK.DBF"), specs, dbf_type="db3", codepage="cp437")
    t.open(dbf.READ_WRITE)
    for row in rows:
        t.append(tuple(row))
    for n in deleted:
        dbf.delete(t[n - 1])
    t.close()


def table_rows(work):
    """Every record as python3-dbf reads it, the deletion flag first; no code page given."""
    t = dbf.Table(os.path.join(work, "DALK.DBF"))
    t.open(dbf.READ_ONLY)
    try:
        return [(dbf.is_deleted(r), [str(r[f.lower()]).rstrip() for f, _ in FIELDS]) for r in t]
    finally:
        t.close()


def board(name, sysop):
    d = name[-1]
    return [name, "Zwolle", sysop, "2400", "USR", "038-" + d, "Files", "2:500/" + d]


def test_a_table_without_the_door_fields_is_refused_once_and_not_written():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    foreign_table(work, [("a line of text",), ("another",)], specs="LINE C(78)")
    before = open(os.path.join(work, "DALK.DBF"), "rb").read()
    c = Caller(work, "Joe Caller")
    try:
        for key in ("b", "a", "e", "d"):
            out = c.key(key, PAUSE)
            assert out.count(UNUSABLE) == 1, out
            c.key("\r", PROMPT)
        c.quit()
    finally:
        c.door.close()
    assert open(os.path.join(work, "DALK.DBF"), "rb").read() == before
    assert not os.path.exists(os.path.join(work, "NAME.NDX"))


def test_records_deleted_by_another_program_are_left_out_and_the_board_is_named():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    foreign_table(work, [board("Board 1", "Joe Caller"), board("Board 2", "Joe Caller"),
                         board("Board 3", "Joe Caller")], deleted=[2])
    c = Caller(work, "Joe Caller")
    try:
        out = c.key("b", PAUSE)
        assert "  1 Board 1" in out and "  3 Board 3" in out and "Board 2" not in out, out
        c.key("\r", PROMPT)
        out = c.key("l", PAUSE)
        assert "Board 1" in out and "Board 3" in out and "Board 2" not in out, out
        c.key("\r", PROMPT)
        c.key("w", PROMPT)  # the download screen writes DALK.TXT
        c.key("-", PROMPT)
        text = open(os.path.join(work, "DALK.TXT"), "rb").read().decode("cp437")
        assert "Board 1" in text and "Board 3" in text and "Board 2" not in text
        c.key("e", "Enter the number of your BBS.")
        c.key("2\r", NOT_YOURS)
        c.key("\r", PROMPT)
        c.key("d", "Enter the number of your BBS.")
        out = c.key("3\r", "(y/N)?:")
        assert "ID nr. 3: Board 3\r\n" in plain(out), out
        c.key("y", PAUSE)
        c.key("\r", PROMPT)
        c.quit()
    finally:
        c.door.close()
    assert table_rows(work) == [(False, board("Board 1", "Joe Caller"))]


def test_a_caller_with_a_long_name_owns_the_board_he_added():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    name = "A caller whose name is 35 long!!!!!"
    mine = ["Long Board", "Zwolle", "28800", "USR Courier HST", "038-4211234", "Files", "2:500/1"]
    c = Caller(work, name)
    try:
        c.key("a", "ID nr. 1")
        c.form(ADD_LABELS, mine)
        c.key("\r", PROMPT)
        check_files(work, [padded(mine, name[:30])])
        c.key("e", "Enter the number of your BBS.")
        c.form(["(ENTER=QUIT):"] + EDIT_LABELS, ["1"] + NEW)
        c.key("y", PAUSE)
        c.key("\r", PROMPT)
        check_files(work, [padded(NEW, name[:30])])
        c.key("d", "Enter the number of your BBS.")
        c.key("1\r", "(y/N)?:")
        c.key("y", PAUSE)
        c.key("\r", PROMPT)
        check_files(work, [])
        c.quit()
    finally:
        c.door.close()


def test_the_door_table_reads_in_python3_dbf_without_a_code_page():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    c = Caller(work, "Joe Caller")
    try:
        c.key("a", "ID nr. 1")
        c.form(ADD_LABELS, ["Cafe", "Zwolle", "2400", "USR", "038-1", "Files", "2:500/1"])
        c.key("\r", PROMPT)
        c.quit()
    finally:
        c.door.close()
    path = os.path.join(work, "DALK.DBF")
    data = bytearray(open(path, "rb").read())
    assert data[29] == 0x01
    data[289 + 1 + 3] = 0x82  # "e" with acute in code page 437, as a caller may type it
    open(path, "wb").write(bytes(data))
    assert table_rows(work)[0][1][0] == "Caf\u00e9"


def test_board_40000_of_a_tool_made_table_is_edited_and_deleted():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    run_tool("create", work, 40000)
    owner = make_board(40000)[2].rstrip()
    c = Caller(work, owner)
    try:
        c.key("e", "More (Y/n):")
        c.key("n", "Enter the number of your BBS.")
        c.form(["(ENTER=QUIT):"] + EDIT_LABELS, ["40000"] + NEW)
        c.key("y", PAUSE)
        c.key("\r", PROMPT)
        c.key("d", "More (Y/n):")
        c.key("n", "Enter the number of your BBS.")
        out = c.key("40000\r", "(y/N)?:")
        assert "ID nr. 40000: Renamed Board\r\n" in plain(out), out
        c.key("y", PAUSE)
        c.key("\r", PROMPT)
        c.quit()
    finally:
        c.door.close()
    rows = table_rows(work)
    assert len(rows) == 39999
    assert rows[-1][1] == [v.rstrip() for v in make_board(39999)]


def test_a_link_or_a_pipe_at_dalk_dbf_is_refused_and_nothing_outside_is_written():
    for kind in ("link", "pipe"):
        work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
        outside = harness.make_workdir()
        target = os.path.join(outside, "DALK.DBF")
        if kind == "link":
            foreign_table(outside, [board("Board 1", "Joe Caller")])
            os.symlink(target, os.path.join(work, "DALK.DBF"))
            before = open(target, "rb").read()
        else:
            os.mkfifo(os.path.join(work, "DALK.DBF"))
        c = Caller(work, "Joe Caller")
        try:
            for key in ("b", "a", "d"):
                out = c.key(key, PAUSE)
                assert out.count(UNUSABLE) == 1, out
                c.key("\r", PROMPT)
            c.quit()
        finally:
            c.door.close()
        if kind == "link":
            assert open(target, "rb").read() == before
            assert os.listdir(outside).count("NAME.NDX") == 0
        else:
            assert stat.S_ISFIFO(os.lstat(os.path.join(work, "DALK.DBF")).st_mode)


def test_delete_acts_on_the_board_the_caller_saw_after_another_node_deleted_one_before_it():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    foreign_table(work, [board("Board 1", "Other Sysop"), board("Board 2", "Joe Caller"),
                         board("Board 3", "Joe Caller")])
    joe = Caller(work, "Joe Caller")
    try:
        out = joe.key("d", "Enter the number of your BBS.")
        assert "  2 Board 2" in out
        other = Caller(work, "Other Sysop")
        try:
            other.key("d", "Enter the number of your BBS.")
            other.key("1\r", "(y/N)?:")
            other.key("y", PAUSE)
            other.key("\r", PROMPT)
            other.quit()
        finally:
            other.door.close()
        out = joe.key("2\r", "(y/N)?:")
        assert "ID nr. 2: Board 2\r\n" in plain(out), out
        joe.key("y", PAUSE)
        joe.key("\r", PROMPT)
        joe.key("e", "Enter the number of your BBS.")
        joe.form(["(ENTER=QUIT):"] + EDIT_LABELS, ["1"] + NEW)
        # Another node renames the board while the form is typed: nothing is saved.
        t = dbf.Table(os.path.join(work, "DALK.DBF"))
        t.open(dbf.READ_WRITE)
        dbf.write(t[0], name="Renamed elsewhere")
        t.close()
        out = joe.key("y", PAUSE)
        assert CHANGED in out and NOT_YOURS not in out, out
        joe.key("\r", PROMPT)
        joe.quit()
    finally:
        joe.door.close()
    rows = table_rows(work)
    assert [r[1][0] for r in rows] == ["Renamed elsewhere"]
    assert rows[0][1][2] == "Joe Caller"


CASES = [
    test_a_table_without_the_door_fields_is_refused_once_and_not_written,
    test_records_deleted_by_another_program_are_left_out_and_the_board_is_named,
    test_a_caller_with_a_long_name_owns_the_board_he_added,
    test_the_door_table_reads_in_python3_dbf_without_a_code_page,
    test_board_40000_of_a_tool_made_table_is_edited_and_deleted,
    test_a_link_or_a_pipe_at_dalk_dbf_is_refused_and_nothing_outside_is_written,
    test_delete_acts_on_the_board_the_caller_saw_after_another_node_deleted_one_before_it,
]


if __name__ == "__main__":
    harness.run_cases(CASES)
