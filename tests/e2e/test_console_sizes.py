"""The sysop's console at terminal sizes other than 80x25, on the built dalk.

The door runs a "/L" local logon under a pty of the given size and its screen is read back
through pyte: both status rows must stand on the terminal's last two rows when it has fewer
than 25, at rows 24 and 25 when it has more, and a resize while the door waits must redraw
at once. A terminal too small gets a one-line notice; the door keeps running all the while.
"""

import fcntl
import os
import signal
import struct
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402

NAME = "Test Sysop"


def resize(door, rows, columns):
    """Sets the pty's size (the kernel sends the door SIGWINCH) and the reading screen's."""
    fcntl.ioctl(door.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    door.console.screen.resize(rows, columns)


def wait_screen(door, check, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        door.pump()
        if check(door.console):
            return
    raise AssertionError("never saw %s; the console shows:\n%s" % (what, door.console.text()))


def status_at(rows):
    """A check that the status rows stand on terminal rows `rows` and `rows` + 1."""
    def check(console):
        top, bottom = console.row(rows), console.row(rows + 1)
        return top[1:1 + len(NAME)] == NAME and "Time On" in top and \
            bottom.startswith(" Security Level: 0") and "Time Left" in bottom
    return check


def start(rows, columns):
    door = harness.local_logon(harness.make_workdir(), name=NAME, rows=rows, columns=columns)
    return door


def test_80x24_shows_both_status_rows_at_the_bottom():
    with start(24, 80) as door:
        wait_screen(door, status_at(23), "the status rows on rows 23 and 24")
        # The door's window shows its lowest rows above them: its first row is not there.
        assert "Please enter your name" not in door.console.text()
        door.send_console("F9")
        assert door.wait_exit() == 0


def test_100x40_draws_the_screen_at_the_top_left_and_the_rest_blank():
    with start(40, 100) as door:
        wait_screen(door, status_at(24), "the status rows on rows 24 and 25")
        for y in range(26, 41):
            assert door.console.row(y).strip() == "", (y, door.console.row(y))
        for y in range(1, 26):
            assert door.console.row(y)[80:].strip() == "", (y, door.console.row(y))
        door.send_console("F9")
        assert door.wait_exit() == 0


def test_a_resize_while_the_door_waits_redraws_at_once():
    with start(25, 80) as door:
        wait_screen(door, status_at(24), "the status rows at 80x25")
        for rows, columns, at in ((24, 80, 23), (40, 100, 24), (10, 80, 9), (25, 80, 24)):
            resize(door, rows, columns)
            wait_screen(door, status_at(at), "the status rows after a resize to %dx%d" %
                        (columns, rows), timeout=5.0)
        door.send_console("F9")
        assert door.wait_exit() == 0


def test_a_terminal_too_small_gets_a_notice_and_the_door_runs_on():
    with start(25, 80) as door:
        wait_screen(door, status_at(24), "the status rows at 80x25")
        resize(door, 20, 60)
        wait_screen(door, lambda c: c.row(1).startswith(
            "Dalk needs a terminal of at least 80x5; this one is 60x20"), "the notice")
        assert door.console.text().count("Time Left") == 0
        resize(door, 1, 1)
        wait_screen(door, lambda c: c.row(1) == "D", "the notice cut to 1x1")
        # Keys still work, and growing the terminal again draws everything.
        door.send_console("HOME")
        resize(door, 25, 80)
        wait_screen(door, lambda c: "[F9] Quit Door" in c.row(24), "the legend after growing")
        door.send_console("F9")
        assert door.wait_exit() == 0


def test_a_storm_of_resize_signals_leaves_the_door_working():
    with start(25, 80) as door:
        wait_screen(door, status_at(24), "the status rows at 80x25")
        for _ in range(2000):
            os.kill(door.proc.pid, signal.SIGWINCH)
        door.send_console("HOME")
        wait_screen(door, lambda c: "[F9] Quit Door" in c.row(24), "the legend after the storm")
        door.send_console("F9")
        assert door.wait_exit() == 0


def test_the_launcher_closing_the_terminal_ends_the_door_cleanly():
    with start(25, 80) as door:
        wait_screen(door, status_at(24), "the status rows at 80x25")
        os.close(door.master)
        door.master = os.open(os.devnull, os.O_RDONLY)  # close() and pump() stay harmless
        deadline = time.monotonic() + 10
        while door.proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        assert door.proc.poll() is not None, "the door went on without its terminal"
        door.exit_code = door.proc.returncode
        print("exit code after the terminal closed:", door.exit_code)


if __name__ == "__main__":
    harness.run_cases([
        test_80x24_shows_both_status_rows_at_the_bottom,
        test_100x40_draws_the_screen_at_the_top_left_and_the_rest_blank,
        test_a_resize_while_the_door_waits_redraws_at_once,
        test_a_terminal_too_small_gets_a_notice_and_the_door_runs_on,
        test_a_storm_of_resize_signals_leaves_the_door_working,
        test_the_launcher_closing_the_terminal_ends_the_door_cleanly,
    ])
