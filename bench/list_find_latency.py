"""First screens of the list display and of the find at 1,000 to 1,000,000 boards, on the
built dalk, each against a baseline screen of the same run that touches no table.

  list     menu key 1 until the text display's page prompt has reached the caller
  find     menu key F, N and "board 12" Enter until the found list's page prompt (or the
           pause when fewer boards match) has reached the caller
  export   menu key W until the download screen's prompt has reached the caller: DALK.TXT
           written whole first, as the list display also did before it read the table itself
  baseline menu key 4 until the about screen's pause prompt has reached the caller

The caller is on a socket pair (DALK_LINE=fd:3) with DOOR.SYS; each figure is the median of
--runs tries, one fresh door per try, and the door's peak resident memory (VmHWM) is read
after the screen is up. The caller's side is a client that waits on its descriptors itself
(select) and looks at the raw bytes (no terminal emulator), answering the ANSI probe. Tables are made with bench/dbase_tool under /tmp and removed after.

Run: /usr/bin/python3 bench/list_find_latency.py [--build build-bench] [--runs 5]
     [--sizes 1000,100000,1000000]
"""

import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "e2e"))
import harness  # noqa: E402

MENU_PROMPT = b"left]:=->"
SCREENS = [
    ("baseline (about)", b"4", b"Press (Enter) to continue:"),
    ("list, first page", b"1", b"<S>top, <N>onstop"),
    ("find by name, first screen", b"FNboard 12\r", (b"More (Y/n):", b"Press (Enter)")),
    ("export written whole (download)", b"W", MENU_PROMPT),
]


def door_sys():
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = "Bench Caller", "10", "60", "GR"
    return "\r\n".join(lines) + "\r\n"


PROBE = b"\x1b[6n"


def raw_pump(door, timeout):
    """Reads what the door sent to the caller (kept raw) and to the console (dropped),
    waiting on both descriptors; answers the ANSI probe as a terminal would."""
    fds = [door.caller_sock.fileno(), door.master]
    ready, _, _ = select.select(fds, [], [], timeout)
    for fd in ready:
        try:
            data = os.read(fd, 65536)
        except OSError:
            continue
        if fd == door.master:
            continue
        before = door.caller.raw.count(PROBE)
        door.caller.raw += data
        for _ in range(door.caller.raw.count(PROBE) - before):
            door.caller_sock.sendall(b"\x1b[1;1R")


def wait_raw(door, needles, mark, timeout=120.0):
    if isinstance(needles, bytes):
        needles = (needles,)
    deadline = time.monotonic() + timeout
    while not any(n in door.caller.raw[mark:] for n in needles):
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("%r not received; the caller got:\n%r" %
                                 (needles, bytes(door.caller.raw[-400:])))
        raw_pump(door, left)


def peak_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def one_try(work, keys, needle):
    """Seconds from the keys to the needle on the caller's screen, and the door's peak kB."""
    door = harness.Door(["DALK.CFG"], work, caller="socket", env={"DALK_CHARSET": "cp437"})
    with door:
        wait_raw(door, MENU_PROMPT, 0)
        mark = len(door.caller.raw)
        start = time.monotonic()
        door.send_caller(keys)
        wait_raw(door, needle, mark)
        took = time.monotonic() - start
        kb = peak_kb(door.proc.pid)
        door.proc.kill()
    return took, kb


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build-bench")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sizes", default="1000,100000,1000000")
    args = ap.parse_args()
    harness.BINARY = os.path.abspath(os.path.join(args.build, "dalk"))
    tool = os.path.abspath(os.path.join(args.build, "bench", "dbase_tool"))
    print("%9s  %-34s %10s %10s %9s" % ("boards", "screen", "median ms", "ratio", "peak kB"))
    for n in [int(s) for s in args.sizes.split(",")]:
        work = harness.make_workdir(ruridoz="LEVEL=10\r\n",
                                    extra={"DOOR.SYS": door_sys()})
        subprocess.run([tool, "create", work, str(n)], check=True, capture_output=True)
        base = None
        for what, keys, needle in SCREENS:
            tries = []
            for _ in range(args.runs):
                for name in os.listdir(work):
                    if name.upper() == "DALK.TXT":
                        os.remove(os.path.join(work, name))
                tries.append(one_try(work, keys, needle))
            ms = statistics.median(t for t, _ in tries) * 1000
            kb = max(k for _, k in tries)
            base = base or ms
            print("%9d  %-34s %10.2f %10.2f %9d" % (n, what, ms, ms / base, kb))
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
