"""Watching a headless node with `dalk --watch`, read back through pyte.

The door runs with its caller on a socket pair and no terminal of the sysop's; it listens on
dalk-DALK.CFG-<its pid>.sock in its working directory. Watchers attach from ptys of their own: the
first one's keys reach the door as the local keyboard's would (F7, F10 and chat, Home), a
second one only watches, detaching leaves the caller at the menu, and another user is
refused. A flooding watcher and one that stops reading are dropped while the caller goes on.
"""

import os
import re
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = "left]:=->"
ABOUT = "Dalk v1.0 - Bulletin Board System listing door for BBSes"
PAUSE = "Press (Enter) to continue:"
TITLE = "[ Chat Mode ]"
PROTOCOL = b"dalk-console-share 2"


def door_sys(name="Remote Caller", level=10, minutes=60, node=1):
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", str(node)
    lines[9], lines[14], lines[18], lines[19] = name, str(level), str(minutes), "GR"
    return "\r\n".join(lines) + "\r\n"


def headless_door(work, env=None):
    """The door with its caller on a socket and no sysop terminal; returns it at the menu,
    its socket's path in door.socket."""
    door = harness.Door(["DALK.CFG"], work, caller="socket", console=False, env=env)
    door.socket = (env or {}).get("DALK_CONSOLE_SOCKET") or os.path.join(
        work, "dalk-DALK.CFG-%d.sock" % door.proc.pid)
    door.wait_for(PROMPT, where="caller")
    wait_until(lambda: os.path.exists(door.socket), door, "the socket")
    return door


def wait_until(condition, door, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        door.pump()
    raise AssertionError(what + " never came")


def minutes_left(screen):
    found = re.search(r"Time Left :\s*(-?\d+)", screen.row(25))
    return int(found.group(1)) if found else None


def wait_minutes(watcher, minutes, door, others=()):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        watcher.pump()
        door.pump(0)
        for o in others:
            o.pump(0)
        if minutes_left(watcher.screen) == minutes:
            return
    raise AssertionError("Time Left never showed %d:\n%s" % (minutes, watcher.screen.text()))


def press_caller(door, keys, expect, others=()):
    mark = len(door.caller.raw)
    door.send_caller(keys)
    deadline = time.monotonic() + 10
    while expect.encode("latin-1") not in bytes(door.caller.raw[mark:]):
        if time.monotonic() > deadline:
            raise AssertionError("%r not sent to the caller:\n%s" % (expect, door.caller.text()))
        door.pump()
        for o in others:
            o.pump(0)


def test_a_watcher_sees_the_menu_gives_time_chats_and_detaches():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR.SYS": door_sys()})
    with headless_door(work) as door, harness.Watcher(work) as first:
        first.wait_for(PROMPT, others=[door])
        # The same menu as the caller's, with the status line below it.
        assert "[4] or [V]" in first.screen.text() and "[4] or [V]" in door.caller.text()
        assert "Remote Caller" in first.screen.row(24)
        left = minutes_left(first.screen)
        assert left is not None, first.screen.text()
        with harness.Watcher(door.socket) as second:
            second.wait_for(PROMPT, others=[door, first])
            # Only the first watcher's keys count: the second one's F7 does nothing.
            second.send("F7")
            first.send("HOME")
            first.wait_for("[F10] Chat Mode", others=[door, second])
            first.send("HOME")
            first.wait_for("[HOME] For Help", others=[door, second])
            first.send("F7")
            wait_minutes(first, left + 5, door, others=[second])
            wait_minutes(second, left + 5, door, others=[first])
            # F10: chat, and both sides see what the other types.
            first.send("F10")
            door.wait_for(TITLE, where="caller")
            first.wait_for(TITLE, others=[door, second])
            first.send("hello caller")
            door.wait_for("hello caller", where="caller")
            door.send_caller("hi sysop")
            first.wait_for("hi sysop", others=[door, second])
            second.wait_for("hi sysop", others=[door, first])
            first.send("ESC")
            door.wait_for(PROMPT, where="caller")
            # Detaching leaves the caller at the menu; the second watcher gets the keyboard.
            first.send("DETACH")
            assert first.wait_exit(others=[door, second]) == 0
            assert "Detached" in first.screen.text()
            assert door.proc.poll() is None
            press_caller(door, "4", ABOUT, others=[second])
            second.wait_for(ABOUT, others=[door])
            second.send("HOME")
            second.wait_for("[F10] Chat Mode", others=[door])
            press_caller(door, "\r", PROMPT, others=[second])
            # Closing the watcher's terminal is a detach too.
            os.close(second.master)
            assert second.proc.wait(10) == 0
            second.master = None
        press_caller(door, "4", ABOUT)
        press_caller(door, "\r", PROMPT)
        press_caller(door, "q", "Returning to BBS...")
        assert door.wait_exit() == 0
        assert not os.path.exists(door.socket), "the socket stays after the end"


def test_another_user_is_refused():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR.SYS": door_sys()})
    with headless_door(work) as door:
        sock = door.socket
        assert os.stat(sock).st_mode & 0o777 == 0o600
        with harness.Watcher(sock, user="nobody") as other:
            assert other.wait_exit(others=[door]) == 1
            assert "permission denied" in other.screen.text(), other.screen.text()
            assert "root may watch it" in other.screen.text(), other.screen.text()
        # Even with the file opened up, the door asks the peer who it is.
        os.chmod(work, 0o755)
        os.chmod(sock, 0o666)
        with harness.Watcher(sock, user="nobody") as other:
            assert other.wait_exit(others=[door]) == 1
            assert "may not watch it" in other.screen.text(), other.screen.text()
        press_caller(door, "4", ABOUT)
        press_caller(door, "\r", PROMPT)
        press_caller(door, "q", "Returning to BBS...")
        assert door.wait_exit() == 0


def record(kind, payload=b""):
    return kind + struct.pack("<I", len(payload)) + payload


def test_a_flooding_or_stalled_watcher_is_dropped_and_the_caller_goes_on():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR.SYS": door_sys()})
    with headless_door(work) as door:
        sock = door.socket
        # One that never reads what the door draws.
        stalled = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stalled.connect(sock)
        stalled.sendall(record(b"H", PROTOCOL))
        # One that types far faster than anyone can.
        flood = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        flood.connect(sock)
        flood.sendall(record(b"H", PROTOCOL))
        flood.setblocking(False)
        keys = record(b"K", b"4\x00\r\x00" * 1000)
        sent = 0
        dropped = False
        deadline = time.monotonic() + 30
        while not dropped and time.monotonic() < deadline:
            try:
                sent += flood.send(keys)
            except BlockingIOError:
                door.pump()
            except (BrokenPipeError, ConnectionResetError):
                dropped = True
            # The caller is served all the while.
            press_caller(door, "2", PAUSE)
            press_caller(door, "\r", PROMPT)
        assert dropped, "the flooding watcher was never dropped"
        # The stalled one is dropped once its buffer is full: its socket ends unread.
        hung_up = select.poll()
        hung_up.register(stalled, select.POLLRDHUP)
        deadline = time.monotonic() + 60
        while not hung_up.poll(0):
            assert time.monotonic() < deadline, "the stalled watcher was never dropped"
            press_caller(door, "2", PAUSE)
            press_caller(door, "\r", PROMPT)
        stalled.close()
        flood.close()
        press_caller(door, "q", "Returning to BBS...")
        assert door.wait_exit() == 0


def test_a_stale_socket_or_a_link_is_replaced_and_never_followed():
    # The socket named by DALK_CONSOLE_SOCKET, as a door that was killed left it.
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR.SYS": door_sys()})
    sock = os.path.join(work, "node.sock")
    named = {"DALK_CONSOLE_SOCKET": sock}
    # A socket left by a killed door: bound, then closed without removing it.
    stale = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    stale.bind(sock)
    stale.close()
    with headless_door(work, env=named) as door, harness.Watcher(sock) as w:
        w.wait_for(PROMPT, others=[door])
        w.send("DETACH")
        assert w.wait_exit(others=[door]) == 0
        press_caller(door, "q", "Returning to BBS...")
        assert door.wait_exit() == 0
    # A symbolic link in its place: removed, its target left as it was.
    target = os.path.join(work, "target")
    with open(target, "w") as f:
        f.write("keep me")
    os.symlink(target, sock)
    with headless_door(work, env=named) as door, harness.Watcher(sock) as w:
        w.wait_for(PROMPT, others=[door])
        assert not os.path.islink(sock)
        w.send("DETACH")
        assert w.wait_exit(others=[door]) == 0
        press_caller(door, "q", "Returning to BBS...")
        assert door.wait_exit() == 0
    with open(target) as f:
        assert f.read() == "keep me"


NOBODY = 65534


def shell_marker():
    """A $SHELL for the watcher that notes where and as whom it ran, and the file it notes to."""
    tools = tempfile.mkdtemp(prefix="dalk-e2e-shell-")
    marker = os.path.join(tools, "ran")
    script = os.path.join(tools, "shell")
    with open(script, "w") as f:
        f.write("#!/bin/sh\necho \"$(pwd) $(id -u)\" > %s\n" % marker)
    os.chmod(script, 0o755)
    return script, marker


def fake_listener(directory, name, records, uid=NOBODY):
    """A process of another user that listens on directory/name posing as a door, and sends
    records to whoever connects. Returns its pid once it listens."""
    ready_r, ready_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(ready_r)
            os.setgid(uid)
            os.setuid(uid)
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(os.path.join(directory, name))
            listener.listen(4)
            os.write(ready_w, b"x")
            listener.settimeout(30)
            conn, _ = listener.accept()
            conn.settimeout(30)
            conn.sendall(records)
            while conn.recv(4096):
                pass
        finally:
            os._exit(0)
    os.close(ready_w)
    assert os.read(ready_r, 1) == b"x", "the fake listener did not start"
    os.close(ready_r)
    return pid


def test_a_listener_of_another_user_gets_no_shell_and_no_raw_bytes():
    shell, marker = shell_marker()
    lure = tempfile.mkdtemp(prefix="dalk-e2e-lure-")
    attack = (record(b"R", b"\x01") +
              record(b"F", b"\x1b]52;c;cHduZWQ=\x07\x1b]2;pwned\x07\x1bP+q544e\x1b\\HELLO") +
              record(b"S", lure.encode()))
    for mode, refusal in ((0o777, "may be written by others"),
                          (0o1777, "listens as nobody")):
        node = tempfile.mkdtemp(prefix="dalk-e2e-node-")
        os.chmod(node, mode)
        pid = fake_listener(node, "dalk-DALK.CFG-1.sock", attack)
        try:
            with harness.Watcher(node, env={"SHELL": shell}) as w:
                # It ends refusing, or (as it once did) obeys and runs the shell.
                deadline = time.monotonic() + 10
                while w.proc.poll() is None and not os.path.exists(marker):
                    assert time.monotonic() < deadline, w.screen.text()
                    w.pump()
                code = w.wait_exit() if not os.path.exists(marker) else None
                raw = bytes(w.screen.raw)
                assert not os.path.exists(marker), open(marker).read()
                assert b"\x1b]52" not in raw and b"pwned" not in raw and b"\x1bP" not in raw, raw
                assert code == 1, (code, w.screen.text())
                assert refusal in "".join(w.screen.screen.display), w.screen.text()
        finally:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)


def left_behind(path):
    """A socket as a door that was killed leaves it: bound, closed, never removed."""
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(path)
    s.close()


def door_sockets(work):
    return sorted(os.path.join(work, n) for n in os.listdir(work)
                  if n.startswith("dalk-") and n.endswith(".sock"))


def test_two_doors_in_one_directory_can_both_be_watched():
    # As the launcher recipes run them: every door in one directory, one DALK.CFG.
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n",
                                extra={"DOOR.SYS": door_sys("First Caller")})
    # Sockets of doors that were killed: ours goes when a door starts there, another user's
    # stays.
    stale, theirs, later = (os.path.join(work, "dalk-DALK.CFG-%d.sock" % n)
                            for n in (4194301, 4194302, 4194303))
    for path in (stale, theirs):
        left_behind(path)
    os.chown(theirs, NOBODY, NOBODY)
    with harness.Door(["DALK.CFG"], work, caller="socket", console=False) as first:
        first.wait_for(PROMPT, where="caller")
        assert not os.path.exists(stale) and os.path.exists(theirs)
        with open(os.path.join(work, "DOOR.SYS"), "w") as f:
            f.write(door_sys("Second Caller", minutes=30, node=2))
        with harness.Door(["DALK.CFG"], work, caller="socket", console=False) as second:
            second.wait_for(PROMPT, where="caller")
            wait_until(lambda: len(door_sockets(work)) == 3, second, "two sockets")
            # One that a door left since: the list removes it, and leaves the other user's.
            left_behind(later)
            listing = subprocess.run([harness.BINARY, "--watch", work], env=harness.plain_env(),
                                     stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                     timeout=30)
            out = listing.stdout + listing.stderr
            assert listing.returncode == 0, out
            for name, node in (("First Caller", 1), ("Second Caller", 2)):
                assert re.search(r"\s%s\s+%d\s+0:00\n" % (name, node), out), out
            assert not os.path.exists(later), out
            assert "belongs to nobody and stays" in out, out
            os.unlink(theirs)
            sockets = door_sockets(work)
            assert len(sockets) == 2 and all(p in out for p in sockets), (sockets, out)
            # Both at once, each on its own door.
            with harness.Watcher(sockets[0]) as a, harness.Watcher(sockets[1]) as b:
                a.wait_for(PROMPT, others=[first, second, b])
                b.wait_for(PROMPT, others=[first, second, a])
                shown = sorted(n for w in (a, b) for n in ("First Caller", "Second Caller")
                               if n in w.screen.row(24))
                assert shown == ["First Caller", "Second Caller"], (a.screen.row(24),
                                                                    b.screen.row(24))
                for w in (a, b):
                    w.send("DETACH")
                    assert w.wait_exit(others=[first, second]) == 0
            for door in (second, first):
                press_caller(door, "q", "Returning to BBS...")
                assert door.wait_exit() == 0
    assert door_sockets(work) == [], "a socket stays after its door ended"


def test_a_silent_connection_is_dropped_and_a_slow_listing_still_attaches():
    # Two listeners of our own user that never answer, sorted after the door: the listing
    # waits for each in turn, longer than the door keeps a connection that says no hello.
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR.SYS": door_sys()})
    with headless_door(work) as door:
        silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        silent.connect(door.socket)
        mutes = [fake_listener(work, "dalk-zz-%d.sock" % n, b"", uid=0) for n in (1, 2)]
        try:
            with harness.Watcher(work) as w:
                w.wait_for(PROMPT, timeout=30, others=[door])
                assert bytes(w.screen.raw).count(b"did not answer") == 2, w.screen.raw
                w.send("DETACH")
                assert w.wait_exit(others=[door]) == 0
        finally:
            for pid in mutes:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
        # The silent one has been told why and let go.
        silent.settimeout(30)
        got = b""
        while True:
            data = silent.recv(4096)
            if not data:
                break
            got += data
        assert b"no hello within 5 s" in got, got
        silent.close()
        press_caller(door, "q", "Returning to BBS...")
        assert door.wait_exit() == 0

def cells(x, y, runs, flags=2):
    """A cells record: the cursor, then (row, column, bytes of character and attribute)."""
    out = bytes([flags, x, y])
    for row, column, data in runs:
        out += bytes([row, column, len(data) // 2]) + data
    return record(b"C", out)


def test_a_trusted_listener_still_draws_only_cells_and_starts_no_shell_unasked():
    # A listener of the watcher's own user that misbehaves: control strings inside the cells,
    # a shell nobody asked for, then a record longer than its kind allows.
    shell, marker = shell_marker()
    node = tempfile.mkdtemp(prefix="dalk-e2e-node-")
    evil = b"".join(bytes([c, 7]) for c in b"\x1b]52;c;eA==\x07\x1bP+q\x1b\\\x9b2J OK")
    attack = (record(b"H", PROTOCOL) + record(b"A", bytes(10) + b"\x1b]2;pwned\x07") +
              record(b"R", b"\x01") + cells(1, 1, [(0, 0, evil)]) + record(b"S") +
              record(b"C", b"x" * 20000))
    pid = fake_listener(node, "dalk-DALK.CFG-1.sock", attack, uid=0)
    try:
        with harness.Watcher(node, env={"SHELL": shell}) as w:
            assert w.wait_exit() == 1
            raw = bytes(w.screen.raw)
            assert b"\x1b]52" not in raw and b"\x1bP" not in raw and b"pwned" not in raw, raw
            assert b"\x9b" not in raw, raw
            # The control bytes were drawn as the glyphs of their cells: ESC as an arrow.
            assert "\u2190]52;c;eA==\u2022\u2190P+q\u2190\\".encode() in raw, raw
            assert b" OK" in raw, raw
            assert "does not take" in "".join(w.screen.screen.display), w.screen.text()
            assert not os.path.exists(marker), open(marker).read()
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)


def test_alt_d_runs_the_shell_in_the_watchers_own_directory():
    shell, marker = shell_marker()
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR.SYS": door_sys()})
    here = tempfile.mkdtemp(prefix="dalk-e2e-here-")
    with headless_door(work, env={"DALK_SHELL": "1"}) as door, \
            harness.Watcher(door.socket, env={"SHELL": shell}, cwd=here) as w:
        w.wait_for(PROMPT, others=[door])
        w.send("ALT_D")
        wait_until(lambda: os.path.exists(marker) and os.path.getsize(marker) > 0, door,
                   "the shell")
        with open(marker) as f:
            assert f.read().split()[0] == os.path.realpath(here)
        w.wait_for(PROMPT, others=[door])
        w.send("DETACH")
        assert w.wait_exit(others=[door]) == 0
        press_caller(door, "q", "Returning to BBS...")
        assert door.wait_exit() == 0


CASES = [
    test_a_trusted_listener_still_draws_only_cells_and_starts_no_shell_unasked,
    test_alt_d_runs_the_shell_in_the_watchers_own_directory,
    test_two_doors_in_one_directory_can_both_be_watched,
    test_a_listener_of_another_user_gets_no_shell_and_no_raw_bytes,
    test_a_watcher_sees_the_menu_gives_time_chats_and_detaches,
    test_another_user_is_refused,
    test_a_flooding_or_stalled_watcher_is_dropped_and_the_caller_goes_on,
    test_a_stale_socket_or_a_link_is_replaced_and_never_followed,
    test_a_silent_connection_is_dropped_and_a_slow_listing_still_attaches,
]


if __name__ == "__main__":
    harness.run_cases(CASES)
