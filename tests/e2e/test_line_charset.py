"""Callers on terminals of today and of the PC: the built dalk with one pyte terminal that
decodes UTF-8 and one that shows the PC character set (code page 437), both answering the
cursor-position requests from their own cursor as real terminals do.

Both run at once on one node and get the same keys (each in its own character set): the
menu, the add form, the list and chat must show the same glyph in every cell on both. What
they type is stored in the PC character set, Delete and Backspace edit, and escape
sequences typed into a form never reach DALK.DBF.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = "left]:=->"
PAUSE = "Press (Enter) to continue:"
CORRECT = "Is this correct (Y/n):"
ABOUT = "Dalk v1.0 - Bulletin Board System listing door for BBSes"
TITLE = " Chat Mode "
ADD_LABELS = ["Name of BBS", "Location", "Maximum baudrate", "Modem equipment", "Phone number",
              "Other info", "Fidonet address"]


def door_sys(name="Char Set"):
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = name, "10", "60", "GR"
    return "\r\n".join(lines) + "\r\n"


def cells(screen):
    """Every cell of the caller's screen: glyph, colours, brightness."""
    return [[(c.data, c.fg, c.bg, c.bold) for c in (row[x] for x in range(80))]
            for row in (screen.screen.buffer[y] for y in range(25))]


def wait_text(door, text, mark=0, timeout=15.0):
    """Waits until the caller's screen has shown text in what came after byte mark."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ended = door.proc.poll() is not None
        door.pump(0.02)
        if text in decode(door, door.caller.raw[mark:]):
            return
        if ended:
            break
    raise AssertionError("%r not sent; the caller sees:\n%s" % (text, door.caller.text()))


def decode(door, data):
    return bytes(data).decode(door.encoding, "replace")


def wait_same(a, b, what, timeout=15.0):
    """Waits until both callers' screens hold the same cells."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        a.pump(0.02)
        b.pump(0.02)
        if cells(a.caller) == cells(b.caller):
            return
    diff = [(x + 1, y + 1, ca, cb)
            for y, (ra, rb) in enumerate(zip(cells(a.caller), cells(b.caller)))
            for x, (ca, cb) in enumerate(zip(ra, rb)) if ca != cb]
    raise AssertionError("%s: the screens differ in %d cells, first %r\nUTF-8:\n%s\nPC:\n%s" %
                         (what, len(diff), diff[:5], a.caller.text(), b.caller.text()))


def start(work, encoding):
    door = harness.Door(["DALK.CFG"], work, caller="socket", caller_encoding=encoding)
    door.encoding = encoding
    return door


def both(doors, keys, expect, what):
    """Sends each door its keys (UTF-8 or PC bytes) and waits for the same screen on both."""
    marks = [len(d.caller.raw) for d in doors]
    for d, k in zip(doors, keys):
        d.send_caller(k)
    for d, m in zip(doors, marks):
        wait_text(d, expect, m)
    wait_same(doors[0], doors[1], what)


def table_bytes(work):
    with open(os.path.join(work, "DALK.DBF"), "rb") as f:
        data = f.read()
    header = int.from_bytes(data[8:10], "little")
    return data[header:]


def test_both_terminals_show_the_same_cells_and_the_table_holds_pc_text():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR.SYS": door_sys()})
    utf8, pc = start(work, "utf-8"), start(work, "cp437")
    doors = [utf8, pc]
    with utf8, pc:
        for d in doors:
            wait_text(d, PROMPT)
        wait_same(utf8, pc, "the menu")
        assert b"\xe2\x95\x94" in utf8.caller.raw and b"\xc9" not in utf8.caller.raw
        assert b"\xc9" in pc.caller.raw and b"\xe2\x95\x94" not in pc.caller.raw
        assert "\u2554" in utf8.caller.text()

        both(doors, ["a", "a"], ADD_LABELS[0], "the add form")
        # Delete on the UTF-8 terminal, Backspace on the PC one; an arrow key and a pasted
        # colour code in the location.
        rows = [("Caf\xe9 Boarx\x7fd".encode("utf-8"), "Caf\x82 Boarx\bd".encode("latin-1")),
                (b"Zw\x1b[Dolle\x1b[1;31m", b"Zw\x1b[Dolle\x1b[1;31m"),
                (b"28800\x1bOP", b"28800\x1bOP"),
                ("Modem \u2550".encode("utf-8"), b"Modem \xcd"),
                (b"555-1234", b"555-1234"),
                (b"Files\x01\x1b", b"Files\x01\x1b"),
                (b"2:280/1", b"2:280/1")]
        for label, (mine, theirs) in zip(ADD_LABELS[1:] + [CORRECT], rows):
            both(doors, [mine + b"\r", theirs + b"\r"], label, "the add form at " + label)
        both(doors, ["\r", "\r"], PROMPT, "the menu after saving")

        data = table_bytes(work)
        assert data.count(b"Caf\x82 Board") == 2, data
        assert data.count(b"Zwolle") == 2 and data.count(b"Modem \xcd") == 2, data
        for control in (b"\x1b", b"\x7f", b"\x08", b"\x01"):
            assert control not in data, (control, data)

        both(doors, ["b", "b"], PAUSE, "the list")
        assert "Caf\xe9 Board" in utf8.caller.text() and "Caf\xe9 Board" in pc.caller.text()
        both(doors, ["\r", "\r"], PROMPT, "the menu after the list")

        marks = [len(d.caller.raw) for d in doors]
        for d in doors:
            d.wait_for(PROMPT)
            d.send_console("F10")
        for d, m in zip(doors, marks):
            wait_text(d, TITLE, m)
        wait_same(utf8, pc, "the chat screen")
        both(doors, ["\xe9t\xe9 \u2550".encode("utf-8"), b"\x82t\x82 \xcd"], "t", "chat")
        for d in doors:
            deadline = time.monotonic() + 15
            while d.caller.row(12).rstrip() != "\xe9t\xe9 \u2550":
                assert time.monotonic() < deadline, d.caller.text()
                d.pump(0.02)
        wait_same(utf8, pc, "chat typed")
        marks = [len(d.caller.raw) for d in doors]
        for d in doors:
            d.send_console("ESC")
        for d, m in zip(doors, marks):
            wait_text(d, PROMPT, m)
        wait_same(utf8, pc, "the screen repainted after chat")

        both(doors, ["q", "q"], "Returning to BBS...", "the end")
        for d in doors:
            assert d.wait_exit() == 0


def test_only_the_reply_to_a_probe_is_consumed():
    """A key sent right behind each reply is kept: the door reads a reply up to its R and
    goes on, on either kind of terminal."""
    for encoding in ("utf-8", "cp437"):
        work = harness.make_workdir(extra={"DOOR.SYS": door_sys()})
        door = start(work, encoding)
        with door:
            replies = []

            def reply(data, door=door):
                door.send_caller(data.encode("latin-1") + (b"" if replies else b"v"))
                replies.append(data)

            door.caller.screen.write_process_input = reply
            wait_text(door, ABOUT)
            mark = len(door.caller.raw)
            door.send_caller("\r")
            wait_text(door, PROMPT, mark)
            assert len(replies) == 3, replies  # the ANSI probe and two in the character-set probe
            mark = len(door.caller.raw)
            door.send_caller("q")
            wait_text(door, "Returning to BBS...", mark)
            assert door.wait_exit() == 0, encoding


def test_the_setting_overrides_the_probe():
    for setting, encoding, box in (("cp437", "utf-8", b"\xc9"), ("utf8", "cp437", b"\xe2\x95\x94")):
        work = harness.make_workdir(extra={"DOOR.SYS": door_sys()})
        door = harness.Door(["DALK.CFG"], work, caller="socket", caller_encoding=encoding,
                            env={"DALK_CHARSET": setting})
        door.encoding = encoding
        with door:
            wait_text(door, PROMPT)
            assert box in door.caller.raw, setting
            assert door.caller.raw.count(b"\x1b[6n") == 1, setting  # the ANSI probe only
            door.send_caller("q")
            assert door.wait_exit() == 0


if __name__ == "__main__":
    harness.run_cases([
        test_both_terminals_show_the_same_cells_and_the_table_holds_pc_text,
        test_only_the_reply_to_a_probe_is_consumed,
        test_the_setting_overrides_the_probe,
    ])
