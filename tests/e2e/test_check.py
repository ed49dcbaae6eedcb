"""dalk --check tells the truth, as the user the door runs as.

As an unprivileged user (nobody, when the test runs as root) in a node directory it may not
write, with a caller's line only root may open, --check names each problem with the
system's reason and ends with 1; the real start then ends with the line's reason, shown
once. Where everything holds it says "The door would start." and ends with 0. A drop file
that is a named pipe is called one.
"""

import atexit
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

DROP = ("COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\nY\r\nY\r\nSample Caller\r\n"
        "Springfield\r\n555-0100\r\n555-0199\r\nSECRET\r\n10\r\n12\r\n12/01/26\r\n3600\r\n60\r\n"
        "GR\r\n")


def unprivileged():
    """A preexec function that drops to nobody when the test runs as root, else None."""
    if os.geteuid() != 0:
        return None
    who = pwd.getpwnam("nobody")

    def drop():
        os.setgroups([])
        os.setgid(who.pw_gid)
        os.setuid(who.pw_uid)
    return drop


def node(line_mode, dir_mode):
    """A node directory with the screens, DSZ.COM, a drop file on COM1 and a caller's line
    (a file standing in for the serial device, created with line_mode)."""
    work = harness.make_workdir(extra={"DOOR.SYS": DROP})
    shutil.copy(os.path.join(harness.SHARE, "DSZ.COM"), work)
    line = os.path.join(work, "ttyS0")
    with open(line, "w"):
        pass
    os.chmod(line, line_mode)
    os.chmod(work, dir_mode)
    return work, line


def binary_for_anyone():
    """The built door copied where any user may run it (the build tree may sit in a
    directory that nobody cannot enter, such as root's home)."""
    place = tempfile.mkdtemp(prefix="dalk-bin-")
    atexit.register(shutil.rmtree, place, True)
    os.chmod(place, 0o755)
    binary = os.path.join(place, "dalk")
    shutil.copy(harness.BINARY, binary)
    os.chmod(binary, 0o755)
    return binary


BINARY_FOR_ANYONE = binary_for_anyone()


def run(args, work, line, as_nobody):
    env = harness.plain_env({"DALK_COM1": line})
    binary = BINARY_FOR_ANYONE if as_nobody else harness.BINARY
    return subprocess.run([binary] + args, cwd=work, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60,
                          preexec_fn=unprivileged() if as_nobody else None)


def test_an_unprivileged_check_in_a_read_only_directory_ends_with_1_and_the_reasons():
    # As root the files are root's and the check runs as nobody; as anyone else the check
    # runs as that user, whom the permission bits bind as well.
    root = os.geteuid() == 0
    work, line = node(0o600 if root else 0o000, 0o755 if root else 0o555)
    try:
        result = run(["--check", "DALK.CFG"], work, line, True)
        out = result.stdout
        assert result.returncode == 1, out
        assert "The door would start." not in out, out
        assert ("Problem: the caller's line %s (port 1, DALK_COM1 is set) cannot be opened: "
                "Permission denied" % line) in out, out
        assert 'Problem: the node directory "%s" is not writable: Permission denied' % work in out, out
        assert "The door would not start: 2 problems above." in out, out

        start = run(["DALK.CFG"], work, line, True)
        told = start.stdout + start.stderr
        message = ("ERROR: Unable to open the caller's line: %s (port 1, DALK_COM1 is set): "
                   "Permission denied!" % line)
        assert told.count(message) == 1, told
    finally:
        os.chmod(work, 0o755)


def test_where_everything_holds_the_door_would_start():
    work, line = node(0o666, 0o777)
    result = run(["--check", "DALK.CFG"], work, line, True)
    assert result.returncode == 0, result.stdout
    assert "Problem:" not in result.stdout, result.stdout
    assert result.stdout.rstrip().endswith("The door would start."), result.stdout


def test_a_drop_file_that_is_a_named_pipe_is_called_one():
    work = harness.make_workdir()
    os.mkfifo(os.path.join(work, "DOOR.SYS"))
    result = run(["--check", "DALK.CFG"], work, "/dev/null", False)
    assert result.returncode == 1, result.stdout
    assert "DOOR.SYS is a named pipe (FIFO), not a file!" in result.stdout, result.stdout
    assert "not found" not in result.stdout, result.stdout


if __name__ == "__main__":
    harness.run_cases([
        test_an_unprivileged_check_in_a_read_only_directory_ends_with_1_and_the_reasons,
        test_where_everything_holds_the_door_would_start,
        test_a_drop_file_that_is_a_named_pipe_is_called_one,
    ])
