"""The door's start-up on the built dalk under a pseudo-terminal.

A start-up failure must show its message on the sysop's console and end with exit code 0;
a "/L" local logon asks for the name and shows it on the status line; --check and
--version answer without starting the door.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402


def write(work, name, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(work, name), mode) as f:
        f.write(data)


def expect_abort(args, message, files=None):
    work = harness.make_workdir(screens=False)
    for name, data in (files or {}).items():
        write(work, name, data)
    with harness.Door(args, work) as door:
        door.wait_for(message)
        assert door.wait_exit() == 0
        text = door.console.text()
        assert "\u25a0 " + message in text, text  # after the block 0xFE and a blank
        assert "Time Left" not in text


def test_no_argument():
    expect_abort([], "ERROR: Config file name not specified on command line!")
    work = harness.make_workdir(screens=False)
    with harness.Door([], work) as door:
        door.wait_for('Run "dalk --help" for the command line.')
        assert door.wait_exit() == 0


def test_an_unknown_option_prints_the_usage_and_ends_with_2():
    work = harness.make_workdir(screens=False)
    for args in (["--bogus"], ["--"], ["DALK.CFG", "--bogus"], ["--check", "DALK.CFG", "--x"],
                 ["--help", "--verbose"]):
        run = run_plain(args, work)
        err = run.stderr.decode("latin-1")
        assert run.returncode == 2, (args, run)
        assert run.stdout == b"", (args, run.stdout)
        assert "Usage: dalk CONFIG" in err and "--help" in err, (args, err)
        assert args[-1] in err, (args, err)
    # Not options of this program: one dash, a slash, or a file named so.
    for args in (["-x"], ["/L"]):
        run = run_plain(args, work)
        assert run.returncode == 0 and b"Unable to open file" in run.stdout + run.stderr, run


def test_missing_configuration():
    expect_abort(["NOPE.CFG"], "ERROR: Unable to open file 'NOPE.CFG'!")


def test_configuration_with_letters_as_the_locked_speed():
    expect_abort(["BAD.CFG"], "Error in configuration file 'BAD.CFG'!",
                 {"BAD.CFG": "GAP\r\n/tmp/\r\n\r\n\r\nfast\r\n"})


def test_unknown_bbs_kind_shown_upper_cased():
    expect_abort(["ODD.CFG"], "Error in configuration--invalid BBS type 'MAXIMUS '!",
                 {"ODD.CFG": "maximus \n/tmp/\n\n\n0\n"})


def test_missing_drop_file():
    work = harness.make_workdir(screens=False)
    with harness.Door(["DALK.CFG"], work) as door:
        door.wait_for("ERROR: " + work.upper() + "/DOOR.SYS not found!")
        assert door.wait_exit() == 0


def test_irq_16():
    work = harness.make_workdir(screens=False)
    write(work, "door.sys", "COM0:\n0\n\n1\n")
    with harness.Door(["DALK.CFG", "16"], work) as door:
        door.wait_for("ERROR: Invalid Nonstandard IRQ!")
        assert door.wait_exit() == 0


def test_local_logon_asks_until_a_name_is_typed():
    work = harness.make_workdir()
    with harness.Door(["DALK.CFG", "/l"], work) as door:
        door.wait_for("Local Logon")
        door.wait_for("Please enter your name:")
        door.send_console("\r")
        door.settle(0.3)
        assert door.console.text().count("Please enter your name:") == 2, door.console.text()
        door.send_console("Sysop Sam\r")
        door.wait_for("Time Left")
        assert door.console.row(24)[1:10] == "Sysop Sam", door.console.row(24)
        assert "Security Level: 0" in door.console.row(25)
        door.send_console("F9")
        assert door.wait_exit() == 0


def project_version():
    with open(os.path.join(harness.SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(dalk VERSION ([0-9.]+)", f.read()).group(1)


def run_plain(args, cwd, env=None):
    full = {k: v for k, v in os.environ.items() if not k.startswith("DALK_") or k == "DALK_BINARY"}
    full.update(env or {})
    return subprocess.run([harness.BINARY] + args, cwd=cwd, env=full, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=30)


def test_check_reports_and_opens_no_line():
    work = harness.make_workdir(screens=False)
    write(work, "Door.Sys", "COM2:\r\n14400\r\n8\r\n1\r\n\r\n\r\n\r\n\r\n\r\nJOHN DOE\r\n")
    run = run_plain(["--check", "DALK.CFG"], work, {"DALK_COM2": "/nonexistent/tty"})
    out = run.stdout.decode("latin-1")
    # The door would not start on a line that is not there, and says so with the reason.
    assert run.returncode == 1, out
    assert os.path.join(work, "Door.Sys") in out, out
    assert '"JOHN DOE"' in out, out
    assert "/nonexistent/tty" in out and "DALK_COM2" in out, out
    assert ("Problem: the caller's line /nonexistent/tty (port 2, DALK_COM2 is set) cannot be "
            "opened: No such file or directory") in out, out
    assert "The door would start." not in out, out
    run = run_plain(["--check", "DALK.CFG", "16"], work)
    assert run.returncode == 1
    assert b"ERROR: Invalid Nonstandard IRQ!" in run.stdout


def test_version():
    run = run_plain(["--version"], "/")
    assert run.returncode == 0
    assert run.stdout == b"dalk %s\n" % project_version().encode(), run.stdout


if __name__ == "__main__":
    harness.run_cases([
        test_no_argument, test_an_unknown_option_prints_the_usage_and_ends_with_2,
        test_missing_configuration,
        test_configuration_with_letters_as_the_locked_speed, test_unknown_bbs_kind_shown_upper_cased,
        test_missing_drop_file, test_irq_16, test_local_logon_asks_until_a_name_is_typed,
        test_check_reports_and_opens_no_line, test_version,
    ])
