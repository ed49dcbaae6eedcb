"""Dead lines do not hold the node: a caller silent at the menu idles out after three idle
minutes, and a caller who stops reading with keys queued is hung up once the door's
output has made no progress for a minute. Both doors run side by side, each waited for
until it ends. The limits are the door's own (about 183 s and 60 s); the doors run under
Debian's faketime at sixty times the speed of the clock (the time of day, the monotonic
clock and the waits' timeouts alike), so that the minutes pass in seconds.
"""

import os
import shutil
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_download as dl  # noqa: E402

FAKETIME = shutil.which("faketime")
FAST = [FAKETIME, "-f", "+0 x60"]


def test_a_silent_caller_and_one_who_stops_reading_both_end_the_door():
    silent_work, _ = dl.prepare(boards=3)
    stalled_work, _ = dl.prepare(boards=3)
    env = {"DALK_CHARSET": "cp437"}
    with harness.Door(["DALK.CFG"], silent_work, caller="socket", env=env, prefix=FAST) as silent, \
            harness.Door(["DALK.CFG"], stalled_work, caller="socket", env=env,
                         prefix=FAST) as stalled:
        silent.wait_for(dl.PROMPT, where="caller", timeout=30)
        stalled.wait_for(dl.PROMPT, where="caller", timeout=30)
        # A small receive buffer on the caller's side fills with the first few screens.
        stalled.caller_sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stalled.send_caller(b"4\r" * 300)  # the about screen and its pause, 300 times
        sock = stalled.caller_sock
        stalled.caller_sock = None  # nobody reads the caller's end any more
        assert stalled.wait_exit(timeout=60) == 0
        stalled.caller_sock = sock
        silent.wait_for("Keyboard input time has expired!", where="caller", timeout=60)
        assert silent.wait_exit(timeout=20) == 0


if __name__ == "__main__":
    if FAKETIME is None:
        print("skipped: faketime is not installed (sh scripts/deps.sh installs it)")
        raise SystemExit(0)
    harness.run_cases([test_a_silent_caller_and_one_who_stops_reading_both_end_the_door])
