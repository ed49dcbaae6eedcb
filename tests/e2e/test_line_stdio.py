"""The caller on the door's standard input and output (DALK_LINE=stdio), as most Linux BBS
packages start a native door: once on a socket, once on a pty whose settings the door must
give back as it found them. No sysop terminal is attached.
"""

import os
import pty
import socket
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = b"left]:=->"
ABOUT = b"Dalk v1.0 - Bulletin Board System listing door for BBSes"


def door_sys():
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = "Stdio Caller", "10", "60", "GR"
    return "\r\n".join(lines) + "\r\n"


def environment():
    env = {k: v for k, v in os.environ.items() if not k.startswith("DALK_")}
    env.update({"DALK_LINE": "stdio", "TERM": "dumb", "LANG": "C.UTF-8"})
    return env


class StdioCaller:
    """The caller's end of the door's standard input and output, with a pyte screen."""

    def __init__(self, fd):
        self.fd = fd
        os.set_blocking(fd, False)
        self.screen = harness.Screen(answer_probe=True, reply=self.send)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        os.write(self.fd, data)

    def wait(self, wanted, mark=0, proc=None, timeout=10.0):
        deadline = time.monotonic() + timeout
        while bytes(self.screen.raw).find(wanted, mark) < 0:
            if time.monotonic() > deadline:
                raise AssertionError("%r not sent; the caller sees:\n%s" %
                                     (wanted, self.screen.text()))
            self.pump()
        return bytes(self.screen.raw).find(wanted, mark) + len(wanted)

    def pump(self):
        import select
        ready, _, _ = select.select([self.fd], [], [], 0.05)
        if ready:
            try:
                data = os.read(self.fd, 65536)
            except (BlockingIOError, OSError):
                return
            if data:
                self.screen.feed(data)


def run_menu(door_end, caller_fd, work):
    proc = subprocess.Popen([harness.BINARY, "DALK.CFG"], cwd=work, env=environment(),
                            stdin=door_end, stdout=door_end, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    caller = StdioCaller(caller_fd)
    try:
        caller.wait(PROMPT)
        assert b"\x1b[0;" in bytes(caller.screen.raw), "no colour after an answered probe"
        mark = len(caller.screen.raw)
        caller.send("v")
        caller.wait(ABOUT, mark)
        caller.send("\r")
        caller.wait(PROMPT, mark + len(ABOUT))
        mark = len(caller.screen.raw)
        caller.send("q")
        caller.wait(b"Returning to BBS...", mark)
        assert proc.wait(10) == 0
    finally:
        if proc.poll() is None:
            proc.kill()


def test_caller_on_a_socket_as_standard_input_and_output():
    work = harness.make_workdir(extra={"DOOR.SYS": door_sys()})
    ours, theirs = socket.socketpair()
    try:
        run_menu(theirs.fileno(), ours.fileno(), work)
    finally:
        ours.close()
        theirs.close()


def test_caller_on_a_pty_gets_its_settings_back():
    work = harness.make_workdir(extra={"DOOR.SYS": door_sys()})
    master, slave = pty.openpty()
    before = termios.tcgetattr(slave)
    assert before[3] & termios.ICANON
    try:
        run_menu(slave, master, work)
        after = termios.tcgetattr(slave)
        assert after == before, (before, after)
    finally:
        os.close(master)
        os.close(slave)


if __name__ == "__main__":
    harness.run_cases([
        test_caller_on_a_socket_as_standard_input_and_output,
        test_caller_on_a_pty_gets_its_settings_back,
    ])
