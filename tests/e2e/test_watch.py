"""Watching a headless node with `dalk --watch`, read back through pyte.

The door runs with its caller on a socket pair and no terminal of the sysop's; it listens on
dalk-DALK.CFG.sock in its working directory. Watchers attach from ptys of their own: the
first one's keys reach the door as the local keyboard's would (F7, F10 and chat, Home), a
second one only watches, detaching leaves the caller at the menu, and another user is
refused. A flooding watcher and one that stops reading are dropped while the caller goes on.
"""

import os
import re
import select
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = "left]:=->"
ABOUT = "Dalk v1.0 - Bulletin Board System listing door for BBSes"
PAUSE = "Press (Enter) to continue:"
TITLE = "[ Chat Mode ]"
SOCKET = "dalk-DALK.CFG.sock"


def door_sys(name="Remote Caller", level=10, minutes=60):
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = name, str(level), str(minutes), "GR"
    return "\r\n".join(lines) + "\r\n"


def headless_door(work, env=None):
    """The door with its caller on a socket and no sysop terminal; returns it at the menu."""
    door = harness.Door(["DALK.CFG"], work, caller="socket", console=False, env=env)
    door.wait_for(PROMPT, where="caller")
    wait_until(lambda: os.path.exists(os.path.join(work, SOCKET)), door, "the socket")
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
        with harness.Watcher(os.path.join(work, SOCKET)) as second:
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
        assert not os.path.exists(os.path.join(work, SOCKET)), "the socket stays after the end"


def test_another_user_is_refused():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR.SYS": door_sys()})
    sock = os.path.join(work, SOCKET)
    with headless_door(work) as door:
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
    sock = os.path.join(work, SOCKET)
    with headless_door(work) as door:
        # One that never reads what the door draws.
        stalled = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stalled.connect(sock)
        stalled.sendall(record(b"Z", struct.pack("<HHB", 25, 80, 1)))
        # One that types far faster than anyone can.
        flood = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        flood.connect(sock)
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
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR.SYS": door_sys()})
    sock = os.path.join(work, SOCKET)
    # A socket left by a killed door: bound, then closed without removing it.
    stale = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    stale.bind(sock)
    stale.close()
    with headless_door(work) as door, harness.Watcher(work) as w:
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
    with headless_door(work) as door, harness.Watcher(work) as w:
        w.wait_for(PROMPT, others=[door])
        assert not os.path.islink(sock)
        w.send("DETACH")
        assert w.wait_exit(others=[door]) == 0
        press_caller(door, "q", "Returning to BBS...")
        assert door.wait_exit() == 0
    with open(target) as f:
        assert f.read() == "keep me"


CASES = [
    test_a_watcher_sees_the_menu_gives_time_chats_and_detaches,
    test_another_user_is_refused,
    test_a_flooding_or_stalled_watcher_is_dropped_and_the_caller_goes_on,
    test_a_stale_socket_or_a_link_is_replaced_and_never_followed,
]


if __name__ == "__main__":
    harness.run_cases(CASES)
