"""Telnet transfers and the hang-up, each against a baseline measured in the same run.

  relay      Zmodem of DALK.TXT (BOARDS boards) to Debian's telnet client (telnet -8 -E)
             whose standard input and output are joined to rz: the door relaying on a
             telnet line (DALK_LINE=fd:3,telnet) against the direct hand-over on the same
             loopback TCP line (DALK_LINE=fd:3) with a plain byte pump (socat) in the
             telnet client's place, joined to rz the same way.
             Figure: relayed throughput / direct throughput (goal >= 0.8).
  hang-up    from the caller's G until the caller's end of the line reads end of file, on
             a pty under socat (DALK_LINE=stdio) and on a socket pair (DALK_LINE=fd:3);
             baseline: Q (the door ends and its exit closes the line) on the same line.
             Figure: G / Q (goal: G within 1 s).

Run: /usr/bin/python3 bench/telnet_line.py [--binary build-bench/dalk] [--build build-bench]
     [--runs 5] [--boards 3000]
"""

import argparse
import os
import statistics
import sys
import time

PUMP = "/usr/bin/socat"
top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "tests", "e2e"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(top, "build-bench", "dalk"))
    ap.add_argument("--build", default=None)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--boards", type=int, default=3000)
    args = ap.parse_args()
    os.environ["DALK_BINARY"] = os.path.abspath(args.binary)
    os.environ["DALK_BUILD_DIR"] = os.path.abspath(args.build or os.path.dirname(args.binary))
    import harness
    harness.BINARY = os.environ["DALK_BINARY"]
    import test_download as dl
    dl.TOOL = os.path.join(os.environ["DALK_BUILD_DIR"], "bench", "dbase_tool")
    import test_line_telnet_transfer as tt
    import test_line_hangup as th

    def transfer(telnet):
        work, _ = dl.prepare(args.boards)
        if telnet:
            caller = tt.TelnetCaller(work)
        else:
            caller = tt.TelnetCaller(work, env={"DALK_LINE": "fd:3"}, client=lambda port: [PUMP, "-", "TCP:127.0.0.1:%d" % port])
        try:
            tt.open_screen(caller)
            size = os.path.getsize(os.path.join(work, "DALK.TXT"))
            caller.key("z", dl.START)
            start = time.monotonic()
            caller.receive(["rz", "-u", "-y"])
            return size / (time.monotonic() - start)
        finally:
            caller.close()

    def pty_close(key):
        work, _ = dl.prepare(3)
        s = th.SocatPty(work)
        try:
            th.read_until(s.caller, dl.PROMPT.encode(), s.seen)
            s.caller.sendall(key)
            return th.until_closed(s.caller, s.seen)
        finally:
            s.close()

    def socket_close(key):
        work, _ = dl.prepare(3)
        with harness.Door(["DALK.CFG"], work, caller="socket",
                          env={"DALK_CHARSET": "cp437"}) as door:
            door.wait_for(dl.PROMPT, where="caller")
            sock = door.caller_sock
            door.caller_sock = None
            sock.setblocking(True)
            sock.sendall(key)
            took = th.until_closed(sock, bytearray())
            sock.close()
            return took

    rows = []
    direct = [transfer(False) for _ in range(args.runs)]
    relayed = [transfer(True) for _ in range(args.runs)]
    d, r = statistics.median(direct), statistics.median(relayed)
    rows.append(("Zmodem direct hand-over (baseline)", "%.0f KB/s" % (d / 1000), 1.0))
    rows.append(("Zmodem relayed on a telnet line", "%.0f KB/s" % (r / 1000), r / d))
    for name, close in (("pty under socat", pty_close), ("socket pair", socket_close)):
        q = statistics.median([close(b"Q") for _ in range(args.runs)])
        g = statistics.median([close(b"G") for _ in range(args.runs)])
        rows.append(("Q to end of file, %s (baseline)" % name, "%.3f s" % q, 1.0))
        rows.append(("G to end of file, %s" % name, "%.3f s" % g, g / q))
    for name, value, ratio in rows:
        print("%-45s %12s   ratio %.2f" % (name, value, ratio))


if __name__ == "__main__":
    main()
