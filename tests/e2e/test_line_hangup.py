"""The menu's log-off (G) on lines without modem lines, under launchers this project did
not write: socat running the door on a pty (DALK_LINE=stdio), a plain socket, and Debian's
inetutils-telnetd with Debian's telnet client as the caller. The line must close at once
and no modem command (+++, ATH0) may reach the caller. Then the launcher closes the pty
while the door waits: the door ends with exit code 0 and the table is as it was.
"""

import os
import select
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_download as dl  # noqa: E402

SOCAT = "/usr/bin/socat"
CLOSE_CEILING = 8.0  # the old hang-up took 23 s on a pty; the event is waited for


def launcher_script(work):
    """The door as a launcher starts it, its exit code left in rc."""
    script = os.path.join(work, "door.sh")
    with open(script, "w") as f:
        # The shell outlives the hang-up to note the door's exit code.
        f.write("#!/bin/sh\ntrap '' HUP\ncd '%s' || exit 1\nDALK_LINE=stdio DALK_CHARSET=cp437 '%s' DALK.CFG\n"
                "echo $? > rc\n" % (work, harness.BINARY))
    os.chmod(script, 0o755)
    return script


def read_until(sock, text, seen, timeout=30.0):
    deadline = time.monotonic() + timeout
    while text not in seen:
        assert time.monotonic() < deadline, "%r not seen; got %r" % (text, bytes(seen[-300:]))
        ready, _, _ = select.select([sock], [], [], 0.1)
        if ready:
            data = sock.recv(65536)
            assert data, "the line closed early; got %r" % bytes(seen[-300:])
            seen += data


def until_closed(sock, seen):
    """Reads until the far end closes the connection; the seconds it took."""
    start = time.monotonic()
    while True:
        assert time.monotonic() - start < CLOSE_CEILING, "the line stayed open"
        ready, _, _ = select.select([sock], [], [], 0.1)
        if ready:
            try:
                data = sock.recv(65536)
            except ConnectionResetError:
                data = b""
            if not data:
                return time.monotonic() - start
            seen += data


def rc_of(work, timeout=15.0):
    path = os.path.join(work, "rc")
    deadline = time.monotonic() + timeout
    while not os.path.exists(path) or not open(path).read().strip():
        assert time.monotonic() < deadline, "the door did not end"
        time.sleep(0.05)
    return int(open(path).read())


class SocatPty:
    """socat with the caller's connection on one side and the door on a pty on the other."""

    def __init__(self, work):
        if not os.access(SOCAT, os.X_OK):
            raise AssertionError("%s is not installed (socat)" % SOCAT)
        self.caller, theirs = socket.socketpair()
        script = launcher_script(work)
        self.proc = subprocess.Popen(
            [SOCAT, "FD:3", "EXEC:%s,pty,raw,echo=0,setsid,ctty" % script],
            pass_fds=(3,), preexec_fn=lambda: os.dup2(theirs.fileno(), 3),
            stderr=subprocess.DEVNULL, start_new_session=True)
        theirs.close()
        self.seen = bytearray()

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc.wait(10)
        self.caller.close()


def test_g_on_a_pty_under_socat_closes_at_once_without_a_modem_command():
    work, _ = dl.prepare(boards=3)
    s = SocatPty(work)
    try:
        read_until(s.caller, dl.PROMPT.encode(), s.seen)
        mark = len(s.seen)
        s.caller.sendall(b"G")
        until_closed(s.caller, s.seen)
        after = bytes(s.seen[mark:])
        assert b"+++" not in after and b"ATH0" not in after, after
        assert rc_of(work) == 0
    finally:
        s.close()


def test_g_on_a_socket_closes_at_once_without_a_modem_command():
    work, _ = dl.prepare(boards=3)
    with harness.Door(["DALK.CFG"], work, caller="socket",
                      env={"DALK_CHARSET": "cp437"}) as door:
        door.wait_for(dl.PROMPT, where="caller")
        sock = door.caller_sock
        door.caller_sock = None
        sock.setblocking(True)
        seen = bytearray()
        sock.sendall(b"G")
        until_closed(sock, seen)
        sock.close()
        assert b"+++" not in seen and b"ATH0" not in seen, bytes(seen)
        assert door.wait_exit() == 0


def test_g_under_telnetd_ends_the_connection_without_a_modem_command():
    import test_line_telnetd as td
    work = harness.make_workdir(extra={"DOOR.SYS": td.door_sys()})
    s = td.TelnetSession(work)
    try:
        s.wait_for(dl.PROMPT)
        mark = len(s.screen.raw)
        s.send("g")
        start = time.monotonic()
        while s.server.poll() is None:
            assert time.monotonic() - start < CLOSE_CEILING, "telnetd did not end with the door"
            s.pump()
        s.pump(0.2)
        after = bytes(s.screen.raw[mark:])
        assert b"+++" not in after and b"ATH0" not in after, after
    finally:
        s.close()


def test_the_launcher_closing_the_pty_while_the_door_waits_ends_the_door():
    work, _ = dl.prepare(boards=3)
    table = open(os.path.join(work, "DALK.DBF"), "rb").read()
    s = SocatPty(work)
    try:
        read_until(s.caller, dl.PROMPT.encode(), s.seen)
        s.proc.kill()  # socat goes: the pty's master side closes under the door
        assert rc_of(work) == 0
        assert open(os.path.join(work, "DALK.DBF"), "rb").read() == table
    finally:
        s.close()


if __name__ == "__main__":
    harness.run_cases([
        test_g_on_a_pty_under_socat_closes_at_once_without_a_modem_command,
        test_g_on_a_socket_closes_at_once_without_a_modem_command,
        test_g_under_telnetd_ends_the_connection_without_a_modem_command,
        test_the_launcher_closing_the_pty_while_the_door_waits_ends_the_door,
    ])
