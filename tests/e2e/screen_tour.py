"""A caller's tour of every screen the door composes, on the built dalk with a caller on a
socket pair: the menu, the text display of the list, the numbered list, find, the add and
edit forms, chat and the about screen. Each step sends keys (the caller's or the sysop's)
and waits until the door has sent the text that ends the step's screen; the step keeps the
bytes the caller received for it and the caller's and the sysop's cells afterwards.

Used by test_screen_cells.py (the cells against fixtures recorded from an earlier door) and
by bench/screen_bytes.py (the bytes of each screen against their floor).
"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BUILD = os.environ.get("DALK_BUILD_DIR", os.path.join(harness.SOURCE, "build"))
TOOL = os.path.join(BUILD, "bench", "dbase_tool")
BOARDS = 30
PROMPT = "left]:=->"
PAUSE = "Press (Enter) to continue:"
CHAT_TITLE = "[ Chat Mode ]"
ADD = ["Joe's Board", "Zwolle", "28800", "USR Courier HST", "038-4211234", "Files", "2:500/1"]
EDIT = ["Joe's New Board", "Kampen", "33600", "ZyXEL", "038-1111111", "Mail", "2:500/2"]
ADD_LABELS = ["Name of BBS", "Location", "Maximum baudrate", "Modem equipment", "Phone number",
              "Other info", "Fidonet address"]
EDIT_LABELS = ["New name of BBS", "New location", "New baudrate", "New modem",
               "New phone number", "New other info", "New fido address"]

# (screen, who types, keys, what ends the screen on the caller's side). A screen of several
# steps (a form) is the sum of its steps' bytes.
STEPS = [("menu", None, b"", PROMPT)]
STEPS += [("list", "caller", b"1", "<S>top, <N>onstop"),
          ("list", "caller", b"s", PAUSE),
          ("menu", "caller", b"\r", PROMPT)]
STEPS += [("browse", "caller", b"2", "More (Y/n):"),
          ("browse", "caller", b"y", PAUSE),
          ("menu", "caller", b"\r", PROMPT)]
STEPS += [("find", "caller", b"f", "(ENTER=QUIT):"),
          ("find", "caller", b"n", "Start of the name:"),
          ("find", "caller", b"board 1\r", PAUSE),
          ("menu", "caller", b"\r", PROMPT)]
STEPS += [("add form", "caller", b"a", ADD_LABELS[0])]
STEPS += [("add form", "caller", (v + "\r").encode(), label)
          for v, label in zip(ADD[:-1], ADD_LABELS[1:])]
STEPS += [("add form", "caller", (ADD[-1] + "\r").encode(), "Is this correct (Y/n):"),
          ("menu", "caller", b"\r", PROMPT)]
STEPS += [("edit form", "caller", b"e", "More (Y/n):"),
          ("edit form", "caller", b"n", "(ENTER=QUIT):"),
          ("edit form", "caller", b"%d\r" % (BOARDS + 1), EDIT_LABELS[0])]
STEPS += [("edit form", "caller", (v + "\r").encode(), label)
          for v, label in zip(EDIT[:-1], EDIT_LABELS[1:])]
STEPS += [("edit form", "caller", (EDIT[-1] + "\r").encode(), "Is this correct (Y/n):"),
          ("edit form", "caller", b"y", PAUSE),
          ("menu", "caller", b"\r", PROMPT)]
STEPS += [("chat", "console", harness.KEYS["F10"], CHAT_TITLE),
          ("chat", "console", b"hello caller\r", "hello caller"),
          ("chat", "caller", b"hi sysop\r", "hi sysop"),
          ("chat", "console", harness.KEYS["ESC"], PROMPT)]  # the screen before comes back
STEPS += [("about", "caller", b"4", PAUSE),
          ("menu", "caller", b"\r", PROMPT)]

SCREENS = ["menu", "list", "browse", "find", "add form", "edit form", "chat", "about"]


def door_sys(name="Joe Caller"):
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = name, "10", "60", "GR"
    return "\r\n".join(lines) + "\r\n"


def prepare():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR.SYS": door_sys()})
    subprocess.run([TOOL, "create", work, str(BOARDS)], check=True, stdout=subprocess.DEVNULL)
    return work


def cells(screen):
    """The cells as the eye sees them: per row the text and runs of (from column, columns,
    foreground, background, bold). A blank shows only its background, and the terminal's
    default colours are light grey on black. (pyte shows no blinking.)"""
    rows = []
    for y in range(screen.lines):
        line = screen.buffer[y]
        text, runs = "", []
        for x in range(screen.columns):
            c = line[x]
            bg = "black" if c.bg == "default" else c.bg
            if c.data in (" ", ""):
                look = ("", bg, False)
            else:
                look = ("white" if c.fg == "default" else c.fg, bg, bool(c.bold))
            text += c.data or " "
            if runs and runs[-1][2:] == list(look) and runs[-1][0] + runs[-1][1] == x:
                runs[-1][1] += 1
            else:
                runs.append([x, 1] + list(look))
        rows.append({"text": text, "runs": runs})
    return {"rows": rows, "cursor": [screen.cursor.x, screen.cursor.y]}


def _wait_caller(door, needle, mark, timeout=20.0):
    wanted = needle.encode("latin-1")
    deadline = time.monotonic() + timeout
    # A text drawn in pieces (the chat's title) is found on the screen instead.
    while bytes(door.caller.raw).find(wanted, mark) < 0 and \
            not (len(door.caller.raw) > mark and needle in door.caller.text()):
        if time.monotonic() > deadline or door.proc.poll() is not None:
            raise AssertionError("%r not sent; the caller sees:\n%s" %
                                 (needle, door.caller.text()))
        door.pump()
    door.pump(0)


def _wait_console(door, needle, timeout=20.0):
    """Until the console shows the step's text and has drawn everything it was sent."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        seen = len(door.console.raw)
        door.pump(0.1)
        if needle in door.console.text() and len(door.console.raw) == seen:
            return
    raise AssertionError("%r not shown on the console:\n%s" % (needle, door.console.text()))


def run(charset, binary=None, env=None):
    """Runs the tour for a caller of the character set ("cp437" or "utf8"). Returns a list
    of steps: (screen, bytes the caller received, caller cells, console cells)."""
    if binary is not None:
        harness.BINARY = binary
    work = prepare()
    full_env = {"DALK_CHARSET": charset}
    full_env.update(env or {})
    encoding = "cp437" if charset == "cp437" else "utf-8"
    steps = []
    with harness.Door(["DALK.CFG"], work, caller="socket", env=full_env,
                      caller_encoding=encoding) as door:
        for screen, who, keys, needle in STEPS:
            mark = len(door.caller.raw)
            if who == "caller":
                door.send_caller(keys)
            elif who == "console":
                door.send_console(keys)
            _wait_caller(door, needle, mark)
            _wait_console(door, needle)
            steps.append((screen, bytes(door.caller.raw[mark:]), cells(door.caller.screen),
                          cells(door.console.screen)))
        door.send_caller(b"q")
        door.wait_exit()
    return steps


CSI = re.compile(rb"\x1b\[([0-9;?]*)([ -/]*[@-~])")
