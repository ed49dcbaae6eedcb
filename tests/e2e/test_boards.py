"""A visiting sysop keeps his board in the list of the built dalk.

Callers come in on a socket pair with DOOR.SYS. One adds, browses, edits and deletes his
board; another cannot touch it. After every change DALK.DBF is read back with python3-dbf
and the three NDX files are walked by a reader written here from the dBase III layout.
"""

import os
import struct
import sys
import time

import dbf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = "left]:=->"
PAUSE = "Press (Enter) to continue:"
NOT_YOURS = "This is not your BBS!"
FIELDS = [("NAME", 35), ("LOCATION", 28), ("SYSOP", 30), ("MAXBAUD", 5), ("MDM_EQUIP", 40),
          ("PHONE_NR", 15), ("OTHER_INFO", 40), ("FIDO_ADDR", 12)]
INDEXES = [("NAME.NDX", "NAME", 35), ("PHONE.NDX", "PHONE_NR", 15), ("FIDO.NDX", "FIDO_ADDR", 12)]
ADD_LABELS = ["Name of BBS", "Location", "Maximum baudrate", "Modem equipment", "Phone number",
              "Other info", "Fidonet address"]
EDIT_LABELS = ["New name of BBS", "New location", "New baudrate", "New modem",
               "New phone number", "New other info", "New fido address"]


def door_sys(name, level=10):
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = name, str(level), "60", "GR"
    return "\r\n".join(lines) + "\r\n"


class Caller:
    """One run of the door for a caller; keys are sent and the answers waited for."""

    def __init__(self, work, name):
        with open(os.path.join(work, "DOOR.SYS"), "w") as f:
            f.write(door_sys(name))
        self.door = harness.Door(["DALK.CFG"], work, caller="socket")
        self.sent_at = 0
        self.wait(PROMPT)

    def wait(self, text, mark=0):
        """Waits until text was sent at or after byte mark; returns the byte after it."""
        wanted = text.encode("latin-1")
        door = self.door
        deadline = time.monotonic() + 10
        while bytes(door.caller.raw).find(wanted, mark) < 0:
            if time.monotonic() > deadline or door.proc.poll() is not None:
                door.pump(0.1)
                if bytes(door.caller.raw).find(wanted, mark) >= 0:
                    break
                raise AssertionError("%r not sent; the caller sees:\n%s" %
                                     (text, door.caller.text()))
            door.pump()
        return bytes(door.caller.raw).find(wanted, mark) + len(wanted)

    def key(self, keys, expect):
        """Sends keys and waits for the text they bring; returns what came meanwhile."""
        mark = self.sent_at = len(self.door.caller.raw)
        self.door.send_caller(keys)
        end = self.wait(expect, mark)
        return bytes(self.door.caller.raw[mark:end]).decode("latin-1")

    def form(self, labels, values):
        """Answers each row of a form once its label has come after the last key sent."""
        at = self.sent_at
        for label, value in zip(labels, values):
            at = self.wait(label, at)
            self.door.send_caller(value + "\r")
        self.wait("Is this correct (Y/n):", at)

    def quit(self):
        self.key("q", "Returning to BBS...")
        assert self.door.wait_exit() == 0
        self.door.close()


def read_table(work):
    """The records of DALK.DBF as python3-dbf reads them: lists of padded field texts."""
    t = dbf.Table(os.path.join(work, "DALK.DBF"))
    t.open(dbf.READ_ONLY)
    try:
        assert [f.upper() for f in t.field_names] == [f for f, _ in FIELDS]
        rows = []
        for r in t:
            assert not dbf.is_deleted(r)
            rows.append([str(r[f.lower()]).rstrip().ljust(w) for (f, w) in FIELDS])
        return rows
    finally:
        t.close()


def ndx_keys(path, key_length):
    """Every (key, record) of an NDX file in index order, checking the block layout."""
    data = open(path, "rb").read()
    assert len(data) % 512 == 0 and len(data) >= 1024, path
    root, next_free = struct.unpack_from("<II", data, 0)
    length, per_block, key_type, entry = struct.unpack_from("<HHHH", data, 12)
    assert length == key_length and key_type == 0 and entry >= key_length + 8, path
    assert next_free * 512 <= len(data) + 512

    def walk(block):
        base = block * 512
        (count,) = struct.unpack_from("<I", data, base)
        out = []
        first_child = struct.unpack_from("<I", data, base + 4)[0]
        if first_child == 0:
            for i in range(count):
                at = base + 4 + i * entry
                child, rec = struct.unpack_from("<II", data, at)
                assert child == 0
                out.append((data[at + 8:at + 8 + key_length].decode("latin-1"), rec))
            return out
        for i in range(count + 1):
            child = struct.unpack_from("<I", data, base + 4 + i * entry)[0]
            out += walk(child)
        return out

    keys = walk(root)
    assert [k for k, _ in keys] == sorted(k for k, _ in keys), path
    return keys


def check_files(work, rows):
    """DALK.DBF holds the rows and each index holds one key per row pointing at it."""
    assert read_table(work) == rows
    size = os.path.getsize(os.path.join(work, "DALK.DBF"))
    assert size == 289 + 206 * len(rows) + 1
    for name, field, width in INDEXES:
        column = [f for f, _ in FIELDS].index(field)
        keys = ndx_keys(os.path.join(work, name), width)
        assert sorted(keys) == sorted((row[column], n + 1) for n, row in enumerate(rows)), name


def padded(values, sysop):
    v = list(values)
    v.insert(2, sysop)
    return [x.ljust(w) for x, (_, w) in zip(v, FIELDS)]


MINE = ["Joe's Board", "Zwolle", "28800", "USR Courier HST", "038-4211234", "Files", "2:500/1"]
NEW = ["Joe's New Board", "Kampen", "33600", "ZyXEL", "038-1111111", "Mail", "2:500/2"]
THEIRS = ["Other Board", "Berlin", "14400", "Hayes", "030-555", "Doors", "2:240/1"]


def test_a_visiting_sysop_adds_browses_edits_and_deletes_his_board():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    c = Caller(work, "Joe Caller")
    try:
        c.key("a", "ID nr. 1")
        c.form(ADD_LABELS, MINE)
        c.key("\r", PROMPT)
        check_files(work, [padded(MINE, "Joe Caller")])

        shown = c.key("b", PAUSE)
        assert "  1 Joe's Board" in shown and "Joe Caller" in shown
        c.key("\r", PROMPT)

        c.key("e", "Enter the number of your BBS.")
        c.form(["(ENTER=QUIT):"] + EDIT_LABELS, ["1"] + NEW)
        c.key("y", PAUSE)
        c.key("\r", PROMPT)
        check_files(work, [padded(NEW, "Joe Caller")])

        c.key("d", "Enter the number of your BBS.")
        c.key("1\r", "(y/N)?:")
        c.key("y", PAUSE)
        c.key("\r", PROMPT)
        check_files(work, [])
        c.quit()
    finally:
        c.door.close()


def test_another_callers_board_cannot_be_edited_or_deleted():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    other = Caller(work, "Other Sysop")
    try:
        other.key("5", "ID nr. 1")
        other.form(ADD_LABELS, THEIRS)
        other.key("\r", PROMPT)
        other.quit()
    finally:
        other.door.close()
    theirs = padded(THEIRS, "Other Sysop")
    check_files(work, [theirs])

    c = Caller(work, "Joe Caller")
    try:
        c.key("6", "Enter the number of your BBS.")
        c.key("1\r", NOT_YOURS)
        c.key("\r", PROMPT)
        c.key("7", "Enter the number of your BBS.")
        out = c.key("1\r", NOT_YOURS)
        assert "(y/N)" not in out
        c.key("\r", PROMPT)
        c.key("a", "ID nr. 2")
        c.form(ADD_LABELS, MINE)
        c.key("\r", PROMPT)
        check_files(work, [theirs, padded(MINE, "Joe Caller")])
        c.quit()
    finally:
        c.door.close()


CASES = [
    test_a_visiting_sysop_adds_browses_edits_and_deletes_his_board,
    test_another_callers_board_cannot_be_edited_or_deleted,
]


if __name__ == "__main__":
    harness.run_cases(CASES)
