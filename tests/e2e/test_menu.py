"""The main menu of the built dalk: its screen, its keys, the access rule and the way back.

A caller comes in on a socket pair with DOOR.SYS, his terminal a pyte screen that answers
the ANSI probe; one case is a local logon at the sysop's console (a pty). RURIDOZ.CFG
decides who may add, edit and delete.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = "left]:=->"
REFUSAL = "You must have Visiting Sysop access rights to add,edit or delete!"
PAUSE = "Press (Enter) to continue:"
ABOUT = "Dalk v1.0 - Bulletin Board System listing door for BBSes"
ADD_HEADING = "Add a BBS to the list"


def door_sys(name="Remote Caller", level=10, minutes=60):
    """DOOR.SYS for a caller on COM1 at 38400 with colour."""
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = name, str(level), str(minutes), "GR"
    return "\r\n".join(lines) + "\r\n"


def caller_door(level=10, ruridoz="LEVEL=10\r\n", minutes=60):
    work = harness.make_workdir(ruridoz=ruridoz, extra={"DOOR.SYS": door_sys(level=level,
                                                                            minutes=minutes)})
    # A terminal of the PC character set, so that the screens reach it byte for byte.
    door = harness.Door(["DALK.CFG"], work, caller="socket", caller_encoding="cp437")
    try:
        door.wait_for(PROMPT, where="caller")
    except Exception:
        door.close()
        raise
    return door, work


def press(door, key, expect, where="caller"):
    """Sends a key and waits for the text it must bring."""
    mark = len(door.caller.raw if where == "caller" else door.console.raw)
    if where == "caller":
        door.send_caller(key)
    else:
        door.send_console(key)
    screen = door.caller if where == "caller" else door.console
    door.wait_for(expect, where=where)
    return bytes(screen.raw[mark:])


def test_the_menu_shows_the_keys_and_the_minutes_left():
    door, _ = caller_door(minutes=45)
    with door:
        text = door.caller.text()
        for key in ("[1] or [L]", "[2] or [B]", "[3] or [W]", "[4] or [V]", "[5] or [A]",
                    "[6] or [E]", "[7] or [D]", "[8] or [Q]", "[9] or [G]"):
            assert key in text, key
        assert "          [45 left]:=->" in text or "          [44 left]:=->" in text, text
        raw = bytes(door.caller.raw)
        assert b"\xc9\xcd\xcd" in raw and b"\x1b[" in raw, "the ANSI screen, as the caller answered the probe"
        press(door, "q", "Returning to BBS...")
        assert door.wait_exit() == 0


def test_the_about_screen_and_back():
    door, _ = caller_door()
    with door:
        press(door, "v", PAUSE)
        text = door.caller.text()
        assert ABOUT in text
        # Name, version, what it is and the licence; nothing about how it was made.
        assert "Version 1." in text and "MIT licence" in text, text
        assert "Written in" not in text and "kit" not in text, text
        press(door, "\r", PROMPT)
        press(door, "Q", "Returning to BBS...")
        assert door.wait_exit() == 0


def test_guarded_keys_are_refused_below_or_above_the_configured_level():
    for level in (5, 20):
        door, _ = caller_door(level=level, ruridoz="LEVEL=10\r\n")
        with door:
            for key in ("a", "E", "d", "5", "6", "7"):
                out = press(door, key, PAUSE)
                assert REFUSAL.encode() in out, (level, key)
                assert ADD_HEADING.encode() not in out
                press(door, "\r", PROMPT)
            press(door, "q", "Returning to BBS...")
            assert door.wait_exit() == 0


def test_guarded_keys_open_for_the_configured_level():
    door, _ = caller_door(level=10, ruridoz="SYSOP LEVEL=10\r\nignored=20\r\n")
    with door:
        out = press(door, "a", "Name of BBS")
        assert ADD_HEADING.encode() in out and REFUSAL.encode() not in out
        press(door, "\r", PROMPT)
        press(door, "e", "Enter the number of your BBS.")
        press(door, "\r", PAUSE)
        press(door, "\r", PROMPT)
        press(door, "8", "Returning to BBS...")
        assert door.wait_exit() == 0


def test_the_list_keys_show_the_text_and_the_numbered_list():
    door, work = caller_door()
    with door:
        press(door, "b", PAUSE)
        assert "No  Name                    Phone Nr." in door.caller.text()
        press(door, "\r", PROMPT)
        press(door, "l", "End of info")
        # The text display reads the table itself; the download writes DALK.TXT.
        assert not os.path.exists(os.path.join(work, "DALK.TXT"))
        press(door, "\r", PROMPT)
        press(door, "w", "Download the list of Bulletin Board Systems")
        assert os.path.exists(os.path.join(work, "DALK.TXT"))
        press(door, "-", "About this door")
        press(door, "q", "Returning to BBS...")
        assert door.wait_exit() == 0


def test_hang_up_ends_the_door_with_exit_code_zero():
    door, _ = caller_door()
    with door:
        door.send_caller("g")
        assert door.wait_exit() == 0


def test_a_local_logon_runs_the_menu_at_the_console():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    with harness.local_logon(work, name="Local Sysop") as door:
        door.wait_for(PROMPT)
        assert "[4] or [V]" in door.console.text()
        press(door, "4", PAUSE, where="console")
        assert ABOUT in door.console.text()
        press(door, "\r", PROMPT, where="console")
        # A local logon has level 0, which RURIDOZ.CFG's 10 does not open.
        press(door, "a", PAUSE, where="console")
        assert REFUSAL in door.console.text()
        press(door, "\r", PROMPT, where="console")
        press(door, "8", "Returning to BBS...", where="console")
        assert door.wait_exit() == 0
    # An explicit level 0 opens the keys to level 0.
    work = harness.make_workdir(ruridoz="LEVEL=0\r\n")
    with harness.local_logon(work, name="Local Sysop") as door:
        door.wait_for(PROMPT)
        press(door, "a", "Name of BBS", where="console")
        assert ADD_HEADING in door.console.text(), "LEVEL=0: level 0 has the rights"
        press(door, "\r", PROMPT, where="console")
        press(door, "q", "Returning to BBS...", where="console")
        assert door.wait_exit() == 0


def test_without_a_usable_level_no_one_has_the_rights_and_the_sysop_is_told():
    # A missing, empty, "="-less or non-numeric RURIDOZ.CFG once gave level 0 the rights.
    for ruridoz, note in ((None, "RURIDOZ.CFG is missing"), ("", "holds no level"),
                          ("LEVEL 0\r\n", "holds no level"), ("LEVEL=X\r\n", "holds no level")):
        work = harness.make_workdir(ruridoz=ruridoz)
        with harness.local_logon(work, name="Local Sysop") as door:
            door.wait_for(PROMPT)
            press(door, "a", PAUSE, where="console")
            assert REFUSAL in door.console.text(), ruridoz
            press(door, "\r", PROMPT, where="console")
            press(door, "q", "Returning to BBS...", where="console")
            assert door.wait_exit() == 0
            door.wait_for(note)
        check = harness.run_check(work, ("DALK.CFG", "/L"))
        assert note in check, check


CASES = [
    test_without_a_usable_level_no_one_has_the_rights_and_the_sysop_is_told,
    test_the_menu_shows_the_keys_and_the_minutes_left,
    test_the_about_screen_and_back,
    test_guarded_keys_are_refused_below_or_above_the_configured_level,
    test_guarded_keys_open_for_the_configured_level,
    test_the_list_keys_show_the_text_and_the_numbered_list,
    test_hang_up_ends_the_door_with_exit_code_zero,
    test_a_local_logon_runs_the_menu_at_the_console,
]


if __name__ == "__main__":
    harness.run_cases(CASES)
