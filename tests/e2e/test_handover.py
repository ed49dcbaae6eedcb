"""The ways a Linux BBS package hands its caller to the built dalk.

The caller is a socket whose far end the door gets as its standard input and output, as
descriptor 3 (named by DALK_LINE or by DOOR32.SYS), or by connecting back to a port the
test listens on; once the stream carries telnet commands. The caller's terminal is a pyte
screen; a telnet caller strips and answers the commands the way a telnet client does, and
receives the list by Zmodem with lrzsz's rz while the door's telnet layer stands aside.
"""

import errno
import fcntl
import os
import pty
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = b"left]:=->"
ABOUT = b"Dalk v1.0 - Bulletin Board System listing door for BBSes"
BYE = b"Returning to BBS..."
START = b"Start your download now or press Ctrl-X several times to abort!"
ADD_LABELS = ["Name of BBS", "Location", "Maximum baudrate", "Modem equipment", "Phone number",
              "Other info", "Fidonet address"]
IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, TTYPE, NAWS = 1, 3, 24, 31


def door_sys(port="COM1:", speed="38400", name="Handed Caller", level=10):
    lines = [""] * 52
    lines[0], lines[1], lines[3] = port, speed, "1"
    lines[9], lines[14], lines[18], lines[19] = name, str(level), "60", "GR"
    return "\r\n".join(lines) + "\r\n"


def door32_sys(comm_type, handle, name="Dora Handed", level=10):
    return "".join(line + "\n" for line in [
        str(comm_type), str(handle), "38400", "Some BBS", "7", name, "DH", str(level), "60",
        "1", "1"])


def workdir(drop_files, kind="GAP", ruridoz=None, transfer=False):
    """A door directory with DALK.CFG of the kind and the drop files beside it."""
    work = harness.make_workdir(ruridoz=ruridoz, extra=drop_files)
    with open(os.path.join(work, "DALK.CFG"), "w") as f:
        f.write("\r\n".join([kind, work + "/", "", "", "0"]) + "\r\n")
    if transfer:
        shutil.copy(os.path.join(harness.SHARE, "DSZ.COM"), work)
        os.chmod(os.path.join(work, "DSZ.COM"), 0o755)
    return work


def environment(extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("DALK_")}
    env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
    env.update(extra)
    return env


class Caller:
    """The caller's end of the line: a pyte screen fed with what the door sends; in telnet
    mode the commands are taken out of the stream and answered as a client would."""

    def __init__(self, sock, telnet=False):
        self.sock = sock
        sock.setblocking(False)
        self.telnet = telnet
        # A terminal of the PC character set: the byte 0xFF is a glyph it can type.
        self.screen = harness.Screen(answer_probe=True, reply=self.send, encoding="cp437")
        self.commands = []  # (verb, option) the door sent, in order
        self.wire = bytearray()  # every byte as it came over the socket
        self.eof = False
        self._phase = "data"
        self._verb = 0

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        self.sock.setblocking(True)
        self.sock.settimeout(10)
        try:
            self.sock.sendall(data)
        finally:
            self.sock.setblocking(False)

    def take(self, data):
        self.wire += data
        if not self.telnet:
            self.screen.feed(data)
            return
        clean = bytearray()
        for b in data:
            if self._phase == "data":
                if b == IAC:
                    self._phase = "iac"
                else:
                    clean.append(b)
            elif self._phase == "iac":
                if b == IAC:
                    clean.append(IAC)
                    self._phase = "data"
                elif b in (WILL, WONT, DO, DONT):
                    self._verb, self._phase = b, "option"
                elif b == SB:
                    self._phase = "sub"
                else:
                    self._phase = "data"
            elif self._phase == "option":
                self._phase = "data"
                self.commands.append((self._verb, b))
                self.answer(self._verb, b)
            elif self._phase == "sub":
                self._phase = "subiac" if b == IAC else "sub"
            else:
                self._phase = "data" if b == SE else "sub"
        self.screen.feed(bytes(clean))

    def answer(self, verb, option):
        if verb == WILL:
            self.send(bytes([IAC, DO if option in (ECHO, SGA) else DONT, option]))
        elif verb == DO:
            self.send(bytes([IAC, WONT, option]))

    @property
    def raw(self):
        return bytes(self.screen.raw)


class Session:
    """One run of dalk with the caller handed over in one of the ways a BBS does it.

    where: "stdio" (the caller's socket is the door's standard input and output and no
    sysop terminal is attached), "fd3" (descriptor 3, the BBS keeping its own copy open),
    "tcp" (the door connects to a port the test listens on; listen is the address)."""

    def __init__(self, work, where, env=None, telnet=False, listen=None):
        self.proc = None
        self.master = None
        self.console = harness.Screen(answer_probe=False)
        self.bbs_copy = None
        self.caller = None
        env = dict(env or {})
        listener = None
        door_end = None
        ours = None
        if where == "tcp":
            listener = socket.socket(listen[0])
            listener.bind((listen[1], 0))
            listener.listen(1)
            host = listen[1] if listen[0] == socket.AF_INET else "[%s]" % listen[1]
            env.setdefault("DALK_LINE", "tcp:%s:%d" % (host, listener.getsockname()[1]))
        else:
            ours, door_end = socket.socketpair()
        try:
            if where == "stdio":
                self.proc = subprocess.Popen(
                    [harness.BINARY, "DALK.CFG"], cwd=work, env=environment(env),
                    stdin=door_end, stdout=door_end, stderr=subprocess.DEVNULL,
                    start_new_session=True)
            else:
                self._start_with_console(work, env, door_end)
            if where == "fd3":
                self.bbs_copy = door_end
                door_end = None
            if listener is not None:
                ours = self._accept(listener)
            self.caller = Caller(ours, telnet=telnet)
        except BaseException:
            self.close()
            raise
        finally:
            if door_end is not None:
                door_end.close()
            if listener is not None:
                listener.close()

    def _start_with_console(self, work, env, door_end):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.set_blocking(self.master, False)

        def child_setup():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if door_end is not None:
                os.dup2(door_end.fileno(), 3)

        try:
            self.proc = subprocess.Popen(
                [harness.BINARY, "DALK.CFG"], cwd=work, env=environment(env), stdin=slave,
                stdout=slave, stderr=slave, preexec_fn=child_setup,
                pass_fds=(door_end.fileno(), 3) if door_end is not None else (), close_fds=True)
        finally:
            os.close(slave)

    def _accept(self, listener):
        deadline = time.monotonic() + 10
        listener.settimeout(0.2)
        while True:
            try:
                conn, _ = listener.accept()
                return conn
            except socket.timeout:
                self.drain_console()
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    raise AssertionError("the door did not connect back (exit %r):\n%s" %
                                         (self.proc.poll(), self.console.text()))

    def drain_console(self):
        """Reads away the sysop's terminal so that the door never blocks writing to it."""
        while self.master is not None:
            try:
                data = os.read(self.master, 65536)
                if not data:
                    return
                self.console.feed(data)
            except OSError as e:
                if e.errno in (errno.EAGAIN, errno.EIO):
                    return
                raise

    def pump(self, timeout=0.05):
        fds = [] if self.caller.eof else [self.caller.sock.fileno()]
        if self.master is not None:
            fds.append(self.master)
        if not fds:
            time.sleep(timeout)
            return
        ready, _, _ = select.select(fds, [], [], timeout)
        if self.master in ready:
            self.drain_console()
        if self.caller.sock.fileno() in ready:
            try:
                data = self.caller.sock.recv(65536)
            except (BlockingIOError, ConnectionResetError):
                return
            if data:
                self.caller.take(data)
            else:
                self.caller.eof = True

    def wait(self, wanted, mark=0, timeout=10.0):
        """Waits until the caller was sent these bytes at or after mark; returns the byte
        after them."""
        deadline = time.monotonic() + timeout
        while self.caller.raw.find(wanted, mark) < 0:
            ended = self.proc.poll() is not None or self.caller.eof
            if ended:
                self.pump(0.1)
            if self.caller.raw.find(wanted, mark) >= 0:
                break
            if ended or time.monotonic() > deadline:
                raise AssertionError("%r not sent (exit %r); the caller was sent ...%r and "
                                     "sees:\n%s\nthe console shows:\n%s" % (
                                         wanted, self.proc.poll(), self.caller.raw[-120:],
                                         self.caller.screen.text(),
                                         self.console.text()))
            self.pump()
        return self.caller.raw.find(wanted, mark) + len(wanted)

    def key(self, keys, expect, timeout=10.0):
        """Sends keys and waits for what they bring; returns the byte after it."""
        mark = len(self.caller.raw)
        self.caller.send(keys)
        return self.wait(expect, mark, timeout)

    def wait_exit(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None:
            if time.monotonic() > deadline:
                self.proc.kill()
                raise AssertionError("dalk did not end; the caller sees:\n" +
                                     self.caller.screen.text())
            self.pump()
        end = time.monotonic() + 0.3  # what the door wrote just before it ended
        while time.monotonic() < end and not self.caller.eof:
            self.pump()
        return self.proc.returncode

    def caller_hung_up(self, timeout=2.0):
        """True when the caller's socket reads end-of-file within the timeout."""
        deadline = time.monotonic() + timeout
        while not self.caller.eof and time.monotonic() < deadline:
            self.pump()
        return self.caller.eof

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(5)
        for s in (self.caller.sock if self.caller else None, self.bbs_copy):
            if s is not None:
                s.close()
        if self.master is not None:
            os.close(self.master)
            self.master = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def about_and_leave(s, leave="Q"):
    """The menu reached the caller, the caller's "4" brings the about screen and Enter the
    menu again, then the leaving key ends the door with exit code 0: Q after the closing
    text, G after hanging up, so that the closing text no longer reaches the caller."""
    s.wait(PROMPT)
    s.key("4", ABOUT)
    mark = s.key("\r", PROMPT)
    s.caller.send(leave)
    assert s.wait_exit() == 0
    assert (s.caller.raw.find(BYE, mark) >= 0) == (leave == "Q"), s.caller.raw[mark:]


def dorinfo(port, speed):
    return "".join(line + "\r\n" for line in [
        "BBS", "SYS", "OP", port, speed + " BAUD,N,8,1", "0", "RENE", "RBBS", "Town", "1", "10",
        "60"])


# Ports and speeds as telnet BBS packages write them for a caller they pass on stdio.
LOCAL_LOOKING = [
    ("GAP", {"DOOR.SYS": door_sys("COM0:", "0")}),
    ("GAP", {"DOOR.SYS": door_sys("COM0:", "38400")}),
    ("GAP", {"DOOR.SYS": door_sys("COM1:", "0")}),
    ("RBBS", {"DORINFO1.DEF": dorinfo("COM0", "0")}),
]


def test_a_local_looking_drop_file_with_the_caller_on_standard_io_is_remote():
    for kind, files in LOCAL_LOOKING:
        case = (kind, files)
        work = workdir(files, kind=kind)
        with Session(work, "stdio", env={"DALK_LINE": "stdio"}) as s:
            s.wait(PROMPT)
            # The door probed the caller's terminal and drew the colour menu for it.
            assert s.caller.raw.startswith(b"\x1b[6n"), (case, s.caller.raw[:20])
            assert b"\x1b[0;" in s.caller.raw, case
            s.key("4", ABOUT)
            s.key("\r", PROMPT)
            s.key("Q", BYE)
            assert s.wait_exit() == 0, case


def test_the_door_connects_back_to_the_port_the_bbs_listens_on():
    families = [(socket.AF_INET, "127.0.0.1")]
    if socket.has_ipv6:
        try:
            with socket.socket(socket.AF_INET6) as probe:
                probe.bind(("::1", 0))
            families.append((socket.AF_INET6, "::1"))
        except OSError:
            print("no IPv6 loopback here: [::1] not tried")
    for family, address in families:
        work = workdir({"DOOR.SYS": door_sys()})
        with Session(work, "tcp", listen=(family, address)) as s:
            about_and_leave(s, "Q")
            assert s.caller_hung_up(), address


def test_a_port_nobody_listens_on_ends_the_door_with_code_zero():
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        port = taken.getsockname()[1]  # bound, not listening: the connection is refused
        work = workdir({"DOOR.SYS": door_sys()})
        with harness.Door(["DALK.CFG"], work, env={"DALK_LINE": "tcp:127.0.0.1:%d" % port}) as d:
            assert d.wait_exit() == 0, d.console.text()
            assert "Unable to open the caller's line: tcp:127.0.0.1:%d" % port in \
                d.console.text(), d.console.text()


def test_door32_names_the_callers_descriptor():
    """DOOR32.SYS's comm type 2 and handle 3, no DALK_LINE: the caller on descriptor 3 gets
    the menu. Q gives the socket back to the BBS still connected; G hangs it up although the
    BBS holds a copy of it."""
    for leave, hung_up in (("Q", False), ("G", True)):
        work = workdir({"DOOR32.SYS": door32_sys(2, 3)}, kind="DOOR32")
        with Session(work, "fd3") as s:
            about_and_leave(s, leave)
            assert s.caller_hung_up(0.5) == hung_up, leave
            if not hung_up:
                # The BBS has its caller back on the same connection.
                s.bbs_copy.sendall(b"back at the BBS")
                deadline = time.monotonic() + 2
                while b"back at the BBS" not in s.caller.raw and time.monotonic() < deadline:
                    s.pump()
                assert b"back at the BBS" in s.caller.raw


def telnet_answered(s, mark):
    """The door's replies to a client's offers: refusals of the options it does not do."""
    deadline = time.monotonic() + 5
    while not {(DONT, TTYPE), (WONT, NAWS)} <= set(s.caller.commands[mark:]):
        if time.monotonic() > deadline:
            raise AssertionError("no refusals; the door sent %r" % s.caller.commands)
        s.pump()


def telnet_receive(sock, receiver, into, feed, timeout=60):
    """Runs an lrzsz receiver behind the caller's side of telnet in binary mode: 0xFF is
    doubled towards the door, and IAC IAC undone and commands dropped from it. Every byte
    from the door also goes to feed, as a terminal program shows it, so the door's screen
    right after the transfer is seen even when the receiver read it with its last frames."""
    rx = subprocess.Popen(receiver, cwd=into, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, bufsize=0)
    os.set_blocking(rx.stdout.fileno(), False)
    phase = 0  # 0 data, 1 after IAC, 2 an option byte to skip, 3 inside SB, 4 IAC inside SB
    deadline = time.monotonic() + timeout
    while rx.poll() is None:
        assert time.monotonic() < deadline, "the receiver did not end"
        ready, _, _ = select.select([sock, rx.stdout], [], [], 0.05)
        if sock in ready:
            try:
                data = sock.recv(65536)
            except BlockingIOError:
                data = b""
            if data:
                feed(data)
            out = bytearray()
            for b in data:
                if phase == 0:
                    if b == IAC:
                        phase = 1
                    else:
                        out.append(b)
                elif phase == 1:
                    phase = 0
                    if b == IAC:
                        out.append(b)
                    elif b >= 251:
                        phase = 2
                    elif b == 250:
                        phase = 3
                elif phase == 2:
                    phase = 0
                elif phase == 3:
                    phase = 4 if b == IAC else 3
                else:
                    phase = 0 if b == 240 else 3
            if out:
                try:
                    rx.stdin.write(bytes(out))
                except BrokenPipeError:
                    pass
        if rx.stdout in ready:
            try:
                data = os.read(rx.stdout.fileno(), 65536)
            except BlockingIOError:
                data = b""
            if data:
                sock.setblocking(True)
                sock.sendall(data.replace(bytes([IAC]), bytes([IAC, IAC])))
                sock.setblocking(False)
    # The receiver's last answer may still be in its pipe when it has ended; the door's
    # sender waits for it.
    os.set_blocking(rx.stdout.fileno(), True)
    rest = rx.stdout.read()
    if rest:
        sock.setblocking(True)
        sock.sendall(rest.replace(bytes([IAC]), bytes([IAC, IAC])))
        sock.setblocking(False)
    return subprocess.CompletedProcess(receiver, rx.returncode, None, rx.stderr.read())


def test_a_telnet_caller_adds_a_board_and_downloads_the_list_by_zmodem():
    if shutil.which("rz") is None:
        raise AssertionError("lrzsz's rz is not installed")
    work = workdir({"DOOR.SYS": door_sys(name="Tel Net")}, ruridoz="LEVEL=10\r\n",
                   transfer=True)
    with Session(work, "fd3", env={"DALK_LINE": "fd:3,telnet"}, telnet=True) as s:
        s.wait(PROMPT)
        assert s.caller.commands[:2] == [(WILL, ECHO), (WILL, SGA)], s.caller.commands
        # A client's own offers, one of them split across two sends.
        offered = len(s.caller.commands)
        s.caller.send(bytes([IAC, WILL, TTYPE, IAC]))
        s.pump(0.1)
        s.caller.send(bytes([DO, NAWS]))
        telnet_answered(s, offered)

        # Enter as CR NUL, and a 0xFF typed into the board's name as IAC IAC.
        name = b"Caf" + bytes([IAC, IAC]) + b" Board"
        at = s.key("a", b"ID nr. 1")
        for label, value in zip(ADD_LABELS, [name, b"Here", b"33600", b"ZyXEL", b"555-1234",
                                            b"Files", b"2:280/1"]):
            at = s.wait(label.encode(), at)
            s.caller.send(value + b"\r\x00")
        at = s.wait(b"Is this correct (Y/n):", at)
        # The door echoed the 0xFF doubled, so the caller saw it once.
        assert b"Caf\xff Board" in s.caller.raw, s.caller.raw[-200:]
        assert b"Caf\xff\xff" not in s.caller.raw
        s.caller.send(b"\r\x00")
        at = s.wait(PROMPT, at)

        at = s.key("3", b"Zmodem")
        s.wait(PROMPT, at)
        with open(os.path.join(work, "DALK.TXT"), "rb") as f:
            written = f.read()
        assert b"Caf\xff Board" in written, written
        at = s.key("Z", START)

        # The door relays the transfer through its telnet layer: the caller agrees binary
        # both ways, and his side of telnet (IAC IAC is 0xFF, commands are no data) sits
        # between the socket and rz.
        into = tempfile.mkdtemp(prefix="dalk-caller-")
        try:
            s.caller.send(bytes([IAC, DO, 0, IAC, WILL, 0]))
            # What the door sends meanwhile is shown, not answered: the caller's telnet
            # answers would take binary mode back.
            def show(data):
                s.caller.wire += data
                s.caller.screen.feed(data)

            done = telnet_receive(s.caller.sock, ["rz", "-u", "-y"], into, show)
            assert done.returncode == 0, done.stderr[-400:]
            assert os.listdir(into) == ["DALK.TXT"], os.listdir(into)
            with open(os.path.join(into, "DALK.TXT"), "rb") as f:
                assert f.read() == written
        finally:
            shutil.rmtree(into, True)

        # Telnet again after the transfer: the screen comes back and the keys still act.
        s.wait(PROMPT, at)
        offered = len(s.caller.commands)
        s.caller.send(bytes([IAC, DO, ECHO]))  # already offered: no answer, no key
        s.key("-", PROMPT)  # back at the menu, without the start message
        s.key("4", ABOUT)
        s.key("\r\x00", PROMPT)
        s.key("Q", BYE)
        assert s.wait_exit() == 0
        assert s.caller.commands[offered:] == [], s.caller.commands[offered:]


if __name__ == "__main__":
    harness.run_cases([
        test_a_local_looking_drop_file_with_the_caller_on_standard_io_is_remote,
        test_the_door_connects_back_to_the_port_the_bbs_listens_on,
        test_a_port_nobody_listens_on_ends_the_door_with_code_zero,
        test_door32_names_the_callers_descriptor,
        test_a_telnet_caller_adds_a_board_and_downloads_the_list_by_zmodem,
    ])
