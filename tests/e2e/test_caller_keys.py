"""What real terminals send beyond letters, through the built dalk.

A caller on a pty (a serial terminal's way) presses the cursor, editing and function keys
of xterm and the Linux console at the menu and his terminal answers the door's requests:
nothing acts, and the menu keys still do. A caller with Debian's telnet client on the
socket a BBS hands over with DOOR32.SYS comm type 2 (DALK_TELNET unset) adds a board; it
is saved.
"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_download as dl  # noqa: E402
import test_line_telnet_transfer as tt  # noqa: E402

PROMPT = "left]:=->"
ABOUT = "Dalk v1.0 - Bulletin Board System listing door for BBSes"
BYE = "Returning to BBS..."

KEYS = [
    b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D",  # xterm's cursor keys (normal mode)
    b"\x1bOA", b"\x1bOB", b"\x1bOC", b"\x1bOD",  # and in application mode
    b"\x1b[2~", b"\x1b[3~", b"\x1b[5~", b"\x1b[6~", b"\x1bOH", b"\x1bOF",  # editing keys
    b"\x1bOP", b"\x1b[15~", b"\x1b[24~", b"\x1b[1;5A",  # F1, F5, F12, Ctrl-Up
    b"\x1b[[A", b"\x1b[1~", b"\x1b[4~",  # the Linux console's F1, Home, End
    b"\x1b[24;80R", b"\x1b[;R", b"\x1b[1;1;1R",  # cursor reports, two malformed
    b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29c",  # xterm's device attributes
    b"\x1b]11;rgb:0000/0000/0000\x1b\\",  # a colour report
]


def door32_sys(level):
    """DOOR32.SYS: comm type 2 (telnet) on handle 3, ANSI."""
    return "".join(line + "\n" for line in [
        "2", "3", "38400", "Some BBS", "7", "Tel Net", "TN", str(level), "60", "1", "1"])


def test_cursor_editing_and_function_keys_at_the_menu_through_a_pty():
    work = harness.make_workdir(extra={"DOOR.SYS": harness_door_sys()})
    with harness.Door(["DALK.CFG"], work, caller="pty", caller_encoding="cp437") as door:
        door.wait_for(PROMPT, where="caller")
        door.settle(0.5)
        menus = door.caller.text().count(PROMPT)
        mark = len(door.caller.raw)
        for key in KEYS:
            door.send_caller(key)
            door.pump(0.02)
        door.settle(1.0)
        after = bytes(door.caller.raw[mark:])
        assert after == b"", "the door answered the keys with %r" % after[:200]
        assert door.caller.text().count(PROMPT) == menus
        door.send_caller("4")
        door.wait_for(ABOUT, where="caller")
        door.send_caller("\x1b[B\r")  # Down does not end the pause; Enter does
        door.wait_for(PROMPT, where="caller")
        door.send_caller("Q")
        door.wait_for(BYE, where="caller")
        assert door.wait_exit() == 0


def harness_door_sys():
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = "Pty Caller", "10", "60", "GR"
    return "\r\n".join(lines) + "\r\n"


def test_a_board_added_through_debians_telnet_on_a_door32_telnet_socket_is_saved():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR32.SYS": door32_sys(10)})
    with open(os.path.join(work, "DALK.CFG"), "w") as f:
        f.write("\r\n".join(["DOOR32", work + "/", "", "", "0"]) + "\r\n")
    subprocess.run([dl.TOOL, "create", work, "1"], check=True, stdout=subprocess.DEVNULL)
    # No DALK_LINE and no DALK_TELNET: the drop file alone says the socket carries telnet.
    caller = tt.TelnetCaller(work, env={"DALK_LINE": ""})
    try:
        caller.wait("[1] or [L]")
        caller.wait(PROMPT)
        caller.key("A", "Name of BBS")
        for field, expect in (("The Telnet Board", "Location"), ("Netville", "Maximum baudrate"),
                              ("33600", "Modem equipment"), ("a socket", "Phone number"),
                              ("555-0100", "Other info"), ("typed over telnet", "Fidonet"),
                              ("2:1/2", "Is this correct (Y/n):")):
            caller.key(field + "\r", expect)  # the client sends Enter as CR NUL
        caller.key("Y", PROMPT)
        caller.key("Q", BYE)
        deadline = time.monotonic() + 10
        while caller.door.proc.poll() is None and time.monotonic() < deadline:
            caller.pump()
        assert caller.door.proc.poll() == 0
    finally:
        caller.close()
    with open(os.path.join(work, "DALK.DBF"), "rb") as f:
        table = f.read()
    assert b"The Telnet Board" in table, "the board was not saved"
    assert re.search(rb"Tel Net +", table), "the caller is not its owner"


if __name__ == "__main__":
    harness.run_cases([
        test_cursor_editing_and_function_keys_at_the_menu_through_a_pty,
        test_a_board_added_through_debians_telnet_on_a_door32_telnet_socket_is_saved,
    ])
