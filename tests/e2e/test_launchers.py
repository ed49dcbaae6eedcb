"""The built dalk put on a TCP port by the launchers of docs/launchers.md.

The guide's own command lines (and the man page's) are also taken from the text and run as
written: the node directory laid out by the guide's commands passes --check, each documented
launcher serves a documented client, and that anonymous caller has no visiting-sysop rights.

Each launcher listens on a free loopback port and starts the door for a connection with the
connection as its standard input and output (DALK_LINE=stdio). A test client connects, sees
the menu on its screen (answering the ANSI probe like a terminal), quits, and sees the door
hang up.
"""

import atexit
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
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


# The command lines the guides give, run as written: each is marked in docs/launchers.md by
# "<!-- run: NAME -->" before its code block, and in the man page by '.\" run: NAME' before
# its line. Only what a machine of the test's own must differ is replaced: the node
# directory /var/lib/dalk by a fresh one, the installed files of /usr/share/dalk by the
# source tree's, the port 2323 by a free one, and "dalk" is the built door (first on PATH).
GUIDE = os.path.join(harness.SOURCE, "docs", "launchers.md")
MAN_PAGE = os.path.join(harness.SOURCE, "share", "dalk.1.in")
REFUSAL = "You must have Visiting Sysop access rights"


def marked_markdown(path):
    commands, lines = {}, open(path).read().split("\n")
    for i, line in enumerate(lines):
        m = re.match(r"<!-- run: ([\w-]+) -->$", line)
        if not m:
            continue
        assert lines[i + 1].startswith("```"), (path, m.group(1))
        block = []
        for text in lines[i + 2:]:
            if text.startswith("```"):
                break
            block.append(text)
        commands[m.group(1)] = "\n".join(block).replace("\\\n", "")
    return commands


def marked_man_page(path):
    commands, lines = {}, open(path).read().split("\n")
    for i, line in enumerate(lines):
        m = re.match(r'\.\\" run: ([\w-]+)$', line)
        if m:
            text = lines[i + 1]
            assert text.startswith(".B "), (path, text)
            commands[m.group(1)] = text[3:].replace("\\-", "-").replace("\\e", "\\")
    return commands


def as_here(command, work, port):
    """The command with this machine's node directory, installed files and port."""
    return (command.replace("/var/lib/dalk", work).replace("/usr/local/sbin", work)
            .replace("/usr/share/dalk/samples/", harness.SHARE + "/samples/")
            .replace("/usr/share/dalk/", harness.SHARE + "/")
            .replace("/usr/bin/dalk", harness.BINARY).replace("2323", str(port)))


def guide_env(work):
    """The environment a sysop's shell has: no DALK_ setting, the door first on PATH."""
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    link = os.path.join(bin_dir, "dalk")
    if not os.path.exists(link):
        os.symlink(harness.BINARY, link)
    env = {k: v for k, v in os.environ.items() if not k.startswith("DALK_")}
    env.update({"PATH": bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
                "TERM": "xterm"})
    return env


def guide_node_directory():
    """The node directory laid out by the guide's own commands; its --check must pass."""
    work = tempfile.mkdtemp(prefix="dalk-guide-")
    atexit.register(shutil.rmtree, work, True)
    node = os.path.join(work, "node")
    layout = as_here(marked_markdown(GUIDE)["node-directory"], node, 0)
    run = subprocess.run(["sh", "-e", "-c", layout], cwd=work, env=guide_env(work),
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0 and "The door would start." in run.stdout, run.stdout + run.stderr
    return node


class PtyClient(harness.PtyProgram):
    """A client program of the guide under a pty whose other end is the caller's screen."""

    def __init__(self, command, env):
        super().__init__(lambda: os.execve("/bin/sh", ["sh", "-c", command], env), "latin-1")

    def wait_end(self, timeout=20.0):
        """The client ends once the door has hung up."""
        deadline = time.monotonic() + timeout
        while True:
            self.pump()
            pid, _ = os.waitpid(self.pid, os.WNOHANG)
            if pid != 0:
                break
            assert time.monotonic() < deadline, "the client did not end with the connection"
        os.close(self.fd)

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass


def run_guide(server_source, server, client_source, client):
    node = guide_node_directory()
    port = free_port()
    env = guide_env(os.path.dirname(node))
    guide = marked_markdown(GUIDE)
    if server == "telnetd":
        script = os.path.join(node, "dalk-telnetd")
        with open(script, "w") as f:
            f.write(as_here(guide["dalk-telnetd"], node, port) + "\n")
        os.chmod(script, 0o755)
    sources = {"guide": guide, "man": marked_man_page(MAN_PAGE)}
    for command in (sources[server_source][server], sources[client_source][client]):
        program = [w for w in command.split("\n")[-1].split() if "=" not in w][0]
        if shutil.which(program) is None:
            raise AssertionError("%s is not installed (scripts/deps.sh installs it)" % program)
    launcher = subprocess.Popen(["sh", "-e", "-c", as_here(sources[server_source][server], node,
                                                           port)],
                                cwd=node, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                start_new_session=True)
    caller = None
    try:
        connect(port, launcher).close()  # listening; that connection's door just ends
        caller = PtyClient(as_here(sources[client_source][client], node, port), env)
        caller.wait_for(PROMPT)
        # The anonymous caller of the port is no visiting sysop.
        caller.key("a", REFUSAL)
        caller.key("\r", PROMPT)
        caller.send("q")
        caller.wait_end()
        caller = None
    finally:
        if caller is not None:
            caller.kill()
        if launcher.poll() is None:
            os.killpg(launcher.pid, signal.SIGTERM)
        try:
            launcher.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(launcher.pid, signal.SIGKILL)
            launcher.wait(10)
        launcher.stderr.close()
    assert os.path.exists(os.path.join(node, "DALK.DBF")), os.listdir(node)


# (where the server's line is, its name, where the client's is, its name)
GUIDE_CASES = [
    ("man", "systemd-socket-activate", "guide", "telnet-client"),
    ("guide", "systemd-socket-activate", "guide", "telnet-client"),
    ("guide", "socat", "guide", "socat-client"),
    ("guide", "socat", "man", "socat-client"),
    ("guide", "telnetd", "guide", "telnet-client"),
]


def make_guide_case(server_source, server, client_source, client):
    def case():
        run_guide(server_source, server, client_source, client)
    case.__name__ = "test_%s_%s_with_%s_%s" % (server_source, server.replace("-", "_"),
                                                 client_source, client.replace("-", "_"))
    return case


def test_every_marked_command_of_the_guides_is_run():
    """A marker without a case, or a case without a marker, fails here."""
    guide, man = marked_markdown(GUIDE), marked_man_page(MAN_PAGE)
    used = {("guide", "node-directory"), ("guide", "dalk-telnetd")}
    for server_source, server, client_source, client in GUIDE_CASES:
        used |= {(server_source, server), (client_source, client)}
    marked = {("guide", n) for n in guide} | {("man", n) for n in man}
    assert marked == used, (sorted(marked), sorted(used))


def make_case(name):
    def case():
        run_launcher(name)
    case.__name__ = "test_" + name.split()[0].replace("-", "_")
    return case


if __name__ == "__main__":
    harness.run_cases([make_case(name) for name in LAUNCHERS] +
                      [test_every_marked_command_of_the_guides_is_run] +
                      [make_guide_case(*c) for c in GUIDE_CASES])
