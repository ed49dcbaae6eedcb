"""A receiver that stops in the middle of a transfer does not hold the node: the door hands
the caller's socket to sz, rz on the caller's end takes the first blocks and is stopped
(SIGSTOP: alive, reading nothing). After a minute without progress the door ends sz, and
with the caller still reading nothing it hangs up after its own minute. The door runs
under Debian's faketime at sixty times the speed, so the minutes pass in seconds.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_download as dl  # noqa: E402

FAKETIME = shutil.which("faketime")
FAST = [FAKETIME, "-f", "+0 x60"] if FAKETIME else []


def test_a_receiver_that_stops_reading_ends_the_transfer_and_the_call():
    work, _ = dl.prepare(boards=3000)
    into = tempfile.mkdtemp(prefix="dalk-e2e-rz-")
    with harness.Door(["DALK.CFG"], work, caller="socket", env={"DALK_CHARSET": "cp437"},
                      prefix=FAST) as door:
        door.wait_for(dl.PROMPT, where="caller", timeout=30)
        door.send_caller("w")
        door.wait_for("Zmodem", where="caller", timeout=30)
        mark = len(door.caller.raw)
        door.send_caller("z")
        while dl.START.encode() not in bytes(door.caller.raw[mark:]):
            door.pump()
        sock = door.caller_sock
        door.caller_sock = None  # from here only rz reads the caller's end
        sock.setblocking(True)
        rx = subprocess.Popen(["rz", "-q", "-y"], cwd=into, stdin=sock.fileno(),
                              stdout=sock.fileno(), stderr=subprocess.DEVNULL)
        try:
            # Once the file has begun to arrive, the receiver stops reading.
            deadline = time.monotonic() + 30
            while not any(os.path.getsize(os.path.join(into, f)) > 0 for f in os.listdir(into)):
                assert time.monotonic() < deadline and rx.poll() is None, "rz got nothing"
                door.pump(0.01)
            os.kill(rx.pid, signal.SIGSTOP)
            assert door.wait_exit(timeout=90) == 0
        finally:
            rx.kill()
            rx.wait()
            shutil.rmtree(into, True)
            sock.close()


if __name__ == "__main__":
    if FAKETIME is None:
        print("skipped: faketime is not installed (sh scripts/deps.sh installs it)")
        raise SystemExit(0)
    harness.run_cases([test_a_receiver_that_stops_reading_ends_the_transfer_and_the_call])
