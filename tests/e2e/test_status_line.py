"""The sysop's status line on the built dalk, read back from its terminal through pyte.

A "/L" local logon runs with a pseudo-terminal as the sysop's console: the status line must
stand in rows 24 and 25 at its columns, Home must switch to the key legend and back, and F9
must end the door with exit code 0 and the status rows cleared.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402

NAME = "Test Sysop"


def at(row, column, text):
    """The text found in a screen row (a string) at a column counted from 1."""
    return row[column - 1:column - 1 + len(text)] == text


def wait_rows(door, *texts, timeout=10.0):
    """Waits until the status rows hold all the texts: a redraw may arrive in pieces."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        door.pump()
        rows = door.console.row(24) + "\n" + door.console.row(25)
        if all(t in rows for t in texts):
            return
    raise AssertionError("status rows never showed %r:\n%s" % (texts, rows))


def start():
    door = harness.local_logon(harness.make_workdir(), name=NAME)
    wait_rows(door, NAME, "Time On", "[HOME] For Help", "Time Left")
    return door


def test_caller_layout_at_its_columns():
    with start() as door:
        row24, row25 = door.console.row(24), door.console.row(25)
        assert at(row24, 2, NAME), row24
        assert at(row24, 36, "Dalk v1.0"), row24
        assert at(row24, 66, "Time On  :   0"), row24
        assert at(row25, 2, "Security Level: 0"), row25
        assert at(row25, 33, "[HOME] For Help"), row25
        assert at(row25, 52, "(LOCAL)"), row25
        assert at(row25, 66, "Time Left : 60"), row25
        assert row24[79] == " " and row25[79] == " "
        # Drawn in one attribute, set apart from the door's own rows.
        status = door.console.cell(40, 25)
        assert status.bg != "default" and status.bg != status.fg, (status.fg, status.bg)
        assert door.console.cell(10, 24).bg == status.bg


def test_home_toggles_the_key_legend():
    with start() as door:
        door.send_console("HOME")
        wait_rows(door, "[F6] Take 5 Minutes", "[F9] Quit Door", "[F10] Chat Mode")
        row24, row25 = door.console.row(24), door.console.row(25)
        assert at(row24, 30, "[ALT]+[D] Drop To DOS"), row24
        assert at(row24, 65, "[F9] Quit Door"), row24
        assert at(row25, 2, "[F7] Give 5 Minutes"), row25
        assert at(row25, 30, "[F10] Chat Mode"), row25
        assert "Time Left" not in row25
        door.send_console("HOME")
        wait_rows(door, "Time On", "Time Left")
        assert "[F6]" not in door.console.row(24)
        assert at(door.console.row(24), 2, NAME)


def test_f6_and_f7_change_the_minutes_left():
    with start() as door:
        door.send_console("F6")
        wait_rows(door, "Time Left : 55")
        assert at(door.console.row(25), 66, "Time Left : 55"), door.console.row(25)
        door.send_console("F7")
        door.send_console("F7")
        wait_rows(door, "Time Left : 65")
        assert at(door.console.row(25), 66, "Time Left : 65"), door.console.row(25)


def test_f9_ends_with_code_0_and_clears_the_status_rows():
    with start() as door:
        door.send_console("F9")
        assert door.wait_exit() == 0
        text = door.console.text()
        assert "[HOME] For Help" not in text, text
        assert "Time Left" not in text, text


if __name__ == "__main__":
    harness.run_cases([
        test_caller_layout_at_its_columns,
        test_home_toggles_the_key_legend,
        test_f6_and_f7_change_the_minutes_left,
        test_f9_ends_with_code_0_and_clears_the_status_rows,
    ])
