"""System calls of a door idle at its menu with the console share listening: a headless door
(caller on a socket pair) with the share off, on, and on with one watcher attached; a door
on a sysop's terminal with the share off and on (a socket it is given, DALK_CONSOLE_SOCKET).
Each is counted by `strace -c -f` attached for --seconds once the door is at its menu,
scaled to a minute; the same console with the share off is the baseline, so the difference
is what the share costs.

Run (root, or ptrace allowed): /usr/bin/python3 bench/share_syscalls.py [--seconds 60]
    [--binary build/dalk]
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "e2e"))


def door_sys():
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = "Idle Caller", "10", "60", "GR"
    return "\r\n".join(lines) + "\r\n"


def counted(pid, seconds):
    """The door's system calls over the window, by name, from strace's summary."""
    out = tempfile.mktemp(prefix="dalk-strace-")
    tracer = subprocess.Popen(["strace", "-c", "-f", "-o", out, "-p", str(pid)],
                              stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    tracer.send_signal(signal.SIGINT)
    tracer.wait()
    calls = {}
    with open(out) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                calls[fields[-1]] = int(fields[3])
    os.unlink(out)
    return calls


def measure(harness, kind, seconds):
    work = harness.make_workdir(extra={"DOOR.SYS": door_sys()})
    env = {"DALK_CONSOLE_SOCKET": "off"} if kind.endswith("share off") else {}
    console = kind.startswith("terminal")
    if kind == "terminal, share on":  # a sysop's terminal is shared only on a socket given
        env = {"DALK_CONSOLE_SOCKET": os.path.join(work, "console.sock")}
    with harness.Door(["DALK.CFG"], work, caller="socket", console=console, env=env) as door:
        door.wait_for("left]:=->", where="caller")
        watcher = None
        if kind == "share on, a watcher":
            sock = os.path.join(work, "dalk-DALK.CFG-%d.sock" % door.proc.pid)
            watcher = harness.Watcher(sock)
            watcher.__enter__()
            watcher.wait_for("left]:=->", others=(door,))
        door.settle(1.0)
        calls = counted(door.proc.pid, seconds)
        if watcher is not None:
            watcher.__exit__(None, None, None)
        door.send_caller("Q")
        door.wait_exit()
    return calls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--binary", default=None)
    args = parser.parse_args()
    if args.binary:
        os.environ["DALK_BINARY"] = os.path.abspath(args.binary)
    import harness  # noqa: E402 (reads DALK_BINARY)
    scale = 60.0 / args.seconds
    kinds = ["share off", "share on", "share on, a watcher", "terminal, share off",
             "terminal, share on"]
    results = {kind: measure(harness, kind, args.seconds) for kind in kinds}
    print("system calls per minute at the menu, counted over %.0f s" % args.seconds)
    print("%-22s %10s %12s  %s" % ("console", "per minute", "minus off", "by call"))
    for kind in kinds:
        total = sum(results[kind].values()) * scale
        base = sum(results[("terminal, " if kind.startswith("terminal") else "") +
                           "share off"].values()) * scale
        by = ", ".join("%s %.0f" % (name, n * scale)
                       for name, n in sorted(results[kind].items(), key=lambda kv: -kv[1]))
        print("%-22s %10.1f %12.1f  %s" % (kind, total, total - base, by))


if __name__ == "__main__":
    main()
