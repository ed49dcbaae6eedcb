"""The built dalk behind telnet software this project did not write: Debian's
inetutils-telnetd runs the door in place of login (--exec-login), with the caller's
connection on the door's standard input and output (a pty of telnetd's), and Debian's
telnet client is the caller, itself run under a pty whose other end is a pyte terminal
that decodes UTF-8 and answers the cursor-position requests.

The caller sees the menu's box drawing, adds a board typing UTF-8 with Delete and an
arrow key in it, and the table holds the name in the PC character set and no control byte.
"""

import os
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TELNETD = "/usr/sbin/telnetd"
TELNET = "/usr/bin/telnet"
PROMPT = "left]:=->"
CORRECT = "Is this correct (Y/n):"
ADD_LABELS = ["Name of BBS", "Location", "Maximum baudrate", "Modem equipment", "Phone number",
              "Other info", "Fidonet address"]


def door_sys(name="Telnet Caller"):
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = name, "10", "60", "GR"
    return "\r\n".join(lines) + "\r\n"


class TelnetSession(harness.PtyProgram):
    """telnetd with the door on one end of a loopback connection, the telnet client on the
    other, and the client's terminal a pyte screen."""

    def __init__(self, work):
        for program in (TELNETD, TELNET):
            if not os.access(program, os.X_OK):
                raise AssertionError("%s is not installed (inetutils-telnetd, telnet)" % program)
        script = os.path.join(work, "door.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\ncd '%s' || exit 1\nDALK_LINE=stdio exec '%s' DALK.CFG\n" %
                    (work, harness.BINARY))
        os.chmod(script, 0o755)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        super().__init__(lambda: os.execv(TELNET, [TELNET, "127.0.0.1", str(port)]))
        listener.settimeout(30)
        conn, _ = listener.accept()
        listener.close()
        self.server = subprocess.Popen([TELNETD, "-h", "-E", script], stdin=conn, stdout=conn,
                                       stderr=conn, start_new_session=True)
        conn.close()

    def close(self):
        for proc in (self.server,):
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGTERM)
                proc.wait(10)
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def test_a_caller_over_real_telnet_software_adds_a_board_in_utf8():
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n", extra={"DOOR.SYS": door_sys()})
    s = TelnetSession(work)
    try:
        s.wait_for(PROMPT)
        assert "\u2554" + "\u2550" * 10 in s.screen.text(), s.screen.text()
        assert b"\xe2\x95\x94" in s.screen.raw
        s.key("a", ADD_LABELS[0])
        values = ["Caf\u00e9 Boarx\x7fd", "Zw\x1b[Dolle", "33600", "ZyXEL \u2550",
                  "555-1234", "Files", "2:280/1"]
        for label, value in zip(ADD_LABELS[1:] + [CORRECT], values):
            s.key(value + "\r", label)
        assert "Caf\u00e9 Board" in s.screen.text()
        s.key("\r", PROMPT)
        # The door ends; telnetd closes the connection as soon as its child has gone, at
        # times before the door's last line has crossed, so the end is the hang-up.
        s.send("q")
        deadline = time.monotonic() + 20
        while s.server.poll() is None:
            assert time.monotonic() < deadline, "telnetd did not end with the door"
            s.pump()
        with open(os.path.join(work, "DALK.DBF"), "rb") as f:
            data = f.read()
        records = data[int.from_bytes(data[8:10], "little"):]
        assert b"Caf\x82 Board" in records and b"Zwolle" in records, records
        assert b"ZyXEL \xcd" in records, records
        for control in (b"\x1b", b"\x7f", b"\x08", b"\x00"):
            assert control not in records, (control, records)
    finally:
        s.close()


if __name__ == "__main__":
    harness.run_cases([test_a_caller_over_real_telnet_software_adds_a_board_in_utf8])
