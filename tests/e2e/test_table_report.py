"""A table the door cannot use, on a node that runs headless (the usual Linux set-up): the
caller is told in his words, and the sysop finds the table layer's reason on standard error,
since there is no console to show it on."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402

PROMPT = "left]:=->"


def door_sys():
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = "Remote Caller", "10", "60", "GR"
    return "\r\n".join(lines) + "\r\n"


def test_a_refused_table_is_told_to_the_caller_and_to_standard_error():
    damaged = b"\x8b" + bytes(511)  # a dBase IV table with a memo file
    work = harness.make_workdir(extra={"DOOR.SYS": door_sys(), "DALK.DBF": damaged})
    # No console: standard output is /dev/null, standard error stays readable on the pty.
    with harness.Door(["DALK.CFG"], work, caller="socket", console=False) as door:
        door.wait_for(PROMPT, where="caller")
        door.send_caller("B")
        door.wait_for("Sorry, the list cannot be used right now.", where="caller")
        door.wait_for("dBase error 15: Not a dBase III file")
        door.wait_for("DALK.DBF not a dBase III file")
        door.send_caller("\r")
        door.wait_for(PROMPT, where="caller")
        door.send_caller("Q")
        assert door.wait_exit() == 0
    assert open(os.path.join(work, "DALK.DBF"), "rb").read() == damaged


if __name__ == "__main__":
    harness.run_cases([
        test_a_refused_table_is_told_to_the_caller_and_to_standard_error,
    ])
