"""Downloading the list from the built dalk with a caller on a socket pair.

The caller presses "W" for the download screen and a protocol key; the door runs
share/DSZ.COM (lrzsz) on the caller's line, and lrzsz's receiver on the caller's side
must get DALK.TXT exactly as the door wrote it. Afterwards the download screen is back
and the door still reads the caller's keys.
"""

import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BUILD = os.environ.get("DALK_BUILD_DIR", os.path.join(harness.SOURCE, "build"))
TOOL = os.path.join(BUILD, "bench", "dbase_tool")
BOARDS = 30
PROMPT = "left]:=->"
CSI = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]")
START = "Start your download now or press Ctrl-X several times to abort!"


def scratch_dir(prefix):
    """A temporary directory that is removed when the test ends, as the harness does."""
    path = tempfile.mkdtemp(prefix=prefix)
    if not os.environ.get("DALK_KEEP_WORKDIRS"):
        atexit.register(shutil.rmtree, path, True)
    return path


def door_sys(name="Remote Caller", minutes=60):
    """DOOR.SYS for a caller on COM1 at 38400 with colour."""
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = name, "10", str(minutes), "GR"
    return "\r\n".join(lines) + "\r\n"


def prepare(boards=BOARDS):
    work = harness.make_workdir(extra={"DOOR.SYS": door_sys()})
    shutil.copy(os.path.join(harness.SHARE, "DSZ.COM"), work)
    os.chmod(os.path.join(work, "DSZ.COM"), 0o755)
    if boards and os.access(TOOL, os.X_OK):
        subprocess.run([TOOL, "create", work, str(boards)], check=True,
                       stdout=subprocess.DEVNULL)
        return work, boards
    return work, 0


def start(work):
    door = harness.Door(["DALK.CFG"], work, caller="socket")
    door.wait_for(PROMPT, where="caller")
    return door


def plain(door, where="caller"):
    """What the caller (or the console) was sent so far, without control sequences."""
    screen = door.caller if where == "caller" else door.console
    return CSI.sub(b"", bytes(screen.raw))


def wait_raw(door, after, *texts, timeout=10.0, where="caller"):
    """Waits until the texts came from the door in this order after a point of its plain
    output; returns the point after the last of them."""
    deadline = time.monotonic() + timeout
    while True:
        at = after
        sent = plain(door, where)
        for text in texts:
            found = sent.find(text.encode("latin-1"), at)
            if found < 0:
                break
            at = found + len(text)
        else:
            return at
        if time.monotonic() > deadline or door.proc.poll() is not None:
            screen = door.console if where == "console" else door.caller
            raise AssertionError("%r not sent after byte %d; the %s sees:\n%s" %
                                 (texts, after, where, screen.text()))
        door.pump()


def choose(door, key):
    """Sends a key on the download screen; returns the point after the start message."""
    mark = len(plain(door))
    door.send_caller(key)
    return wait_raw(door, mark, "\r\n" + START + "\r\n")


def leave(door):
    """"-" on the download screen: back at the menu, without the start message."""
    mark = len(plain(door))
    door.send_caller("-")
    wait_raw(door, mark, PROMPT)
    assert START.encode("latin-1") not in plain(door)[mark:]


def receive(door, receiver, where="caller", timeout=60):
    """Runs an lrzsz receiver on the caller's end of the line (or the sysop's terminal) as a
    terminal program would; what the door sends also goes onto that screen."""
    into = scratch_dir("dalk-caller-")
    screen = door.caller if where == "caller" else door.console
    line = door.caller_sock.fileno() if where == "caller" else door.master
    code, errors = harness.relay(receiver, line, screen.feed, into, timeout=timeout,
                                 raw_tty=where == "console")
    assert code == 0, (receiver, code, errors[-400:])
    return into


def back_at_the_screen(door, mark):
    """The download screen is drawn again after the start message."""
    wait_raw(door, mark, "Zmodem", PROMPT)


def open_download(door, key):
    """A menu key that opens the download screen; waits until it is drawn."""
    mark = len(plain(door))
    door.send_caller(key)
    wait_raw(door, mark, "Zmodem", PROMPT)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def test_zmodem_delivers_the_file_the_door_wrote():
    work, boards = prepare()
    with start(work) as door:
        open_download(door, "w")
        written = read(os.path.join(work, "DALK.TXT"))
        # The export was written before the screen came up: head, boards, end.
        assert written.startswith(b"File: DALK.TXT\r\n"), written[:40]
        assert written.endswith(b"End of info\r\n")
        assert written.count(b"\r\n") == 3 + 9 * boards + 1

        mark = choose(door, "z")
        got = receive(door, ["rz", "-u", "-y"])
        assert os.listdir(got) == ["DALK.TXT"], os.listdir(got)
        assert read(os.path.join(got, "DALK.TXT")) == written

        back_at_the_screen(door, mark)
        leave(door)
        door.send_caller("q")
        assert door.wait_exit() == 0
        assert read(os.path.join(work, "DALK.TXT")) == written


def test_ymodem_and_xmodem_follow_one_another_on_the_same_screen():
    work, _ = prepare()
    with start(work) as door:
        open_download(door, "3")
        written = read(os.path.join(work, "DALK.TXT"))

        mark = choose(door, "Y")
        got = receive(door, ["rb", "-u", "-y"])
        assert read(os.path.join(got, "DALK.TXT")) == written
        back_at_the_screen(door, mark)

        mark = choose(door, "1")
        got = receive(door, ["rx", "-c", "list.txt"])
        data = read(os.path.join(got, "list.txt"))
        # Xmodem has no length: the last 128-byte block is filled up with Ctrl-Z.
        assert data[:len(written)] == written
        assert len(data) % 128 == 0 and set(data[len(written):]) <= {0x1A}
        back_at_the_screen(door, mark)

        leave(door)
        door.send_caller("8")
        assert door.wait_exit() == 0


def test_a_local_logon_sends_over_the_sysops_terminal():
    work, _ = prepare()
    with harness.local_logon(work) as door:
        door.wait_for(PROMPT)
        door.send_console("W")
        door.wait_for("Zmodem")
        door.wait_for(PROMPT)
        door.send_console("Z")
        # The start message is drawn before the console hands the terminal over.
        door.wait_for(START)
        mark = len(plain(door, "console"))
        into = receive(door, ["rz", "-u", "-y"], where="console")
        assert read(os.path.join(into, "DALK.TXT")) == read(os.path.join(work, "DALK.TXT"))
        # The console takes the terminal back and draws it whole. What the door does next
        # depends on the receiver's last bytes, which reach it as keys (a digit of a Zmodem
        # frame can start another transfer), so the run ends here; the way back to the
        # menu after a transfer is the socket caller's case above.
        wait_raw(door, mark, "Zmodem", "Time Left", where="console")


def test_a_missing_or_broken_transfer_program_leads_back_to_the_screen():
    for what in ("missing", "not executable", "failing"):
        work, _ = prepare(boards=0)
        program = os.path.join(work, "DSZ.COM")
        if what == "missing":
            os.remove(program)
        elif what == "not executable":
            os.chmod(program, 0o644)
        else:
            with open(program, "w") as f:
                f.write("#!/bin/sh\nexit 9\n")
        with start(work) as door:
            open_download(door, "W")
            mark = choose(door, "Z")
            back_at_the_screen(door, mark)
            leave(door)
            door.send_caller("Q")
            assert door.wait_exit() == 0, what


if __name__ == "__main__":
    harness.run_cases([
        test_zmodem_delivers_the_file_the_door_wrote,
        test_ymodem_and_xmodem_follow_one_another_on_the_same_screen,
        test_a_local_logon_sends_over_the_sysops_terminal,
        test_a_missing_or_broken_transfer_program_leads_back_to_the_screen,
    ])
