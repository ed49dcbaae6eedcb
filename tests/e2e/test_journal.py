"""The journal DALK.LOG of the built dalk, and moderators.

Callers on socket pairs add, edit and delete boards; a moderator (RURIDOZ.CFG's second line)
edits and deletes a board that is not his. `dalk --journal` gives back one line per change,
parsed here by the format the man page gives; a journal that is a symbolic link is refused
while the change itself is kept, and the sysop is told.
"""

import os
import re
import resource
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_boards import ADD_LABELS, EDIT_LABELS, PAUSE, PROMPT, Caller, NOT_YOURS  # noqa: E402

FIELD = re.compile(r' ([A-Za-z_.]+)=("(?:[^"\\]|\\.)*"|[A-Za-z0-9._:+-]+)')
TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")


def parse(line):
    """A journal line as its time and a dict of its fields."""
    time, _, rest = line.partition(" ")
    assert TIME.match(time), line
    fields, at = {}, 0
    rest = " " + rest
    while at < len(rest):
        m = FIELD.match(rest, at)
        assert m, "not a journal line at %d: %s" % (at, line)
        value = m.group(2)
        if value.startswith('"'):
            value = re.sub(r'\\x([0-9A-F]{2})|\\(.)',
                           lambda v: chr(int(v.group(1), 16)) if v.group(1) else v.group(2),
                           value[1:-1])
        fields[m.group(1)] = value
        at = m.end()
    return time, fields


def journal(work, *caller):
    run = subprocess.run([harness.BINARY, "--journal", work] + list(caller), capture_output=True,
                         text=True, timeout=60, env=harness.plain_env())
    assert run.returncode == 0, run.stderr
    return [parse(line)[1] for line in run.stdout.splitlines()]


def board(name, fido):
    return [name, "Somewhere", "33600", "A modem", "+1-555-0100", "Open to all", fido]


def add(c, values):
    c.key("a", "ID nr.")
    c.form(ADD_LABELS, values)
    c.key("\r", PROMPT)


def edit(c, n, values):
    c.key("e", "Enter the number of your BBS.")
    c.form(["(ENTER=QUIT):"] + EDIT_LABELS, [str(n)] + values)
    c.key("y", PAUSE)
    c.key("\r", PROMPT)


def delete(c, n):
    c.key("d", "Enter the number of your BBS.")
    c.key("%d\r" % n, "(y/N)?:")
    c.key("y", PAUSE)
    c.key("\r", PROMPT)


def test_every_change_has_its_line_and_a_moderator_may_change_any_board():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\nMODERATOR=90\r\n")
    owner = Caller(work, "Joe Owner")
    add(owner, board("Joe's \"Best\" BBS", "1:2/3"))
    add(owner, board("Second Board", "1:2/4"))
    edit(owner, 1, board("Joe's New BBS", "1:2/5"))
    owner.quit()
    other = Caller(work, "Other Caller")
    other.key("e", "Enter the number of your BBS.")
    other.key("2\r", NOT_YOURS)
    other.key("\r", PROMPT)
    other.quit()
    with open(os.path.join(work, "DOOR.SYS"), "w") as f:
        from test_boards import door_sys
        f.write(door_sys("Mo Derator", level=90))
    mod = harness.Door(["DALK.CFG"], work, caller="socket")
    moderator = Caller.__new__(Caller)
    moderator.door, moderator.sent_at = mod, 0
    moderator.wait(PROMPT)
    edit(moderator, 2, board("Second Board, moderated", "1:2/6"))
    delete(moderator, 1)
    moderator.quit()

    lines = journal(work)
    assert [(l["caller"], l["action"], l["record"]) for l in lines] == [
        ("Joe Owner", "add", "1"), ("Joe Owner", "add", "2"), ("Joe Owner", "edit", "1"),
        ("Mo Derator", "edit", "2"), ("Mo Derator", "delete", "1")]
    assert all(l["node"] == "DALK.CFG" for l in lines)
    assert lines[0]["after.NAME"] == "Joe's \"Best\" BBS" and "before.NAME" not in lines[0]
    assert lines[0]["after.SYSOP"] == "Joe Owner"
    assert lines[2]["before.NAME"] == "Joe's \"Best\" BBS"
    assert lines[2]["after.NAME"] == "Joe's New BBS" and lines[2]["after.FIDO_ADDR"] == "1:2/5"
    assert lines[3]["as"] == "moderator" and lines[3]["before.SYSOP"] == "Joe Owner"
    assert lines[3]["after.NAME"] == "Second Board, moderated"
    assert lines[4]["before.NAME"] == "Joe's New BBS" and "after.NAME" not in lines[4]
    assert "as" not in lines[0] and "as" not in lines[2]
    assert [l["action"] for l in journal(work, "mo derator")] == ["edit", "delete"]


def test_a_journal_that_is_a_link_is_refused_and_the_change_kept():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    target = os.path.join(work, "elsewhere")
    with open(target, "w") as f:
        f.write("")
    os.symlink(target, os.path.join(work, "DALK.LOG"))
    with open(os.path.join(work, "DOOR.SYS"), "w") as f:
        from test_boards import door_sys
        f.write(door_sys("Joe Owner"))
    c = Caller.__new__(Caller)
    c.door = harness.Door(["DALK.CFG"], work, caller="socket", console=False)
    c.sent_at = 0
    c.wait(PROMPT)
    add(c, board("Linked BBS", "1:2/3"))
    # Headless: the sysop is told on standard error.
    c.door.wait_for("not journaled")
    c.key("b", "Linked BBS")
    c.key("\r", PROMPT)
    c.quit()
    assert os.path.getsize(target) == 0


def test_a_large_journal_streams_in_flat_memory_with_nothing_raw_on_the_terminal():
    """48 MB of journal, its newest line last, with lines the door did not write among them
    (terminal commands, a bell, a CR, a NUL): every line is printed, none raw, the foreign
    ones counted, and the program's memory stays far below the file's size."""
    work = harness.make_workdir()
    line = ('2024-05-01T21:04:09+02:00 node="DALK.CFG" caller="Joe Owner" action=add record=%d '
            'after.NAME="%s"\n')
    block = "".join(line % (n, "Board %d \u00e9" % n) for n in range(1000)).encode("utf-8")
    foreign = [b"\x1b]0;owned\x07 title", b"cr\rhidden", b"nul\x00byte", b"\x1b[2J clear"]
    with open(os.path.join(work, "DALK.LOG"), "wb") as f:
        for i in range(48 * 1024 * 1024 // len(block)):
            f.write(block)
            if i < len(foreign):
                f.write(foreign[i] + b"\n")
        f.write((line % (99999, "The newest")).encode("utf-8"))
    run = subprocess.Popen([harness.BINARY, "--journal", work], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, env=harness.plain_env())
    lines = 0
    last = b""
    for raw in run.stdout:
        lines += 1
        last = raw
        body = raw[:-1]
        assert not any(b < 0x20 or b == 0x7F for b in body), body[:200]
        if lines < 20000 and (b"owned" in body or b"hidden" in body):
            assert b"\\x1B]0;owned\\x07" in body or b"cr\\x0Dhidden" in body, body
    err = run.stderr.read().decode()
    assert run.wait() == 0, err
    assert b'"The newest"' in last, last
    assert "4 lines" in err and "not journal lines" in err, err
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    assert peak_kib < 24 * 1024, "%d KiB for a 48 MB journal" % peak_kib


CASES = [
    test_every_change_has_its_line_and_a_moderator_may_change_any_board,
    test_a_journal_that_is_a_link_is_refused_and_the_change_kept,
    test_a_large_journal_streams_in_flat_memory_with_nothing_raw_on_the_terminal,
]


if __name__ == "__main__":
    harness.run_cases(CASES)
