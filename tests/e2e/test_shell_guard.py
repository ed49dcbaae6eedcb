"""The drop to the shell only where the sysop allowed it, on the built dalk.

A BBS that starts the door with the caller on its stdio pty, no DALK_LINE and a drop file
saying COM0 gives a local session whose console is the caller's terminal: there Alt-D must
not open a shell (as the door's user, root here), even with DALK_SHELL=1, the other sysop keys
(F6, F7, F9, F10, Ctrl-C) do nothing, and both --check and the start-up warn. Elsewhere the shell runs only with DALK_SHELL=1; the legend says when it
is off.
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = "left]:=->"
ABOUT = "Dalk v1.0 - Bulletin Board System listing door for BBSes"
WARNING = "Warning: the drop file says this is a local session"


def local_door_sys():
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM0:", "0", "1"
    lines[9], lines[14], lines[18], lines[19] = "A Caller", "10", "60", "GR"
    return "\r\n".join(lines) + "\r\n"


def shell_script(work):
    """A command interpreter that leaves a mark and ends at once."""
    path = os.path.join(work, "shell.sh")
    with open(path, "w") as f:
        f.write("#!/bin/sh\ntouch %s/SHELL-RAN\n" % work)
    os.chmod(path, 0o755)
    return path


def alt_d_then_about(door):
    """Alt-D, then a key whose answer comes only after whatever Alt-D did."""
    door.send_console("ALT_D")
    door.send_console("4")
    door.wait_for(ABOUT)
    door.send_console("\r")
    door.wait_for(PROMPT)


def test_the_callers_stdio_console_gets_no_shell_and_a_warning():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR.SYS": local_door_sys()})
    shutil.copy(os.path.join(harness.SHARE, "DSZ.COM"), work)
    env = {"COMSPEC": shell_script(work), "DALK_SHELL": "1"}
    with harness.Door(["DALK.CFG"], work, env=env) as door:
        door.wait_for(PROMPT)
        minutes = door.console.row(25)
        for key in ("F7", "F7", "F6", "F9", "F10"):  # the caller's keyboard: nothing happens
            door.send_console(key)
        door.send_console("\x03")
        alt_d_then_about(door)
        assert not os.path.exists(os.path.join(work, "SHELL-RAN")), "a shell on the caller's screen"
        assert door.console.row(25) == minutes, (minutes, door.console.row(25))
        door.send_console("HOME")
        door.wait_for("[ALT]+[D] Drop To DOS (off)")
        door.send_console("q")
        assert door.wait_exit() == 0
        door.wait_for(WARNING)
    with harness.Door(["--check", "DALK.CFG"], work, env=env) as check:
        check.wait_for("The door would start.")
        check.wait_for(WARNING)
        check.wait_for("Drop to the shell (Alt-D): off")


def test_the_shell_runs_only_with_the_setting():
    for setting, runs in ((None, False), ("1", True)):
        work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
        env = {"COMSPEC": shell_script(work)}
        if setting is not None:
            env["DALK_SHELL"] = setting
        with harness.local_logon(work, env=env) as door:
            door.wait_for(PROMPT)
            door.send_console("HOME")
            door.wait_for("[ALT]+[D] Drop To DOS (off)" if not runs else "[ALT]+[D] Drop To DOS")
            alt_d_then_about(door)
            assert os.path.exists(os.path.join(work, "SHELL-RAN")) == runs, setting
            door.send_console("q")
            assert door.wait_exit() == 0


CASES = [
    test_the_callers_stdio_console_gets_no_shell_and_a_warning,
    test_the_shell_runs_only_with_the_setting,
]


if __name__ == "__main__":
    harness.run_cases(CASES)
