"""The caller's line is the terminal the door was started on (DOOR32.SYS names handle 0, a
tty): the door must take it as the caller's line only, never as the sysop's console, so
the caller's bytes for Alt-D, F9 or F10 are ordinary keys and no shell ever starts.
"""

import os
import pty
import select
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


class PtyDoor:
    def __init__(self, work, env):
        self.out = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(work)
            os.execve(harness.BINARY, [harness.BINARY, "DOOR.CFG"], env)

    def pump(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                try:
                    self.out += os.read(self.fd, 65536)
                except OSError:
                    return

    def wait_for(self, text, seconds=10):
        end = time.time() + seconds
        while text not in self.out:
            if time.time() > end:
                raise AssertionError("%r not seen; got %r" % (text, self.out[-400:]))
            self.pump(0.1)

    def wait_exit(self, seconds=10):
        end = time.time() + seconds
        while time.time() < end:
            self.pump(0.1)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                return os.waitstatus_to_exitcode(status)
        os.kill(self.pid, 9)
        raise AssertionError("the door did not end")


def test_sysop_keys_from_the_callers_terminal_are_plain_keys():
    work = tempfile.mkdtemp(prefix="dalk-e2e-")
    with open(os.path.join(work, "DOOR.CFG"), "w") as f:
        f.write("DOOR32\r\n%s/\r\n\r\n\r\n0\r\n" % work)
    with open(os.path.join(work, "DOOR32.SYS"), "w") as f:
        f.write("2\r\n0\r\n38400\r\nBBS\r\n1\r\nJohn Caller\r\nJC\r\n10\r\n60\r\n1\r\n1\r\n")
    marker = os.path.join(work, "SHELL_RAN")
    shell = os.path.join(work, "sh.sh")
    with open(shell, "w") as f:
        f.write("#!/bin/sh\necho CALLER_HAS_A_SHELL; touch %s\n" % marker)
    os.chmod(shell, 0o755)
    env = {k: v for k, v in os.environ.items() if not k.startswith("DALK_")}
    env.update(COMSPEC=shell, SHELL=shell, TERM="xterm")
    door = PtyDoor(work, env)
    try:
        door.wait_for(b"left]:=->", 15)
        assert b"[HOME] For Help" not in door.out, "the sysop's status line reached the caller"
        for keys in (b"\x1bd", b"\x1b[21~", b"\x1b[20~", b"\x1b[17~"):  # Alt-D, F10, F9, F6
            door.out = b""
            os.write(door.fd, keys)
            door.pump(0.7)
        assert not os.path.exists(marker), "a shell started from the caller's keys"
        assert b"CALLER_HAS_A_SHELL" not in door.out
        assert b"Chat Mode" not in door.out, "chat started from the caller's keys"
        os.write(door.fd, b"q")
        door.wait_for(b"Returning to BBS...")
        assert door.wait_exit() == 0
    finally:
        try:
            os.kill(door.pid, 9)
        except ProcessLookupError:
            pass


if __name__ == "__main__":
    harness.run_cases([test_sysop_keys_from_the_callers_terminal_are_plain_keys])
