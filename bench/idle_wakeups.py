"""Wake-ups of a door idle at its menu, for each kind of caller's line and sysop's console,
against `sleep` in the same window; and how fast the idle door answers a key.

Lines: a socket pair (DALK_LINE=fd:3), a pty (DALK_LINE=/dev/pts/N), standard input and
output on a socket pair (DALK_LINE=stdio). Consoles: a sysop's terminal (a pty named by
DALK_CONSOLE) or none (headless), each with the console share listening (the default) or
off (DALK_CONSOLE_SOCKET=off). All doors and the `sleep` run side by side; each is counted
from /proc/PID/status (voluntary context switches: every time it blocked and was woken)
over --seconds and scaled to a minute.

Latency: the caller types a key at an idle prompt (find's "Start of the name:"); the figure
is the time until the first byte of its echo, read by a client that waits on the descriptor
itself (select) and looks at raw bytes, after 0.2 s of idling each time. Baseline: `cat` on the same kind of line (a blocking read and write loop), the
same key, the same client. Median of --tries.

Run: /usr/bin/python3 bench/idle_wakeups.py [--binary build-bench/dalk] [--seconds 60]
"""

import argparse
import os
import pty
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import termios
import time
import tty

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROMPT = b"left]:=->"
PAUSE = b"continue:"
PROBE = b"\x1b[6n"


def door_sys():
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = "Idle Caller", "10", "60", "GR"
    return "\r\n".join(lines) + "\r\n"


def workdir():
    work = tempfile.mkdtemp(prefix="dalk-idle-")
    with open(os.path.join(work, "DALK.CFG"), "w") as f:
        f.write("\r\n".join(["GAP", work + "/", "", "", "0"]) + "\r\n")
    with open(os.path.join(work, "DOOR.SYS"), "w") as f:
        f.write(door_sys())
    for name in ("DALK.ANS", "DALK.ASC"):
        shutil.copy(os.path.join(top, "share", name), work)
    return work


def raw_pty():
    master, slave = pty.openpty()
    tty.setraw(slave)
    return master, slave


class Run:
    """One program on one kind of line, its caller's end read raw."""

    def __init__(self, command, line, console, share, cwd):
        env = {k: v for k, v in os.environ.items() if not k.startswith("DALK_")}
        env.update({"TERM": "xterm", "LANG": "C.UTF-8", "DALK_CHARSET": "cp437"})
        if not share:
            env["DALK_CONSOLE_SOCKET"] = "off"
        self.console_master = None
        keep = []
        stdin = stdout = subprocess.DEVNULL
        pass_fds = ()
        if console:
            self.console_master, cslave = raw_pty()
            env["DALK_CONSOLE"] = os.ttyname(cslave)
            keep.append(cslave)
        if line == "socket":
            ours, theirs = socket.socketpair()
            self.caller = ours.detach()
            env["DALK_LINE"] = "fd:3"
            keep.append(theirs.detach())
            pass_fds = (3,)
            fd3 = keep[-1]
            if command[0] == "cat":
                stdin = stdout = fd3
        elif line == "pty":
            self.caller, slave = raw_pty()
            env["DALK_LINE"] = os.ttyname(slave)
            keep.append(slave)
            fd3 = None
            if command[0] == "cat":
                stdin = stdout = slave
        else:  # stdio
            ours, theirs = socket.socketpair()
            self.caller = ours.detach()
            env["DALK_LINE"] = "stdio"
            stdin = stdout = theirs.detach()
            keep.append(stdin)
            fd3 = None

        def setup():
            os.setsid()
            if fd3 is not None and command[0] != "cat":
                os.dup2(fd3, 3)

        self.proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=stdin, stdout=stdout,
                                     stderr=subprocess.DEVNULL, preexec_fn=setup,
                                     pass_fds=pass_fds if command[0] != "cat" else ())
        for fd in keep:
            os.close(fd)
        os.set_blocking(self.caller, False)
        self.raw = bytearray()
        self.probes = 0

    def fds(self):
        return [self.caller] + ([self.console_master] if self.console_master else [])

    def take(self, fd):
        try:
            data = os.read(fd, 65536)
        except (BlockingIOError, OSError):
            return b""
        if fd == self.caller:
            self.raw += data
            while self.raw.count(PROBE) > self.probes:  # a terminal answers the probe
                self.probes += 1
                os.write(self.caller, b"\x1b[1;1R")
        return data

    def wait_for(self, needle, mark, timeout=20.0):
        deadline = time.monotonic() + timeout
        while self.raw.find(needle, mark) < 0:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("%r not received: %r" % (needle, bytes(self.raw[-200:])))
            ready, _, _ = select.select(self.fds(), [], [], left)
            for fd in ready:
                self.take(fd)
        return self.raw.find(needle, mark) + len(needle)

    def first_byte_after(self, key):
        """Seconds from writing the key until the first byte comes back."""
        mark = len(self.raw)
        start = time.perf_counter()
        os.write(self.caller, key)
        while len(self.raw) == mark:
            ready, _, _ = select.select([self.caller], [], [], 10.0)
            if not ready:
                raise AssertionError("no answer to %r" % key)
            self.take(self.caller)
        return time.perf_counter() - start

    def drain_until(self, end):
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select(self.fds(), [], [], left)
            for fd in ready:
                self.take(fd)

    def switches(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            return next(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches"))

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for fd in self.fds():
            os.close(fd)


KINDS = [(line, console, share) for line in ("socket", "pty", "stdio")
         for console in (True, False) for share in (True, False)]


def describe(line, console, share):
    return "%-6s %-8s %-9s" % (line, "terminal" if console else "headless",
                               "share on" if share else "share off")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(top, "build-bench", "dalk"))
    ap.add_argument("--seconds", type=float, default=60.0)
    ap.add_argument("--tries", type=int, default=40)
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    work = workdir()
    doors = []
    try:
        for kind in KINDS:
            run = Run([binary, "DALK.CFG"], *kind, cwd=work)
            doors.append((kind, run))
        for _, run in doors:
            run.wait_for(PROMPT, 0)
        sleeper = subprocess.Popen(["sleep", str(args.seconds + 5)])
        settle = time.monotonic() + 1.0
        for _, run in doors:
            run.drain_until(settle)
        before = [run.switches() for _, run in doors]
        with open("/proc/%d/status" % sleeper.pid) as f:
            sleep_before = next(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt"))
        end = time.monotonic() + args.seconds
        while time.monotonic() < end:  # every door's output is read as it comes
            fds = [fd for _, run in doors for fd in run.fds()]
            ready, _, _ = select.select(fds, [], [], max(0.0, end - time.monotonic()))
            for fd in ready:
                for _, run in doors:
                    if fd in run.fds():
                        run.take(fd)
        after = [run.switches() for _, run in doors]
        with open("/proc/%d/status" % sleeper.pid) as f:
            sleep_after = next(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt"))
        sleeper.kill()
        scale = 60.0 / args.seconds
        base = (sleep_after - sleep_before) * scale
        print("wake-ups per minute at the menu, counted over %.0f s and scaled to 60 s" %
              args.seconds)
        # sleep wakes no time at all while it sleeps, so a ratio against it has no
        # meaning: the difference is shown.
        print("%-26s %10s %14s" % ("line, console", "per minute", "minus sleep"))
        print("%-26s %10.1f" % ("sleep (baseline)", base))
        for (kind, _), b, a in zip(doors, before, after):
            per = (a - b) * scale
            print("%-26s %10.1f %14.1f" % (describe(*kind), per, per - base))
        # Latency: the idle door's echo against cat on the same line, tries interleaved so
        # that the machine's noise hits both alike.
        print("key typed at an idle prompt -> its echo, median of %d" % args.tries)
        lines = ("socket", "pty", "stdio")
        prompts, cats = {}, {}
        for line in lines:
            door = next(run for kind, run in doors if kind == (line, False, True))
            mark = len(door.raw)
            door.first_byte_after(b"f")
            at = door.wait_for(b"(ENTER=QUIT):", mark)
            door.first_byte_after(b"n")
            door.wait_for(b"name:", at)
            prompts[line] = door
            cats[line] = Run(["cat"], line, False, True, cwd=work)
        times = {line: ([], []) for line in lines}
        for _ in range(args.tries):
            for line in lines:
                time.sleep(0.2)  # both are back in their idle wait
                times[line][0].append(prompts[line].first_byte_after(b"a"))
                times[line][1].append(cats[line].first_byte_after(b"a"))
                time.sleep(0.05)
                prompts[line].first_byte_after(b"\x08")
        for line in lines:
            cats[line].close()
            d = statistics.median(times[line][0]) * 1e6
            c = statistics.median(times[line][1]) * 1e6
            print("%-6s door %8.0f us   cat %8.0f us   ratio %.2f" % (line, d, c, d / c))
    finally:
        for _, run in doors:
            run.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
