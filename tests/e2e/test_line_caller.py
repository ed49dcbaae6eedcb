"""The caller's line of the built dalk: a socket pair (DALK_LINE=fd:3) and a pty.

The caller's terminal is a pyte screen. With the ANSI probe answered the colour menu comes;
unanswered, the plain screens. The caller types keys, hangs up in the middle of a form (the
door ends with exit code 0 and the table stays whole), sends a megabyte of noise, and talks
telnet with its commands split across reads.
"""

import os
import random
import select
import sys
import threading
import time
import traceback

import dbf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = "left]:=->"
ABOUT = "Dalk v1.0 - Bulletin Board System listing door for BBSes"
ADD_HEADING = "Add a BBS to the list"
PROBE = b"\x1b[6n\b \b\b \b\b \b\b \b"
IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240


def door_sys(name="Line Caller", level=10, graphics="GR"):
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = name, str(level), "60", graphics
    return "\r\n".join(lines) + "\r\n"


def start(caller="socket", answer_probe=True, env=None, ruridoz=None, line=None):
    work = harness.make_workdir(ruridoz=ruridoz, extra={"DOOR.SYS": door_sys()})
    env = dict(env or {})
    if line is not None:
        env["DALK_LINE"] = line
    door = harness.Door(["DALK.CFG"], work, caller=caller, answer_probe=answer_probe, env=env)
    return door, work


def wait_raw(door, wanted, mark=0, timeout=10.0):
    """Waits until the caller has been sent these bytes at or after mark."""
    deadline = time.monotonic() + timeout
    while bytes(door.caller.raw).find(wanted, mark) < 0:
        if time.monotonic() > deadline or door.proc.poll() is not None:
            door.pump(0.1)
            if bytes(door.caller.raw).find(wanted, mark) >= 0:
                break
            raise AssertionError("%r not sent; the caller sees:\n%s" % (wanted, door.caller.text()))
        door.pump()
    return bytes(door.caller.raw).find(wanted, mark) + len(wanted)


def colour_menu_and_keys(caller):
    door, _ = start(caller=caller)
    with door:
        door.wait_for(PROMPT, where="caller")
        raw = bytes(door.caller.raw)
        assert raw.startswith(PROBE), raw[:40]
        assert b"\x1b[0;" in raw[len(PROBE):], "no colour after an answered probe"
        assert "[4] or [V]" in door.caller.text()
        # The caller's colours show on the caller's pyte screen.
        colours = {door.caller.screen.buffer[y][x].fg for y in range(25) for x in range(80)}
        assert len(colours) > 2, colours
        mark = len(door.caller.raw)
        door.send_caller("v")
        wait_raw(door, ABOUT.encode(), mark)
        door.send_caller("\r")
        wait_raw(door, PROMPT.encode(), mark + len(ABOUT))
        mark = len(door.caller.raw)
        door.send_caller("q")
        wait_raw(door, b"Returning to BBS...", mark)
        assert door.wait_exit() == 0


def test_socket_caller_sees_the_colour_menu_and_types_keys():
    colour_menu_and_keys("socket")


def test_pty_caller_sees_the_colour_menu_and_types_keys():
    colour_menu_and_keys("pty")


def test_unanswered_probe_gives_the_plain_screens():
    door, _ = start(answer_probe=False)
    with door:
        door.wait_for(PROMPT, where="caller", timeout=15)
        raw = bytes(door.caller.raw)
        assert raw.startswith(PROBE)
        after = raw[len(PROBE):]
        assert b"\x1b[" not in after, after[:80]
        assert b"\x0c" in after  # the plain clear screen
        mark = len(door.caller.raw)
        door.send_caller("q")
        wait_raw(door, b"Returning to BBS...", mark)
        assert door.wait_exit() == 0


def test_caller_hanging_up_in_a_form_ends_with_code_zero_and_a_whole_table():
    for caller in ("socket", "pty"):
        door, work = start(caller=caller, ruridoz="LEVEL=10\r\n")
        with door:
            door.wait_for(PROMPT, where="caller")
            mark = len(door.caller.raw)
            door.send_caller("a")
            wait_raw(door, ADD_HEADING.encode(), mark)
            door.send_caller("Half a Boa")
            door.settle(0.3)
            door.hang_up_caller()
            assert door.wait_exit() == 0, caller
            table = dbf.Table(os.path.join(work, "DALK.DBF"))
            table.open()
            try:
                assert len(table) == 0, caller
            finally:
                table.close()
            console = door.console.text()
            assert "Traceback" not in console and "error" not in console.lower(), console


def drain(fds, stop):
    """Reads and drops what the door writes to these descriptors until stop is set."""
    while not stop.is_set():
        try:
            ready, _, _ = select.select(fds, [], [], 0.05)
        except (OSError, ValueError):
            return
        for fd in ready:
            try:
                if not os.read(fd, 1 << 16):
                    fds = [f for f in fds if f != fd]
            except BlockingIOError:
                pass
            except OSError:
                fds = [f for f in fds if f != fd]


def test_a_megabyte_of_noise_neither_crashes_nor_hangs():
    """Random bytes as keys: every screen they reach copes; the hang-up still ends it."""
    # The download screen looks for DSZ.COM along PATH at every key: a short PATH keeps
    # the megabyte's thousands of visits there quick.
    door, _ = start(answer_probe=False, env={"PATH": "/nonexistent"})
    with door:
        door.wait_for(PROMPT, where="caller", timeout=15)
        # Without the keys that leave the door, so that the whole megabyte meets it.
        noise = bytes(b for b in random.Random(7).randbytes(1 << 20) if b not in b"qQgG89")
        sock = door.caller_sock
        stop = threading.Event()
        reader = threading.Thread(target=drain, args=([sock.fileno(), door.master], stop))
        reader.start()
        try:
            sock.setblocking(True)
            sock.settimeout(120)
            sock.sendall(noise)
            time.sleep(1.0)
            assert door.proc.poll() is None, "the door ended before the caller hung up"
        finally:
            stop.set()
            reader.join()
        door.hang_up_caller()
        code = door.wait_exit(timeout=30)
        assert code == 0, code


def test_telnet_commands_split_across_reads_are_not_keys():
    door, _ = start(line="fd:3,telnet")
    with door:
        wait_raw(door, bytes([IAC, WILL, 1, IAC, WILL, 3]))
        door.wait_for(PROMPT, where="caller")
        mark = len(door.caller.raw)
        pieces = [bytes([IAC]), bytes([DO, 24, IAC, SB]), bytes([24, 1, IAC]),
                  bytes([SE, IAC, WILL]), bytes([31]) + b"v", b"\r\x00"]
        for piece in pieces:
            door.send_caller(piece)
            door.settle(0.15)
        raw = bytes(door.caller.raw)
        assert bytes([IAC, WONT, 24]) in raw[mark:]
        assert bytes([IAC, DONT, 31]) in raw[mark:]
        wait_raw(door, ABOUT.encode(), mark)
        wait_raw(door, PROMPT.encode(), mark + len(ABOUT))
        mark = len(door.caller.raw)
        door.send_caller("q")
        wait_raw(door, b"Returning to BBS...", mark)
        assert door.wait_exit() == 0


if __name__ == "__main__":
    harness.run_cases([
        test_socket_caller_sees_the_colour_menu_and_types_keys,
        test_pty_caller_sees_the_colour_menu_and_types_keys,
        test_unanswered_probe_gives_the_plain_screens,
        test_caller_hanging_up_in_a_form_ends_with_code_zero_and_a_whole_table,
        test_a_megabyte_of_noise_neither_crashes_nor_hangs,
        test_telnet_commands_split_across_reads_are_not_keys,
    ])
