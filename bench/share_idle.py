"""Idle cost of the console share: a headless door (caller on a socket pair, no console) at
its menu for a window of seconds, with the share listening (the default) against the same
door with DALK_CONSOLE_SOCKET=off. Reports utime+stime and voluntary context switches from
/proc/PID.

Run: /usr/bin/python3 bench/share_idle.py [--seconds 10]
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "e2e"))
import harness  # noqa: E402

TICK_MS = 1000.0 / os.sysconf("SC_CLK_TCK")


def door_sys():
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = "Idle Caller", "10", "60", "GR"
    return "\r\n".join(lines) + "\r\n"


def usage(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    with open("/proc/%d/status" % pid) as f:
        switches = next(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches"))
    return ticks, switches


def measure(env, seconds):
    work = harness.make_workdir(extra={"DOOR.SYS": door_sys()})
    with harness.Door(["DALK.CFG"], work, caller="socket", console=False, env=env) as door:
        door.wait_for("left]:=->", where="caller")
        door.settle(1.0)
        t0, s0 = usage(door.proc.pid)
        time.sleep(seconds)
        t1, s1 = usage(door.proc.pid)
        listening = any(name.endswith(".sock") for name in os.listdir(work))
        door.send_caller("Q")
        door.wait_exit()
    return (t1 - t0) * TICK_MS, s1 - s0, listening


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    base_ms, base_wakes, _ = measure({"DALK_CONSOLE_SOCKET": "off"}, args.seconds)
    ms, wakes, listening = measure({}, args.seconds)
    print("idle %.0f s  share off: %4.0f ms CPU, %4d wake-ups" % (args.seconds, base_ms, base_wakes))
    print("idle %.0f s  share on:  %4.0f ms CPU, %4d wake-ups (listening: %s)" %
          (args.seconds, ms, wakes, listening))
    print("wake-ups, share on against off: %.2f" % (wakes / base_wakes if base_wakes else 0))


if __name__ == "__main__":
    main()
