"""The built dalk put on a TCP port by the launchers of docs/launchers.md.

Each launcher listens on a free loopback port and starts the door for a connection with the
connection as its standard input and output (DALK_LINE=stdio). A test client connects, sees
the menu on its screen (answering the ANSI probe like a terminal), quits, and sees the door
hang up.
"""

import os
import select
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = "left]:=->"


def door_sys(name):
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = name, "20", "60", "GR"
    return "\r\n".join(lines) + "\r\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# name: (program that must be installed, command line for a port, the node directory and
# the door's command line)
LAUNCHERS = {
    "systemd-socket-activate --accept --inetd": (
        "systemd-socket-activate",
        lambda port, door: ["systemd-socket-activate", "--accept", "--inetd", "-l", "127.0.0.1:%d" % port,
                            "-E", "DALK_LINE=stdio"] + door),
    "socat": (
        "socat",
        lambda port, door: ["socat", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr" % port,
                            "EXEC:" + " ".join(door)]),
}


def connect(port, launcher, timeout=30.0):
    """Connects once the launcher listens (it may still be starting)."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=5)
        except ConnectionRefusedError:
            if launcher.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("the launcher never listened: %r" %
                                     (launcher.communicate(timeout=5),))
            try:
                launcher.wait(0.05)  # ends early when the launcher gives up
            except subprocess.TimeoutExpired:
                pass


class Client:
    """The caller's terminal on a TCP connection."""

    def __init__(self, sock):
        self.sock = sock
        self.sock.setblocking(False)
        self.screen = harness.Screen(reply=self.send)
        self.closed = False

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        self.sock.setblocking(True)
        self.sock.sendall(data)
        self.sock.setblocking(False)

    def pump(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return
        try:
            data = self.sock.recv(65536)
        except BlockingIOError:
            return
        except ConnectionResetError:
            data = b""
        if data:
            self.screen.feed(data)
        else:
            self.closed = True

    def wait_for(self, text, timeout=20.0):
        deadline = time.monotonic() + timeout
        while text not in self.screen.text():
            if self.closed or time.monotonic() > deadline:
                raise AssertionError("%r not seen; the client's screen shows:\n%s" %
                                     (text, self.screen.text()))
            self.pump(0.25)

    def wait_hang_up(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while not self.closed:
            if time.monotonic() > deadline:
                raise AssertionError("the door did not hang up")
            self.pump(0.25)


def run_launcher(name):
    program, command = LAUNCHERS[name]
    if shutil.which(program) is None:
        raise AssertionError("%s is not installed (scripts/deps.sh installs it)" % program)
    work = harness.make_workdir(ruridoz="LEVEL=90\r\n",
                                extra={"DOOR.SYS": door_sys("Port Caller")})
    port = free_port()
    env = {k: v for k, v in os.environ.items() if not k.startswith("DALK_")}
    env.update({"DALK_LINE": "stdio", "TERM": "dumb"})
    launcher = subprocess.Popen(command(port, [harness.BINARY, "DALK.CFG"]), cwd=work, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
    try:
        client = Client(connect(port, launcher))
        client.wait_for(PROMPT)
        assert "[8] or [Q]" in client.screen.text(), client.screen.text()
        client.send("Q")
        client.wait_for("Returning to BBS...")
        client.wait_hang_up()
        client.sock.close()
    finally:
        if launcher.poll() is None:
            launcher.terminate()
        try:
            launcher.wait(10)
        except subprocess.TimeoutExpired:
            launcher.kill()
        launcher.stderr.close()
    # The door made the table in the node directory that the launcher started it in.
    assert os.path.exists(os.path.join(work, "DALK.DBF")), os.listdir(work)


def make_case(name):
    def case():
        run_launcher(name)
    case.__name__ = "test_" + name.split()[0].replace("-", "_")
    return case


if __name__ == "__main__":
    harness.run_cases([make_case(name) for name in LAUNCHERS])
