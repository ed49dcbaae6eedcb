"""Drives the built dalk for end-to-end tests.

The door runs with a pseudo-terminal as the sysop's console; its screen is read back
through pyte, a terminal emulator this project did not write. A caller can be attached
on a socket pair (handed over as descriptor 3, DALK_LINE=fd:3) or on a second pty; the
caller's screen is a second pyte screen that can answer the ANSI probe like a real
terminal.
"""

import atexit
import errno
import fcntl
import os
import pty
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import time
import tty

import pyte

BINARY = os.environ.get("DALK_BINARY", os.path.join(os.getcwd(), "build", "dalk"))
SOURCE = os.environ.get("DALK_SOURCE_DIR", os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.abspath(__file__)))))
SHARE = os.path.join(SOURCE, "share")

# Key sequences an xterm sends.
KEYS = {
    "F6": b"\x1b[17~", "F7": b"\x1b[18~", "F9": b"\x1b[20~", "F10": b"\x1b[21~",
    "HOME": b"\x1b[H", "ALT_D": b"\x1bd", "ENTER": b"\r", "ESC": b"\x1b",
    "DETACH": b"\x1d",
}


def make_workdir(config_lines=None, ruridoz=None, screens=True, extra=None):
    """A fresh directory with a door configuration DALK.CFG and the screen files."""
    work = tempfile.mkdtemp(prefix="dalk-e2e-")
    if not os.environ.get("DALK_KEEP_WORKDIRS"):
        atexit.register(shutil.rmtree, work, True)
    lines = config_lines or ["GAP", work + "/", "", "", "0"]
    with open(os.path.join(work, "DALK.CFG"), "w") as f:
        f.write("\r\n".join(lines) + "\r\n")
    if ruridoz is not None:
        with open(os.path.join(work, "RURIDOZ.CFG"), "w") as f:
            f.write(ruridoz)
    if screens:
        for name in ("DALK.ANS", "DALK.ASC", "DALKFTP.ANS", "DALKFTP.ASC"):
            src = os.path.join(SHARE, name)
            if os.path.exists(src):
                shutil.copy(src, work)
    for name, data in (extra or {}).items():
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(os.path.join(work, name), mode) as f:
            f.write(data)
    return work


class Cp437Stream:
    """Feeds a pyte screen bytes as a terminal of the PC character set reads them: one glyph
    a byte."""

    def __init__(self, screen):
        self.stream = pyte.Stream(screen)

    def feed(self, data):
        self.stream.feed(bytes(data).decode("cp437"))


class Screen:
    """A pyte screen fed from a byte stream; answers the cursor-position request when asked.
    The terminal decodes UTF-8, or with encoding="cp437" shows the PC character set."""

    def __init__(self, columns=80, rows=25, answer_probe=True, reply=None, encoding="utf-8"):
        self.screen = pyte.Screen(columns, rows)
        self.stream = Cp437Stream(self.screen) if encoding == "cp437" else \
            pyte.ByteStream(self.screen)
        self.raw = bytearray()
        self.answer_probe = answer_probe
        self.reply = reply
        if answer_probe and reply is not None:
            self.screen.write_process_input = lambda data: reply(data.encode("latin-1"))
        else:
            self.screen.write_process_input = lambda data: None

    def feed(self, data):
        self.raw += data
        self.stream.feed(data)

    def text(self):
        return "\n".join(self.screen.display)

    def row(self, y):
        """Row y counted from 1."""
        return self.screen.display[y - 1]

    def cell(self, x, y):
        return self.screen.buffer[y - 1][x - 1]


class Door:
    """One run of the built dalk with a pty as the sysop's console."""

    def __init__(self, args, cwd, env=None, caller=None, columns=80, rows=25,
                 answer_probe=True, console=True, caller_encoding="utf-8", line_socket=None,
                 prefix=None):
        self.cwd = cwd
        self.console = Screen(columns, rows, answer_probe=False)
        self.caller = None
        self.caller_sock = None
        self.caller_master = None
        self.exit_code = None
        full_env = dict(os.environ)
        full_env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        for k in list(full_env):
            if k.startswith("DALK_") and k not in ("DALK_BINARY", "DALK_SOURCE_DIR", "DALK_BUILD_DIR"):
                del full_env[k]
        full_env.update(env or {})
        pass_fds = ()
        door_end = None
        if line_socket is not None:
            # A connection the test made (a telnet client's): the door's descriptor 3.
            door_end = line_socket
            full_env.setdefault("DALK_LINE", "fd:3")
        elif caller == "socket":
            ours, door_end = socket.socketpair()
            self.caller_sock = ours
            ours.setblocking(False)
            full_env.setdefault("DALK_LINE", "fd:3")
            pass_fds = (3,)
        elif caller == "pty":
            m, s = pty.openpty()
            self.caller_master = m
            os.set_blocking(m, False)
            full_env.setdefault("DALK_LINE", os.ttyname(s))
            os.close(s)
        if caller is not None:
            self.caller = Screen(80, 25, answer_probe=answer_probe, reply=self.send_caller,
                                 encoding=caller_encoding)
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        os.set_blocking(self.master, False)

        def child_setup():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if door_end is not None:
                os.dup2(door_end.fileno(), 3)

        stdio = slave if console else subprocess.DEVNULL
        self.proc = subprocess.Popen(
            list(prefix or []) + [BINARY] + list(args), cwd=cwd, env=full_env, stdin=slave,
            stdout=stdio,
            stderr=slave, preexec_fn=child_setup,
            pass_fds=(door_end.fileno(), 3) if door_end else (),
            close_fds=True)
        os.close(slave)
        if door_end is not None:
            door_end.close()

    # ---- input and output ------------------------------------------------------------
    def pump(self, timeout=0.05):
        fds = [self.master]
        if self.caller_sock is not None:
            fds.append(self.caller_sock.fileno())
        if self.caller_master is not None:
            fds.append(self.caller_master)
        try:
            ready, _, _ = select.select(fds, [], [], timeout)
        except (OSError, ValueError):
            return
        for fd in ready:
            try:
                data = os.read(fd, 65536)
            except OSError as e:
                if e.errno in (errno.EIO, errno.EAGAIN, errno.EBADF):
                    continue
                raise
            if not data:
                continue
            if fd == self.master:
                self.console.feed(data)
            else:
                self.caller.feed(data)

    def send_console(self, data):
        if isinstance(data, str):
            data = KEYS.get(data, data.encode("latin-1"))
        os.write(self.master, data)

    def send_caller(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        if self.caller_sock is not None:
            try:
                self.caller_sock.sendall(data)
            except BlockingIOError:
                self.caller_sock.setblocking(True)
                self.caller_sock.sendall(data)
                self.caller_sock.setblocking(False)
        elif self.caller_master is not None:
            os.write(self.caller_master, data)

    def hang_up_caller(self):
        if self.caller_sock is not None:
            self.caller_sock.close()
            self.caller_sock = None
        if self.caller_master is not None:
            os.close(self.caller_master)
            self.caller_master = None

    # ---- waiting ---------------------------------------------------------------------
    def wait_for(self, text, where="console", timeout=10.0):
        """Waits until text shows on the console (or the caller's) screen."""
        screen = self.console if where == "console" else self.caller
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump()
            if text in screen.text():
                return True
            if self.proc.poll() is not None:
                self.pump(0.1)
                if text in screen.text():
                    return True
                break
        raise AssertionError("%r not seen on the %s screen; it shows:\n%s" %
                             (text, where, screen.text()))

    def wait_sent(self, data, where="console", after=0, timeout=10.0):
        """Waits until the door sent the bytes (after a point of the stream), whether or not
        they are still on the screen: a notice that the next screen covers at once."""
        screen = self.console if where == "console" else self.caller
        if isinstance(data, str):
            data = data.encode("latin-1")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump()
            found = bytes(screen.raw).find(data, after)
            if found >= 0:
                return found + len(data)
            if self.proc.poll() is not None:
                break
        raise AssertionError("%r not sent to the %s; its screen shows:\n%s" %
                             (data, where, screen.text()))

    def settle(self, seconds=0.3):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump()

    def wait_exit(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump()
            code = self.proc.poll()
            if code is not None:
                self.settle(0.2)
                self.exit_code = code
                return code
        self.proc.kill()
        raise AssertionError("dalk did not end; console shows:\n" + self.console.text())

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        for fd in (self.master, self.caller_master):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        if self.caller_sock is not None:
            self.caller_sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def relay(receiver, line, feed, cwd, timeout=60, raw_tty=False):
    """Runs a transfer program (lrzsz's receiver) as a caller's terminal program does: on a
    line of its own, with the terminal passing bytes between it and the door's line. Every
    byte from the door also goes to feed, so what the door sends right after the transfer
    is seen even when the receiver read it in with its last frames. raw_tty: the line is a
    pty master, put into raw mode for the transfer as the receiver would do itself.
    Returns the receiver's exit code and its standard error."""
    saved = None
    if raw_tty:
        saved = termios.tcgetattr(line)
        tty.setraw(line)
    ours, theirs = socket.socketpair()
    errors = tempfile.TemporaryFile()
    proc = subprocess.Popen(receiver, cwd=cwd, stdin=theirs.fileno(), stdout=theirs.fileno(),
                            stderr=errors)
    theirs.close()
    ours.setblocking(False)
    blocking = os.get_blocking(line)
    os.set_blocking(line, False)
    to_receiver, to_door = bytearray(), bytearray()
    receiver_open = True
    deadline = time.monotonic() + timeout
    try:
        while receiver_open or to_door:
            if time.monotonic() > deadline:
                proc.kill()
                raise AssertionError("the receiver %r did not finish" % (receiver,))
            readers = [line] + ([ours] if receiver_open else [])
            writers = ([ours] if to_receiver and receiver_open else []) + \
                ([line] if to_door else [])
            ready, writable, _ = select.select(readers, writers, [], 0.25)
            if line in ready:
                data = _read_some(line)
                if data:
                    feed(data)
                    to_receiver += data
            if ours in ready:
                data = _read_some(ours.fileno())
                if data == b"":
                    receiver_open = False
                elif data:
                    to_door += data
            if ours in writable:
                try:
                    del to_receiver[:ours.send(to_receiver)]
                except BlockingIOError:
                    pass
                except OSError:
                    receiver_open = False
            if line in writable:
                try:
                    del to_door[:os.write(line, to_door)]
                except BlockingIOError:
                    pass
        code = proc.wait(timeout=max(1.0, deadline - time.monotonic()))
    finally:
        ours.close()
        os.set_blocking(line, blocking)
        if saved is not None:
            termios.tcsetattr(line, termios.TCSANOW, saved)
    errors.seek(0)
    return code, errors.read()


def _read_some(fd):
    """What a non-blocking descriptor holds: bytes, b"" at its end, None when it has none."""
    try:
        return os.read(fd, 65536)
    except BlockingIOError:
        return None
    except OSError as e:
        if e.errno in (errno.EIO, errno.ECONNRESET):
            return b""
        raise


def local_logon(work, name="Test Sysop", env=None, **kw):
    """Starts a "/L" local logon and answers the name prompt."""
    door = Door(["DALK.CFG", "/L"], work, env=env, **kw)
    door.wait_for("Please enter your name:")
    door.send_console(name + "\r")
    return door


class Watcher:
    """`dalk --watch PATH` on a pty of its own, its terminal a pyte screen; user names
    another user to run it as (root can)."""

    def __init__(self, path, columns=80, rows=25, user=None, env=None, cwd=None):
        self.screen = Screen(columns, rows, answer_probe=False)
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        os.set_blocking(self.master, False)
        command = [BINARY, "--watch", path]
        if user is not None:
            command = ["setpriv", "--reuid=" + user, "--regid=" + user if user != "nobody"
                       else "--regid=nogroup", "--clear-groups"] + command

        def child_setup():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(command, env=plain_env(env), stdin=slave, stdout=slave,
                                     stderr=slave, preexec_fn=child_setup, close_fds=True,
                                     cwd=cwd)
        os.close(slave)
        self.exit_code = None

    def pump(self, timeout=0.05):
        try:
            ready, _, _ = select.select([self.master], [], [], timeout)
        except (OSError, ValueError):
            return
        if ready:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if data:
                self.screen.feed(data)

    def send(self, data):
        if isinstance(data, str):
            data = KEYS.get(data, data.encode("latin-1"))
        os.write(self.master, data)

    def wait_for(self, text, timeout=10.0, others=()):
        """Waits until text shows; others (doors, watchers) are pumped meanwhile."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump()
            for o in others:
                o.pump(0)
            if text in self.screen.text():
                return True
            if self.proc.poll() is not None:
                self.pump(0.1)
                if text in self.screen.text():
                    return True
                break
        raise AssertionError("%r not seen on the watcher's screen; it shows:\n%s" %
                             (text, self.screen.text()))

    def wait_exit(self, timeout=10.0, others=()):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump()
            for o in others:
                o.pump(0)
            code = self.proc.poll()
            if code is not None:
                for _ in range(5):
                    self.pump(0.05)
                self.exit_code = code
                return code
        self.proc.kill()
        raise AssertionError("the watcher did not end; it shows:\n" + self.screen.text())

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(5)
        if self.master is not None:
            try:
                os.close(self.master)
            except OSError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class PtyProgram:
    """A program under a pty of its own whose terminal is a pyte screen, as a caller's
    client (telnet, socat) runs: start(argv) execs it in the child; text sent is encoded
    with encoding."""

    def __init__(self, start, encoding="utf-8"):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                start()
            finally:
                os._exit(127)
        os.set_blocking(self.fd, False)
        self.screen = Screen(reply=self.send)
        self.encoding = encoding
        self.closed = False

    def send(self, data):
        os.write(self.fd, data if isinstance(data, bytes) else data.encode(self.encoding))

    def pump(self, timeout=0.05):
        if self.closed:
            return
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if ready:
            try:
                data = os.read(self.fd, 65536)
            except (BlockingIOError, OSError):
                data = b""
            if data:
                self.screen.feed(data)
            else:
                self.closed = True

    def wait_for(self, text, mark=0, timeout=20.0):
        """Waits until text arrives after byte mark of what the program's terminal got."""
        deadline = time.monotonic() + timeout
        while text not in bytes(self.screen.raw[mark:]).decode("utf-8", "replace"):
            if self.closed or time.monotonic() > deadline:
                raise AssertionError("%r not seen; the client's screen shows:\n%s" %
                                     (text, self.screen.text()))
            self.pump()

    def key(self, keys, expect):
        mark = len(self.screen.raw)
        self.send(keys)
        self.wait_for(expect, mark)


def plain_env(env=None):
    """The environment of a door run: no DALK_ setting of the test runner's own."""
    full = {k: v for k, v in os.environ.items()
            if not k.startswith("DALK_") or k in ("DALK_BINARY", "DALK_SOURCE_DIR", "DALK_BUILD_DIR")}
    full.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
    full.update(env or {})
    return full


def run_check(work, args=("DALK.CFG",), env=None):
    """The output of dalk --check in the node directory."""
    run = subprocess.run([BINARY, "--check"] + list(args), cwd=work, env=plain_env(env),
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    return run.stdout + run.stderr


def run_cases(cases):
    """Runs test functions and prints a closing line the test runner reads."""
    import traceback
    passed = failed = 0
    for fn in cases:
        try:
            fn()
            passed += 1
            print("ok", fn.__name__)
        except Exception:
            failed += 1
            print("FAIL", fn.__name__)
            traceback.print_exc()
    print("%d passed, %d failed" % (passed, failed))
    raise SystemExit(1 if failed else 0)
