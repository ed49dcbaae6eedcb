"""share/DSZ.COM: the door's command tail turned into an lrzsz sender.

Real transfers run against lrzsz's receivers on the other end of a socket pair; a
stand-in sender on PATH records how the tail was mapped; bad tails must be refused.
"""

import atexit
import os
import shutil
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import SHARE, run_cases  # noqa: E402

ADAPTER = os.path.join(SHARE, "DSZ.COM")
TIMEOUT = 60


def scratch_dir(prefix):
    """A temporary directory that is removed when the test ends, as the harness does."""
    path = tempfile.mkdtemp(prefix=prefix)
    if not os.environ.get("DALK_KEEP_WORKDIRS"):
        atexit.register(shutil.rmtree, path, True)
    return path


def export_text(entries):
    """A DALK.TXT as the door writes it, of a length that is no multiple of 128."""
    dashes = b"-" * 79
    lines = [b"File: DALK.TXT", b"Contents: List of Bulletin Board Systems", dashes]
    for i in range(entries):
        lines += [(b"Board %d" % i).ljust(35), b"Somewhere".ljust(28), b"14400",
                  b"Sysop Name".ljust(30), b"v.32bis".ljust(40), b"555-0100".ljust(15),
                  bytes(range(0xA0, 0xC8)), b"2:500/%d" % i, dashes]
    lines.append(b"End of info")
    return b"".join(line + b"\r\n" for line in lines)


def sender_dir(name="DALK.TXT", data=None):
    work = scratch_dir("dalk-dsz-")
    with open(os.path.join(work, name), "wb") as f:
        f.write(export_text(40) if data is None else data)
    return work


def transfer(protocol, receiver):
    """Sends DALK.TXT by the door's tail to an lrzsz receiver; returns the sent bytes,
    the receiver's directory and both exit codes."""
    send = sender_dir()
    receive = scratch_dir("dalk-rz-")
    ours, theirs = socket.socketpair()
    try:
        adapter = subprocess.Popen(
            [ADAPTER, "port", "1", "speed", "38400", protocol, "dalk.txt"], cwd=send,
            stdin=ours, stdout=ours, stderr=subprocess.PIPE)
        rx = subprocess.Popen(receiver, cwd=receive, stdin=theirs, stdout=theirs,
                              stderr=subprocess.PIPE)
    finally:
        ours.close()
        theirs.close()
    try:
        codes = (adapter.wait(TIMEOUT), rx.wait(TIMEOUT))
    finally:
        for p in (adapter, rx):
            if p.poll() is None:
                p.kill()
    assert codes == (0, 0), "exit codes %r\nsender: %r\nreceiver: %r" % (
        codes, adapter.stderr.read(), rx.stderr.read())
    with open(os.path.join(send, "DALK.TXT"), "rb") as f:
        sent = f.read()
    return sent, receive


def test_zmodem_and_ymodem_deliver_the_file_byte_for_byte_under_its_name():
    # -u keeps the upper-case name the door gave the file (lrzsz lowers it otherwise).
    for protocol, receiver in (("sz", ["rz", "-u", "-y"]), ("sb", ["rb", "-u", "-y"])):
        sent, receive = transfer(protocol, receiver)
        assert os.listdir(receive) == ["DALK.TXT"], (protocol, os.listdir(receive))
        with open(os.path.join(receive, "DALK.TXT"), "rb") as f:
            assert f.read() == sent, protocol


def test_xmodem_delivers_the_file_padded_to_whole_blocks():
    sent, receive = transfer("sx", ["rx", "-c", "received"])
    with open(os.path.join(receive, "received"), "rb") as f:
        got = f.read()
    # Xmodem carries no length: the last 128-byte block is filled up with Ctrl-Z.
    assert len(sent) % 128 != 0
    assert len(got) == (len(sent) + 127) // 128 * 128
    assert got[:len(sent)] == sent
    assert set(got[len(sent):]) == {0x1A}


def fake_sender_path(name):
    """A PATH directory whose lrzsz sender (under name) records its arguments."""
    bin_dir = scratch_dir("dalk-bin-")
    for tool in ("tr",):
        os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
    if name:
        script = os.path.join(bin_dir, name)
        with open(script, "w") as f:
            f.write('#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a"; done > args.txt\n')
        os.chmod(script, 0o755)
    return bin_dir


def run_adapter(args, cwd, path=None):
    env = dict(os.environ)
    if path is not None:
        env["PATH"] = path
    return subprocess.run([ADAPTER] + args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=TIMEOUT)


def test_the_tail_maps_onto_the_sender_and_finds_the_file_the_dos_way():
    cases = [
        # protocol, file in the tail, files present, sender name, expected arguments
        ("sx", "dalk.txt", ["DALK.TXT"], "sz", ["-q", "--xmodem", "DALK.TXT"]),
        ("sb", "dalk.txt", ["DALK.TXT"], "sz", ["-q", "--ymodem", "DALK.TXT"]),
        ("sz", "dalk.txt", ["DALK.TXT"], "sz", ["-q", "DALK.TXT"]),
        ("sz", "dalk.txt", ["DALK.TXT"], "lsz", ["-q", "DALK.TXT"]),
        ("SZ", "Dalk.Txt", ["dalk.TXT"], "sz", ["-q", "dalk.TXT"]),
        ("sz", "dalk.txt", ["dalk.txt", "DALK.TXT"], "sz", ["-q", "dalk.txt"]),
    ]
    for protocol, name, present, sender, expected in cases:
        work = scratch_dir("dalk-dsz-")
        for p in present:
            with open(os.path.join(work, p), "wb") as f:
                f.write(b"x")
        done = run_adapter(["port", "2", "speed", "19200", protocol, name], work,
                           path=fake_sender_path(sender))
        assert done.returncode == 0, (protocol, name, done.stderr)
        with open(os.path.join(work, "args.txt")) as f:
            assert f.read().split("\n")[:-1] == expected, (protocol, name, present, sender)


def test_tails_it_does_not_understand_are_refused_on_stderr_with_code_2():
    work = sender_dir()
    os.mkdir(os.path.join(work, "sub"))
    bad = [
        [],
        ["port", "1", "speed", "2400"],
        ["port", "1", "speed", "2400", "sz"],
        ["port", "1", "speed", "2400", "sz", "dalk.txt", "more"],
        ["com", "1", "speed", "2400", "sz", "dalk.txt"],
        ["port", "x", "speed", "2400", "sz", "dalk.txt"],
        ["port", "1", "baud", "2400", "sz", "dalk.txt"],
        ["port", "1", "speed", "24k", "sz", "dalk.txt"],
        ["port", "1", "speed", "2400", "rz", "dalk.txt"],
        ["port", "1", "speed", "2400", "sz", "-c"],
        ["port", "1", "speed", "2400", "sz", "--help"],
        ["port", "1", "speed", "2400", "sz", "/etc/passwd"],
        ["port", "1", "speed", "2400", "sz", "sub/../DALK.TXT"],
    ]
    for args in bad:
        done = run_adapter(args, work, path=fake_sender_path("sz"))
        assert done.returncode == 2, (args, done.returncode, done.stderr)
        assert done.stderr.startswith(b"DSZ.COM: "), (args, done.stderr)
        assert not os.path.exists(os.path.join(work, "args.txt")), args


def test_a_missing_file_or_a_missing_lrzsz_is_reported():
    work = sender_dir(name="OTHER.TXT")
    for name in ("dalk.txt", "$(touch pwned)", "*"):
        done = run_adapter(["port", "1", "speed", "2400", "sz", name], work,
                           path=fake_sender_path("sz"))
        assert done.returncode == 3 and name.encode() in done.stderr, done
    assert sorted(os.listdir(work)) == ["OTHER.TXT"], "the name was never interpreted"
    work = sender_dir()
    done = run_adapter(["port", "1", "speed", "2400", "sz", "dalk.txt"], work,
                       path=fake_sender_path(None))
    assert done.returncode == 127 and b"lrzsz" in done.stderr, done


if __name__ == "__main__":
    run_cases([
        test_zmodem_and_ymodem_deliver_the_file_byte_for_byte_under_its_name,
        test_xmodem_delivers_the_file_padded_to_whole_blocks,
        test_the_tail_maps_onto_the_sender_and_finds_the_file_the_dos_way,
        test_tails_it_does_not_understand_are_refused_on_stderr_with_code_2,
        test_a_missing_file_or_a_missing_lrzsz_is_reported,
    ])
