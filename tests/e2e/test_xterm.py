"""A real X terminal as the caller: xterm under Xvfb, connected to the door's TCP line by
socat, answers the door's probes itself; xdotool presses its cursor, editing and function
keys at the menu. None of them acts (the sysop's console, which shows what the caller sees,
stays on the menu); "4" then shows the about screen and "Q" ends the door.
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = "left]:=->"
ABOUT = "Dalk v1.0 - Bulletin Board System listing door for BBSes"
TOOLS = ["/usr/bin/Xvfb", "/usr/bin/xterm", "/usr/bin/xdotool", "/usr/bin/socat"]
KEYS = ["Up", "Down", "Left", "Right", "Prior", "Next", "Home", "End", "Insert", "Delete",
        "F1", "F2", "F5", "F12", "ctrl+Up", "shift+F3", "KP_Home", "KP_Next"]


def door_sys():
    lines = [""] * 52
    lines[0], lines[1], lines[3] = "COM1:", "38400", "1"
    lines[9], lines[14], lines[18], lines[19] = "X Caller", "10", "60", "GR"
    return "\r\n".join(lines) + "\r\n"


def free_display():
    for n in range(90, 140):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return n
    raise AssertionError("no free X display")


def test_xterm_keys_at_the_menu_do_nothing():
    n = free_display()
    env = dict(os.environ, DISPLAY=":%d" % n)
    xvfb = subprocess.Popen(["/usr/bin/Xvfb", ":%d" % n, "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    procs = [xvfb]
    try:
        deadline = time.monotonic() + 20
        while not os.path.exists("/tmp/.X11-unix/X%d" % n):
            assert time.monotonic() < deadline and xvfb.poll() is None, "Xvfb did not start"
            time.sleep(0.05)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        xterm = subprocess.Popen(
            ["/usr/bin/xterm", "-geometry", "80x25", "-title", "dalk-caller", "-e",
             "/usr/bin/socat", "STDIO,raw,echo=0", "TCP:127.0.0.1:%d" % port], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(xterm)
        listener.settimeout(30)
        conn, _ = listener.accept()
        listener.close()
        work = harness.make_workdir(extra={"DOOR.SYS": door_sys()})
        with harness.Door(["DALK.CFG"], work, line_socket=conn,
                          env={"DALK_CHARSET": "utf8"}) as door:
            conn.close()
            door.wait_for(PROMPT)
            window = subprocess.run(["/usr/bin/xdotool", "search", "--sync", "--name",
                                     "dalk-caller"], env=env, capture_output=True, text=True,
                                    timeout=30).stdout.split()[0]
            subprocess.run(["/usr/bin/xdotool", "windowfocus", "--sync", window], env=env,
                           check=True, timeout=30)
            door.settle(0.5)
            menus = door.console.text().count(PROMPT)
            shown = len(door.console.raw)
            for key in KEYS:
                subprocess.run(["/usr/bin/xdotool", "key", key], env=env, check=True, timeout=30)
            door.settle(1.5)
            assert bytes(door.console.raw[shown:]).count(b"left]:=->") == 0, \
                "a key drew a screen:\n" + door.console.text()
            assert door.console.text().count(PROMPT) == menus
            subprocess.run(["/usr/bin/xdotool", "type", "4"], env=env, check=True, timeout=30)
            door.wait_for(ABOUT)
            subprocess.run(["/usr/bin/xdotool", "key", "Return"], env=env, check=True, timeout=30)
            door.wait_for(PROMPT)
            subprocess.run(["/usr/bin/xdotool", "type", "Q"], env=env, check=True, timeout=30)
            assert door.wait_exit() == 0
    finally:
        for p in reversed(procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


if __name__ == "__main__":
    missing = [t for t in TOOLS if not os.access(t, os.X_OK)]
    if missing:
        print("skipped: %s not installed (scripts/deps.sh installs them)" % ", ".join(missing))
        sys.exit(0)
    harness.run_cases([test_xterm_keys_at_the_menu_do_nothing])
