"""Start-up time, idle CPU and menu output of the built dalk, each against a baseline run the
same way in the same run.

  start-up   exec until the name prompt of a local logon is on the console pty, and from the
             name typed until the status line shows; baselines: /bin/echo printing the
             prompt, and /bin/sh reading a line and answering, on the same pty harness
  idle CPU   the door at its menu for a window of seconds: utime+stime from /proc/PID/stat
             (clock ticks) and the run time from /proc/PID/task/*/schedstat (ns), with the
             wake-ups (voluntary context switches); baseline: sleep over the same window
  caller     exec until the menu's prompt is on the screen of a caller on the door's standard
             input and output (a socket pair, DALK_LINE=stdio, no console) whose terminal
             answers the ANSI and character-set probes, decoding UTF-8 or the PC character
             set; baseline: cat of the menu file onto the same kind of socket, until its
             last byte is read
  menu draw  a caller on a socket pair (DALK_LINE=fd:3) presses a key the menu ignores, so
             the menu is drawn again: bytes the caller receives per draw, and under strace
             the write calls per draw on the caller's descriptor and on the console

Run: /usr/bin/python3 bench/startup_idle.py [--binary build-release/dalk] [--runs 20]
     [--idle 10] [--draws 10]
"""

import argparse
import os
import re
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "e2e"))
import harness  # noqa: E402

NAME_PROMPT = "Please enter your name:"
STATUS = "Time Left"
MENU_PROMPT = "left]:=->"
TICK_MS = 1000.0 / os.sysconf("SC_CLK_TCK")


def door_sys(name="Bench Caller", level=10, minutes=60):
    """DOOR.SYS for a caller on COM1 at 38400 with colour."""
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = name, str(level), str(minutes), "GR"
    return "\r\n".join(lines) + "\r\n"


def spawn(binary, args, cwd, **kw):
    saved = harness.BINARY
    harness.BINARY = binary
    try:
        return harness.Door(args, cwd, **kw)
    finally:
        harness.BINARY = saved


def wait_raw(door, needle, mark, where="caller", timeout=10.0):
    """Waits until needle is in what the screen received after byte offset mark."""
    screen = door.caller if where == "caller" else door.console
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if needle in screen.raw[mark:]:
            return
        door.pump(0.01)
    raise AssertionError("%r not received; the %s screen shows:\n%s" %
                         (needle, where, screen.text()))


# ---- start-up ----------------------------------------------------------------------------
def time_door_start(binary, work):
    """Seconds from exec to the name prompt, and from the typed name to the status line."""
    start = time.monotonic()
    door = spawn(binary, ["DALK.CFG", "/L"], work)
    with door:
        door.wait_for(NAME_PROMPT)
        prompt = time.monotonic() - start
        typed = time.monotonic()
        door.send_console("Bench Sysop\r")
        door.wait_for(STATUS)
        status = time.monotonic() - typed
        door.send_console("F9")
        door.wait_exit()
    return prompt, status


def time_baseline_start(work):
    """The same two spans for /bin/echo printing the prompt and /bin/sh answering a line."""
    start = time.monotonic()
    with spawn("/bin/echo", NAME_PROMPT.split(), work) as door:
        door.wait_for(NAME_PROMPT)
        prompt = time.monotonic() - start
        door.wait_exit()
    script = 'echo "%s"; read n; echo "%s"' % (NAME_PROMPT, STATUS)
    with spawn("/bin/sh", ["-c", script], work) as door:
        door.wait_for(NAME_PROMPT)
        typed = time.monotonic()
        door.send_console("Bench Sysop\r")
        door.wait_for(STATUS)
        status = time.monotonic() - typed
        door.wait_exit()
    return prompt, status


def bench_startup(binary, runs):
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    time_door_start(binary, work)  # creates the table; not counted
    time_baseline_start(work)
    door, base = [], []
    for _ in range(runs):  # interleaved so that machine noise hits both alike
        door.append(time_door_start(binary, work))
        base.append(time_baseline_start(work))
    shutil.rmtree(work, ignore_errors=True)
    rows = []
    for i, what in enumerate(("exec -> name prompt", "name -> status line")):
        d = statistics.median(r[i] for r in door) * 1000
        b = statistics.median(r[i] for r in base) * 1000
        rows.append((what, d, b, d / b))
    return rows


# ---- a caller's start-up ---------------------------------------------------------------
def time_caller_start(cmd, work, encoding, until):
    """Seconds from exec until until(raw) holds for what the caller's end received."""
    import select
    import socket
    import subprocess
    ours, theirs = socket.socketpair()
    env = {k: v for k, v in os.environ.items() if not k.startswith("DALK_")}
    env.update({"DALK_LINE": "stdio", "TERM": "dumb"})
    screen = harness.Screen(reply=ours.sendall, encoding=encoding)
    start = time.monotonic()
    proc = subprocess.Popen(cmd, cwd=work, env=env, stdin=theirs, stdout=theirs,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    theirs.close()
    try:
        while not until(bytes(screen.raw)):
            ready, _, _ = select.select([ours], [], [], 10)
            if not ready:
                raise AssertionError("nothing came from %s" % cmd)
            data = ours.recv(65536)
            if not data:
                raise AssertionError("%s ended early" % cmd)
            screen.feed(data)
        return time.monotonic() - start
    finally:
        proc.kill()
        proc.wait()
        ours.close()


def bench_caller_start(binary, runs):
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR.SYS": door_sys()})
    menu = os.path.join(work, "DALK.ANS")
    size = os.path.getsize(menu)
    prompt = MENU_PROMPT.encode()
    time_caller_start([binary, "DALK.CFG"], work, "utf-8", lambda raw: prompt in raw)
    rows = []
    for encoding in ("utf-8", "cp437"):
        door, cat = [], []
        for _ in range(runs):
            door.append(time_caller_start([binary, "DALK.CFG"], work, encoding,
                                          lambda raw: prompt in raw))
            cat.append(time_caller_start(["cat", menu], work, encoding,
                                         lambda raw: len(raw) >= size))
        d = statistics.median(door) * 1000
        c = statistics.median(cat) * 1000
        rows.append((encoding, d, c, d / c))
    shutil.rmtree(work, ignore_errors=True)
    return rows


# ---- idle CPU ----------------------------------------------------------------------------
def cpu_sample(pid):
    """(utime+stime in ms from ticks, run time in ms from schedstat, voluntary switches)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    run_ns = 0
    switches = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
            run_ns += int(f.read().split()[0])
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            switches += int(re.search(r"^voluntary_ctxt_switches:\s+(\d+)", f.read(),
                                      re.M).group(1))
    return ticks * TICK_MS, run_ns / 1e6, switches


def idle_window(door, seconds):
    """CPU used by the door's process over seconds while the harness drains its output."""
    door.settle(0.5)
    mark = len(door.console.raw)
    before = cpu_sample(door.proc.pid)
    door.settle(seconds)
    after = cpu_sample(door.proc.pid)
    return tuple(a - b for a, b in zip(after, before)) + (len(door.console.raw) - mark,)


def bench_idle(binary, seconds):
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    with harness_local_logon(binary, work) as door:
        door.wait_for(MENU_PROMPT)
        at_menu = idle_window(door, seconds)
        door.send_console("F9")
        door.wait_exit()
    with spawn("/bin/sleep", [str(seconds + 2)], work) as door:
        asleep = idle_window(door, seconds)
    shutil.rmtree(work, ignore_errors=True)
    return at_menu, asleep


def harness_local_logon(binary, work):
    door = spawn(binary, ["DALK.CFG", "/L"], work)
    door.wait_for(NAME_PROMPT)
    door.send_console("Bench Sysop\r")
    return door


# ---- menu draws --------------------------------------------------------------------------
WRITE_CALL = re.compile(r"^(\d+)\s+([\d.]+)\s+(write|writev|send|sendto|sendmsg|pwrite64)"
                        r"\((\d+),.*\)\s+=\s+(-?\d+)")
OPEN_CALL = re.compile(r'openat\(AT_FDCWD, "([^"]*)".*\)\s+=\s+(\d+)')
DUP_CALL = re.compile(r"\bdup\((\d+)\)\s+=\s+(\d+)")


PAUSE = b"Press (Enter) to continue:"


def draw_menus(door, draws):
    """Draws the menu draws times in two ways: again after a key it ignores, and back from
    the About screen; per draw: (kind, wall start, wall end, caller bytes)."""
    spans = []
    for _ in range(draws):
        for kind in ("again", "after About"):
            if kind == "after About":
                mark = len(door.caller.raw)
                door.send_caller("v")
                wait_raw(door, PAUSE, mark)
                door.settle(0.15)
            mark = len(door.caller.raw)
            begin = time.time()
            door.send_caller("x" if kind == "again" else "\r")
            wait_raw(door, MENU_PROMPT.encode(), mark)
            door.settle(0.15)  # the rest of the draw (the prompt is its last text)
            spans.append((kind, begin, time.time(), len(door.caller.raw) - mark))
    return spans


def bench_draws(binary, draws, use_strace):
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR.SYS": door_sys()})
    trace = os.path.join(work, "strace.out")
    if use_strace:
        cmd, args = "strace", ["-f", "-ttt", "-s", "64", "-o", trace, "-e",
                               "trace=openat,dup,write,writev,sendto,sendmsg,pwrite64", binary,
                               "DALK.CFG"]
    else:
        cmd, args = binary, ["DALK.CFG"]
    with spawn(cmd, args, work, caller="socket") as door:
        wait_raw(door, MENU_PROMPT.encode(), 0, timeout=20)
        door.settle(0.5)
        spans = draw_menus(door, draws)
        door.send_caller("q")
        wait_raw(door, b"Returning to BBS...", 0)
        door.wait_exit()
    names = {1: "stdout", 2: "stderr", 3: "caller socket"}
    per_kind = {}
    if use_strace:
        with open(trace) as f:
            lines = f.readlines()
        calls = [m for m in (WRITE_CALL.match(line) for line in lines) if m]
        # Each descriptor is named after what it was when it was first written.
        current = dict(names)
        for line in lines:
            opened, duped, wrote = OPEN_CALL.search(line), DUP_CALL.search(line), \
                WRITE_CALL.match(line)
            if opened:
                current[int(opened.group(2))] = opened.group(1)
            elif duped:
                old = int(duped.group(1))
                current[int(duped.group(2))] = "console pty" if old <= 2 else current.get(old)
            elif wrote:
                names.setdefault(int(wrote.group(4)), current.get(int(wrote.group(4)), "?"))
        for kind, begin, end, _ in spans:
            # Descriptors written at any time in the session show, with zero when untouched.
            per_fd = per_kind.setdefault(kind, {int(m.group(4)): (0, 0) for m in calls})
            for m in calls:
                if begin <= float(m.group(2)) <= end and int(m.group(5)) >= 0:
                    fd = int(m.group(4))
                    count, size = per_fd[fd]
                    per_fd[fd] = (count + 1, size + int(m.group(5)))
    shutil.rmtree(work, ignore_errors=True)
    return spans, per_kind, names


# ---- report ------------------------------------------------------------------------------
def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--binary", default=os.path.join(top, "build-release", "dalk"))
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--idle", type=float, default=10.0)
    parser.add_argument("--draws", type=int, default=10)
    opts = parser.parse_args()
    binary = os.path.abspath(opts.binary)

    print("dalk: %s" % binary)
    print("\nStart-up, median of %d runs (ms)" % opts.runs)
    print("  %-22s %10s %10s %8s" % ("span", "dalk", "baseline", "ratio"))
    for what, d, b, ratio in bench_startup(binary, opts.runs):
        print("  %-22s %10.1f %10.1f %8.2f" % (what, d, b, ratio))
    print("  baselines: /bin/echo of the prompt; /bin/sh reading a line and answering")

    print("\nCaller's start-up, exec -> menu prompt on the caller's screen, median of %d (ms)"
          % opts.runs)
    print("  %-22s %10s %10s %8s" % ("terminal", "dalk", "cat menu", "ratio"))
    for encoding, d, c, ratio in bench_caller_start(binary, opts.runs):
        print("  %-22s %10.1f %10.1f %8.2f" % (encoding, d, c, ratio))

    at_menu, asleep = bench_idle(binary, opts.idle)
    print("\nIdle CPU over %.0f s (door at its menu; baseline sleep)" % opts.idle)
    print("  %-10s %12s %14s %10s %12s %12s" % ("process", "stat ms", "schedstat ms",
                                                "% of core", "wake-ups/s", "bytes out"))
    for label, (ticks, run, switches, out) in (("dalk", at_menu), ("sleep", asleep)):
        print("  %-10s %12.0f %14.3f %10.4f %12.1f %12d" % (
            label, ticks, run, run / (opts.idle * 1000) * 100, switches / opts.idle, out))
    if asleep[1] > 0:
        print("  schedstat ratio dalk/sleep: %.1f" % (at_menu[1] / asleep[1]))
    else:
        print("  schedstat ratio dalk/sleep: sleep ran for no measurable time")
    print("  (stat counts clock ticks of %.0f ms; schedstat counts nanoseconds)" % TICK_MS)

    use_strace = shutil.which("strace") is not None
    spans, per_kind, names = bench_draws(binary, opts.draws, use_strace)
    print("\nMenu draws with a caller on a socket pair (%d of each kind)" % opts.draws)
    for kind in ("again", "after About"):
        sizes = [s[3] for s in spans if s[0] == kind]
        print("  %s: caller bytes per draw median %d, min %d, max %d" % (
            kind, statistics.median(sizes), min(sizes), max(sizes)))
        if not use_strace:
            continue
        print("    %-4s %-16s %12s %12s %12s" % ("fd", "is", "writes/draw", "bytes/draw",
                                                "bytes/write"))
        for fd, (count, size) in sorted(per_kind[kind].items()):
            print("    %-4d %-16s %12.1f %12.1f %12.1f" % (
                fd, os.path.basename(names.get(fd, "?"))[:16], count / len(sizes),
                size / len(sizes), size / count if count else 0))
    if not use_strace:
        print("  strace is not installed: write calls not counted")


if __name__ == "__main__":
    main()
