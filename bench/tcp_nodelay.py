"""Zmodem on a TCP line, with and without Nagle's algorithm, against sz in the same run.

  baseline   lrzsz's sz sending DALK.TXT (BOARDS boards) straight on a loopback TCP socket
             with TCP_NODELAY set, to rz on the other end of the connection.
  sz, Nagle  the same without TCP_NODELAY (what a program gets on a socket left as it is).
  door       the door's download screen on the same kind of line (DALK_LINE=fd:3, a
             handed-over TCP socket): "W", then "Z" runs the shipped DSZ.COM (sz) on the
             line, to rz on the caller's end; timed from the start of rz to its end (the
             adapter's progress reports go nowhere, as in sz's own run). Run
             once with the door of this tree and once with --before (a door built without
             TCP_NODELAY on its line), each as a ratio to the baseline.

Run: /usr/bin/python3 bench/tcp_nodelay.py [--binary build-bench/dalk] [--before OLD/dalk]
     [--build build-bench] [--runs 5] [--boards 3000]
"""

import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "tests", "e2e"))


def connected_pair(nodelay):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    client = socket.create_connection(listener.getsockname())
    server, _ = listener.accept()
    listener.close()
    if nodelay:
        server.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return server, client


def receive(client, pump=None, timeout=300):
    """rz on the caller's end of the connection until it ends; its seconds."""
    into = tempfile.mkdtemp(prefix="dalk-bench-rz-")
    start = time.monotonic()
    rx = subprocess.Popen(["rz", "-q", "-y"], cwd=into, stdin=client.fileno(),
                          stdout=client.fileno(), stderr=subprocess.DEVNULL)
    deadline = start + timeout
    while rx.poll() is None:
        if time.monotonic() > deadline:
            rx.kill()
            raise AssertionError("rz did not end")
        if pump is not None:
            pump()
        else:
            time.sleep(0.005)
    took = time.monotonic() - start
    got = os.listdir(into)
    shutil.rmtree(into, True)
    if rx.returncode != 0 or got != ["DALK.TXT"]:
        raise AssertionError("rz ended with %d, received %r" % (rx.returncode, got))
    return took


def sz_direct(work, nodelay):
    server, client = connected_pair(nodelay)
    tx = subprocess.Popen(["sz", "-q", "DALK.TXT"], cwd=work, stdin=server.fileno(),
                          stdout=server.fileno(), stderr=subprocess.DEVNULL)
    server.close()
    try:
        return receive(client)
    finally:
        tx.wait(30)
        client.close()


def door_transfer(harness, dl, binary, work):
    harness.BINARY = binary
    server, client = connected_pair(False)  # the door sets what it sets on its line
    # Headless, as a node with its caller on a socket runs: no sysop terminal takes sz's
    # progress reports.
    door = harness.Door(["DALK.CFG"], work, env={"DALK_LINE": "fd:3", "DALK_CHARSET": "cp437"},
                        line_socket=server, console=False)
    server.close()
    try:
        client.settimeout(0.05)
        seen = bytearray()

        def until(text, mark=0):
            deadline = time.monotonic() + 30
            while bytes(seen).find(text, mark) < 0:
                if time.monotonic() > deadline:
                    raise AssertionError("%r not seen; got %r" % (text, bytes(seen[-300:])))
                door.pump(0)
                try:
                    seen.extend(client.recv(65536))
                except socket.timeout:
                    pass

        until(dl.PROMPT.encode())
        mark = len(seen)
        client.sendall(b"w")
        until(dl.PROMPT.encode(), mark)
        mark = len(seen)
        client.sendall(b"z")
        until(dl.START.encode(), mark)
        client.settimeout(None)
        return receive(client, pump=lambda: door.pump(0.005))
    finally:
        client.close()
        door.proc.kill()
        door.proc.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(top, "build-bench", "dalk"))
    ap.add_argument("--before", default=None, help="a door without TCP_NODELAY on its line")
    ap.add_argument("--build", default=None)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--boards", type=int, default=3000)
    args = ap.parse_args()
    os.environ["DALK_BINARY"] = os.path.abspath(args.binary)
    os.environ["DALK_BUILD_DIR"] = os.path.abspath(args.build or os.path.dirname(args.binary))
    import harness
    import test_download as dl
    dl.TOOL = os.path.join(os.environ["DALK_BUILD_DIR"], "bench", "dbase_tool")
    work, _ = dl.prepare(args.boards)
    # The shipped adapter with its progress reports kept off the door's terminal (they
    # would go to a terminal the bench reads only now and then), as sz's own run has them.
    shipped = os.path.join(work, "DSZ-SHIPPED.COM")
    os.rename(os.path.join(work, "DSZ.COM"), shipped)
    with open(os.path.join(work, "DSZ.COM"), "w") as f:
        f.write('#!/bin/sh\nexec "%s" "$@" 2>/dev/null\n' % shipped)
    os.chmod(os.path.join(work, "DSZ.COM"), 0o755)
    size = os.path.getsize(os.path.join(work, "DALK.TXT")) if os.path.exists(
        os.path.join(work, "DALK.TXT")) else None
    if size is None:
        # The door writes DALK.TXT on its first download screen; sz needs it before.
        door_transfer(harness, dl, os.environ["DALK_BINARY"], work)
        size = os.path.getsize(os.path.join(work, "DALK.TXT"))

    def rate(seconds):
        return size / statistics.median(seconds)

    base = rate([sz_direct(work, True) for _ in range(args.runs)])
    rows = [("sz on TCP with TCP_NODELAY (baseline)", base),
            ("sz on TCP, Nagle's algorithm on", rate([sz_direct(work, False)
                                                     for _ in range(args.runs)]))]
    doors = [("door of this tree", os.path.abspath(args.binary))]
    if args.before:
        doors.insert(0, ("door before (Nagle on its line)", os.path.abspath(args.before)))
    for name, binary in doors:
        rows.append(("Zmodem from the " + name,
                     rate([door_transfer(harness, dl, binary, work) for _ in range(args.runs)])))
    print("DALK.TXT: %d bytes, median of %d runs" % (size, args.runs))
    for name, r in rows:
        print("%-45s %9.1f MB/s   ratio %.3f" % (name, r / 1e6, r / base))


if __name__ == "__main__":
    main()
