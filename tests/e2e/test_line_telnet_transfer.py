"""Transfers over a line that speaks telnet, against telnet software this project did not
write: Debian's telnet client in 8-bit mode (telnet -8 -E) connects to a port of the
test's, the accepted connection becomes the door's line (DALK_LINE=fd:3,telnet), and the
client's standard input and output are joined to lrzsz's receiver once the transfer
starts. DALK.TXT holds 0xFF (and telnet's SB and SE bytes) inside its fields and CR LF
at its line ends; Xmodem, Ymodem and Zmodem must deliver it byte for byte.

Then the faults: the caller hangs up during a relayed transfer, the transfer program dies
or is missing, and SIGHUP comes while the transfer program has the line. Each ends the
door (exit code 0) or leads back to the screen, and the table is as it was.
"""

import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_download as dl  # noqa: E402

TELNET = "/usr/bin/telnet"
MARKED = b"\xff\xff\xfa\xff\xf0\xff"  # IAC IAC SB IAC SE IAC as field bytes


def prepare(boards=40):
    """A node whose boards carry 0xFF, SB and SE in their LOCATION field."""
    work, boards = dl.prepare(boards)
    path = os.path.join(work, "DALK.DBF")
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        header = int.from_bytes(data[8:10], "little")
        size = int.from_bytes(data[10:12], "little")
        location = 1 + 35
        for r in range(boards):
            at = header + r * size + location
            data[at:at + len(MARKED)] = MARKED
        f.seek(0)
        f.write(data)
    return work, boards


class TelnetCaller:
    """Debian's telnet client on a loopback connection whose other end is the door's line."""

    def __init__(self, work, env=None,
                 client=lambda port: [TELNET, "-8", "-E", "127.0.0.1", str(port)]):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        argv = client(port)
        if not os.access(argv[0], os.X_OK):
            raise AssertionError("%s is not installed" % argv[0])
        self.client = subprocess.Popen(argv,
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, bufsize=0)
        listener.settimeout(30)
        conn, _ = listener.accept()
        listener.close()
        full_env = {"DALK_LINE": "fd:3,telnet", "DALK_CHARSET": "cp437"}
        full_env.update(env or {})
        self.door = harness.Door(["DALK.CFG"], work, env=full_env, line_socket=conn)
        conn.close()
        os.set_blocking(self.client.stdout.fileno(), False)
        self.seen = bytearray()
        self.db = open(os.path.join(work, "DALK.DBF"), "rb").read()
        self.work = work

    def pump(self, timeout=0.05):
        self.door.pump(0)
        ready, _, _ = select.select([self.client.stdout], [], [], timeout)
        if ready:
            try:
                data = os.read(self.client.stdout.fileno(), 65536)
            except BlockingIOError:
                data = b""
            self.seen += data

    def wait(self, text, mark=0, timeout=30.0):
        deadline = time.monotonic() + timeout
        want = text.encode("latin-1")
        while time.monotonic() < deadline:
            self.pump()
            at = bytes(self.seen).find(want, mark)
            if at >= 0:
                return at + len(want)
            if self.client.poll() is not None and self.door.proc.poll() is not None:
                break
        raise AssertionError("%r not seen by the telnet caller; he got:\n%r" %
                             (text, bytes(self.seen[-600:])))

    def key(self, key, expect):
        mark = len(self.seen)
        self.client.stdin.write(key.encode("latin-1"))
        return self.wait(expect, mark)

    def receive(self, receiver, timeout=120):
        """Joins the client's standard input and output to an lrzsz receiver until it ends."""
        into = dl.scratch_dir("dalk-telnet-caller-")
        rx = subprocess.Popen(receiver, cwd=into, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, bufsize=0)
        os.set_blocking(rx.stdout.fileno(), False)
        out = self.client.stdout.fileno()
        # What the door sends from here on, the screen drawn after the transfer included
        # (it may come while the receiver is still ending).
        self.seen = bytearray()
        deadline = time.monotonic() + timeout
        while rx.poll() is None:
            assert time.monotonic() < deadline, "the receiver did not end"
            self.door.pump(0)
            ready, _, _ = select.select([out, rx.stdout], [], [], 0.05)
            if out in ready:
                try:
                    data = os.read(out, 65536)
                except BlockingIOError:
                    data = b""
                if data:
                    self.seen += data
                    try:
                        rx.stdin.write(data)
                    except BrokenPipeError:
                        pass
            if rx.stdout in ready:
                try:
                    data = os.read(rx.stdout.fileno(), 65536)
                except BlockingIOError:
                    data = b""
                if data:
                    self.client.stdin.write(data)
        # The receiver's last answer (the ACK of an Xmodem EOT) may still be in its pipe when
        # it has ended: the sender waits for it, so it is passed on too.
        os.set_blocking(rx.stdout.fileno(), True)
        rest = rx.stdout.read()
        if rest:
            self.client.stdin.write(rest)
        err = rx.stderr.read()
        assert rx.returncode == 0, (receiver, rx.returncode, err[-400:])
        return into

    def table_untouched(self):
        with open(os.path.join(self.work, "DALK.DBF"), "rb") as f:
            assert f.read() == self.db

    def close(self):
        self.door.close()
        if self.client.poll() is None:
            self.client.kill()
        self.client.wait(10)


def open_screen(caller, key="w"):
    caller.wait(dl.PROMPT)
    caller.key(key, "Zmodem")
    caller.wait(dl.PROMPT, caller.wait("Zmodem"))


def test_every_protocol_delivers_the_file_byte_for_byte_through_telnet():
    work, boards = prepare()
    caller = TelnetCaller(work)
    try:
        open_screen(caller)
        written = dl.read(os.path.join(work, "DALK.TXT"))
        assert written.count(b"\xff") == MARKED.count(b"\xff") * boards, "the export keeps 0xFF"
        assert b"\r\n" in written
        for key, receiver, name in (("z", ["rz", "-u", "-y"], "DALK.TXT"),
                                    ("y", ["rb", "-u", "-y"], "DALK.TXT"),
                                    ("x", ["rx", "-c", "list.txt"], "list.txt")):
            caller.key(key, dl.START)
            got = caller.receive(receiver)
            data = dl.read(os.path.join(got, name))
            if key == "x":
                assert data[:len(written)] == written, key
                assert len(data) % 128 == 0 and set(data[len(written):]) <= {0x1A}
            else:
                assert data == written, (key, len(data), len(written))
            caller.wait(dl.PROMPT)
        caller.key("-", dl.PROMPT)
        caller.client.stdin.write(b"q")
        assert caller.door.wait_exit(20) == 0
        caller.table_untouched()
    finally:
        caller.close()


def test_the_caller_hanging_up_during_a_relayed_transfer_ends_the_door():
    work, _ = prepare()
    caller = TelnetCaller(work)
    try:
        open_screen(caller)
        caller.key("z", dl.START)
        caller.wait("B0")  # sz's first header: the transfer program has the line
        caller.client.kill()
        assert caller.door.wait_exit(15) == 0
        caller.table_untouched()
    finally:
        caller.close()


def test_sighup_while_the_transfer_program_has_the_line_ends_it_and_the_door():
    for relayed in (True, False):
        work, _ = prepare(boards=2)
        with open(os.path.join(work, "DSZ.COM"), "w") as f:
            f.write("#!/bin/sh\necho waiting-for-the-caller\nexec sleep 120\n")
        caller = TelnetCaller(work, env=None if relayed else {"DALK_LINE": "fd:3"})
        try:
            open_screen(caller)
            caller.key("z", "waiting-for-the-caller")
            caller.door.proc.send_signal(signal.SIGHUP)
            assert caller.door.wait_exit(15) == 0, relayed
            caller.table_untouched()
        finally:
            caller.close()


def test_a_missing_or_dying_transfer_program_leads_back_to_the_screen():
    for what in ("missing", "dying"):
        work, _ = prepare(boards=2)
        program = os.path.join(work, "DSZ.COM")
        if what == "missing":
            os.remove(program)
        else:
            with open(program, "w") as f:
                f.write("#!/bin/sh\nkill -KILL $$\n")
        caller = TelnetCaller(work)
        try:
            open_screen(caller)
            mark = caller.key("z", dl.START)
            caller.wait(dl.PROMPT, mark)
            caller.key("-", dl.PROMPT)
            caller.client.stdin.write(b"q")
            assert caller.door.wait_exit(20) == 0, what
            caller.table_untouched()
        finally:
            caller.close()


if __name__ == "__main__":
    harness.run_cases([
        test_every_protocol_delivers_the_file_byte_for_byte_through_telnet,
        test_the_caller_hanging_up_during_a_relayed_transfer_ends_the_door,
        test_sighup_while_the_transfer_program_has_the_line_ends_it_and_the_door,
        test_a_missing_or_dying_transfer_program_leads_back_to_the_screen,
    ])
