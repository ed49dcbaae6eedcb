"""Chat and the drop to the shell on the built dalk, read back through pyte.

The sysop's console is a pseudo-terminal. F10 opens the split screen, the sysop's lines go
to the upper area and the caller's to the lower one, and Escape must leave both screens,
cell by cell and with the cursor, as they were. Alt-D runs the command interpreter on the
sysop's terminal, tells the caller, and comes back to the same screens; what the caller
typed meanwhile is read afterwards.
"""

import os
import sys
import time

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402

PROMPT = "left]:=->"
TITLE = "[ Chat Mode ]"


def door_sys(name="Remote Caller"):
    """DOOR.SYS for a caller on COM1 at 38400 with colour."""
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = name, "10", "60", "GR"
    return "\r\n".join(lines) + "\r\n"


def snapshot(screen):
    """Rows 1 to 23 of a pyte screen, each cell with its colours, and the cursor; the last
    two cells of row 23 are left out, as the repaint leaves them out."""
    cells = []
    for y in range(23):
        row = screen.screen.buffer[y]
        for x in range(80 if y < 22 else 78):
            cells.append(seen(row[x]))
    return cells, (screen.screen.cursor.x, screen.screen.cursor.y)


def seen(c):
    """What a cell shows: the terminal's default colours count as light grey on black, and
    a blank shows only its background, whatever colour the terminal drew it in."""
    bg = "black" if c.bg == "default" else c.bg
    if c.data == " " and not c.reverse:
        return (" ", bg)
    fg = "white" if c.fg == "default" else c.fg
    return (c.data, fg, bg, c.bold, c.reverse)


def settle_until_stable(door, where="console", quiet=0.5, timeout=10.0):
    """Pumps until the screen has not changed for a while."""
    screen = door.console if where == "console" else door.caller
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        door.pump(0.05)
        now = snapshot(screen)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return now
    raise AssertionError("the %s screen never settled:\n%s" % (where, screen.text()))


def differences(before, after):
    (cells_b, cursor_b), (cells_a, cursor_a) = before, after
    out = ["cell %d,%d: %r -> %r" % (i % 80 + 1, i // 80 + 1, b, a)
           for i, (b, a) in enumerate(zip(cells_b, cells_a)) if b != a]
    if cursor_b != cursor_a:
        out.append("cursor %r -> %r" % (cursor_b, cursor_a))
    return out[:10]


def wait_row(door, y, text, where="console", timeout=10.0):
    screen = door.console if where == "console" else door.caller
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        door.pump()
        if screen.row(y).rstrip() == text:
            return
    raise AssertionError("row %d never read %r on the %s screen:\n%s"
                         % (y, text, where, screen.text()))


class Cp437Stream:
    """Feeds a pyte screen the caller's bytes as a BBS terminal reads them: one PC glyph
    a byte, so that the box drawing of the menu takes one cell a character."""

    def __init__(self, screen):
        self.stream = pyte.Stream(screen)

    def feed(self, data):
        self.stream.feed(data.decode("cp437"))


def remote_door(env=None):
    work = harness.make_workdir(extra={"DOOR.SYS": door_sys()})
    door = harness.Door(["DALK.CFG"], work, caller="socket", env=env)
    door.caller.stream = Cp437Stream(door.caller.screen)  # before the first byte is read
    door.wait_for(PROMPT, where="caller")
    door.wait_for(PROMPT)
    return door


def test_local_chat_leaves_the_screen_as_before():
    with harness.local_logon(harness.make_workdir()) as door:
        door.wait_for(PROMPT)
        before = settle_until_stable(door)
        door.send_console("F10")
        door.wait_for(TITLE)
        frame = door.console.row(11)
        assert frame[32:45] == TITLE and frame[:32] == "\u2550" * 32, frame
        door.send_console("hello caller\r")
        door.send_console("how are you")
        wait_row(door, 2, "how are you")
        assert door.console.row(1).rstrip() == "hello caller"
        door.send_console("F10")  # nothing while chat runs
        door.send_console("!")
        wait_row(door, 2, "how are you!")
        door.send_console("ESC")
        door.wait_for(PROMPT)
        after = settle_until_stable(door)
        assert after == before, differences(before, after)
        assert "[HOME] For Help" in door.console.row(25)
        door.send_console("Q")
        assert door.wait_exit() == 0


def test_both_sides_type_in_their_areas_and_both_screens_come_back():
    with remote_door() as door:
        console_before = settle_until_stable(door)
        caller_before = settle_until_stable(door, "caller")
        door.send_console("F10")
        door.wait_for(TITLE)
        door.wait_for(TITLE, where="caller")
        door.send_caller("hi sysop")
        wait_row(door, 12, "hi sysop")
        wait_row(door, 12, "hi sysop", where="caller")
        door.send_console("hello there")
        wait_row(door, 1, "hello there")
        wait_row(door, 1, "hello there", where="caller")
        # Each side keeps its own cursor: the caller goes on where he stopped.
        door.send_caller("!")
        wait_row(door, 12, "hi sysop!", where="caller")
        assert door.console.cell(1, 12).fg != door.console.cell(1, 1).fg
        door.send_console("ESC")
        door.wait_for(PROMPT)
        console_after = settle_until_stable(door)
        caller_after = settle_until_stable(door, "caller")
        assert console_after == console_before, differences(console_before, console_after)
        assert caller_after == caller_before, differences(caller_before, caller_after)


def test_the_callers_backspace_and_delete_erase_on_both_screens():
    """A caller's terminal sends DEL or BS for Backspace: both erase, on his screen too; his
    cursor keys move nothing and his Escape shows nothing."""
    with remote_door() as door:
        door.send_console("F10")
        door.wait_for(TITLE)
        door.wait_for(TITLE, where="caller")
        door.send_caller("abcd")
        wait_row(door, 12, "abcd", where="caller")
        door.send_caller("\x7f")
        wait_row(door, 12, "abc", where="caller")
        door.send_caller("\b\x1b[D\x1b[A\x1b")
        wait_row(door, 12, "ab", where="caller")
        door.settle(0.5)  # the lone Escape counts after its pause: nothing to show
        door.send_caller("e")
        wait_row(door, 12, "abe", where="caller")
        wait_row(door, 12, "abe")
        assert door.caller.row(13).strip() == "" and door.caller.row(11).count("\u2550") > 60
        door.send_console("ESC")
        door.wait_for(PROMPT)
        door.send_console("Q")
        assert door.wait_exit() == 0


def test_alt_d_runs_the_shell_on_the_sysops_terminal_and_comes_back():
    env = {"COMSPEC": "/bin/sh", "PS1": "dalk-shell$ ", "DALK_SHELL": "1"}
    with remote_door(env=env) as door:
        console_before = settle_until_stable(door)
        caller_before = settle_until_stable(door, "caller")
        door.send_console("ALT_D")
        door.wait_for("Your sysop has dropped to DOS.....", where="caller")
        door.wait_for("dalk-shell$ ")
        door.send_console("echo $((6 * 7))-in-the-shell\r")
        door.wait_for("42-in-the-shell")
        assert "in-the-shell" not in door.caller.text()  # the shell is the sysop's alone
        door.send_console("exit\r")
        door.wait_for(PROMPT)
        console_after = settle_until_stable(door)
        caller_after = settle_until_stable(door, "caller")
        assert console_after == console_before, differences(console_before, console_after)
        assert caller_after == caller_before, differences(caller_before, caller_after)

        # A key the caller types while the sysop is in the shell is read once he is back.
        door.send_console("ALT_D")
        door.wait_for("dalk-shell$ ")
        door.send_caller("Q")
        door.settle(0.5)
        assert door.proc.poll() is None
        door.send_console("exit\r")
        door.wait_for("Returning to BBS", where="caller")
        assert door.wait_exit() == 0


def write_script(work, name, body):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)
    return path


def test_the_interpreter_runs_on_the_sysops_terminal_without_the_callers_line():
    """A script as COMSPEC: no arguments, the door's directory, the terminal as its standard
    input and output, and no descriptor of the caller's socket; the door waits for it."""
    work = harness.make_workdir(extra={"DOOR.SYS": door_sys()})
    out = os.path.join(work, "seen")
    script = write_script(work, "comspec.sh", (
        'echo "args=$#" > {out}\n'
        'echo "dir=$(pwd)" >> {out}\n'
        '[ -t 0 ] && [ -t 1 ] && echo "stdio=terminal" >> {out}\n'
        'echo "sockets=$(for f in /proc/$$/fd/*; do readlink "$f"; done | grep -c socket)"'
        ' >> {out}\n'
        'cd / ; sleep 0.5\n'
        'echo done >> {out}\n').format(out=out))
    door = harness.Door(["DALK.CFG"], work, caller="socket",
                        env={"COMSPEC": script, "DALK_SHELL": "1"})
    door.caller.stream = Cp437Stream(door.caller.screen)
    with door:
        door.wait_for(PROMPT, where="caller")
        door.wait_for(PROMPT)
        door.send_console("ALT_D")
        door.wait_for("Your sysop has dropped to DOS.....", where="caller")
        def script_wrote(text):
            deadline = time.monotonic() + 10
            while text not in (open(out).read() if os.path.exists(out) else ""):
                assert time.monotonic() < deadline, "the script never wrote " + text
                door.pump()

        script_wrote("sockets=")
        door.settle(0.2)  # the script sleeps now: the door must still be waiting for it
        assert "Your sysop has dropped to DOS....." in door.caller.text()
        script_wrote("done")
        deadline = time.monotonic() + 10
        while "Your sysop has dropped" in door.caller.text():  # repainted only now
            assert time.monotonic() < deadline, door.caller.text()
            door.pump()
        door.wait_for(PROMPT, where="caller")
        seen = dict(line.split("=", 1) for line in open(out).read().split("\n") if "=" in line)
        assert seen["args"] == "0", seen
        assert os.path.realpath(seen["dir"]) == os.path.realpath(work), seen
        assert seen.get("stdio") == "terminal", seen
        assert seen["sockets"] == "0", seen  # the caller's socket is not open in the shell
        door.send_caller("Q")
        assert door.wait_exit() == 0


def test_an_interpreter_that_cannot_start_gives_the_screens_straight_back():
    work = harness.make_workdir(extra={"DOOR.SYS": door_sys()})
    door = harness.Door(["DALK.CFG"], work, caller="socket",
                        env={"COMSPEC": os.path.join(work, "no-such-shell"), "DALK_SHELL": "1"})
    door.caller.stream = Cp437Stream(door.caller.screen)
    with door:
        door.wait_for(PROMPT, where="caller")
        console_before = settle_until_stable(door)
        caller_before = settle_until_stable(door, "caller")
        mark = len(door.caller.raw)
        door.send_console("ALT_D")
        # The screen comes back at once, so the notice may never stand on it between pumps.
        door.wait_sent("Your sysop has dropped to DOS.....", "caller", mark)
        door.wait_for(PROMPT, where="caller")
        console_after = settle_until_stable(door)
        caller_after = settle_until_stable(door, "caller")
        assert console_after == console_before, differences(console_before, console_after)
        assert caller_after == caller_before, differences(caller_before, caller_after)
        assert "rror" not in door.console.text()
        door.send_caller("Q")
        assert door.wait_exit() == 0


if __name__ == "__main__":
    harness.run_cases([
        test_the_callers_backspace_and_delete_erase_on_both_screens,
        test_local_chat_leaves_the_screen_as_before,
        test_both_sides_type_in_their_areas_and_both_screens_come_back,
        test_alt_d_runs_the_shell_on_the_sysops_terminal_and_comes_back,
        test_the_interpreter_runs_on_the_sysops_terminal_without_the_callers_line,
        test_an_interpreter_that_cannot_start_gives_the_screens_straight_back,
    ])
