"""The web page of dalk --export --format html in a real browser.

Debian's chromium runs headless and is driven through its DevTools protocol on a pipe
(--remote-debugging-pipe: JSON messages ended by a 0 byte on descriptors 3 and 4). The page
must list every board, filter the rows as one types into its search box, show every field
as text (no field runs as script, none becomes an attribute), fit a phone's screen, and
still list every board with script turned off. Screenshots go to DALK_SCREENSHOT_DIR when
it is set. Without chromium the test says so and passes.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from test_list_commands import AWKWARD, awkward_node, dalk  # noqa: E402

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")


class Browser:
    """One headless chromium and its DevTools pipe."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="dalk-chromium-")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()

        def descriptors():
            # Out of the way first, so that neither lands on the other's number.
            r, w = os.dup(to_child_r), os.dup(from_child_w)
            os.dup2(r, 3)
            os.dup2(w, 4)

        args = [CHROMIUM, "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + self.profile,
                "--remote-debugging-pipe", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.proc = subprocess.Popen(args, preexec_fn=descriptors, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     close_fds=True, pass_fds=(3, 4))
        os.close(to_child_r)
        os.close(from_child_w)
        self.next_id = 0
        self.buffer = b""
        self.events = []

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise AssertionError("chromium did not answer")
            chunk = os.read(self.from_child, 65536)
            if not chunk:
                raise AssertionError("chromium ended")
            self.buffer += chunk
        message, _, self.buffer = self.buffer.partition(b"\0")
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + 60
        while True:
            m = self._read_message(deadline)
            if m.get("id") == self.next_id:
                assert "error" not in m, (method, m["error"])
                return m["result"]
            self.events.append(m)

    def wait_event(self, method, session):
        deadline = time.monotonic() + 60
        while True:
            for i, m in enumerate(self.events):
                if m.get("method") == method and m.get("sessionId") == session:
                    return self.events.pop(i)
            self.events.append(self._read_message(deadline))

    def page(self, url, script=True, width=1280, height=900, mobile=False):
        """A new tab showing url; returns its session once the page has loaded."""
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        s = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable", session=s)
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 2 if mobile else 1,
                   "mobile": mobile}, session=s)
        if not script:
            self.call("Emulation.setScriptExecutionDisabled", {"value": True}, session=s)
        # Any alert a field might raise is counted instead of shown.
        self.call("Page.addScriptToEvaluateOnNewDocument",
                  {"source": "window.__alerts=[];window.alert=function(m){"
                             "window.__alerts.push(String(m));};"}, session=s)
        self.call("Page.navigate", {"url": url}, session=s)
        self.wait_event("Page.loadEventFired", s)
        return s

    def js(self, session, expression):
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                      session=session)
        assert "exceptionDetails" not in r, r
        return r["result"].get("value")

    def screenshot(self, session, name):
        png = base64.b64decode(self.call("Page.captureScreenshot", {"format": "png"},
                                         session=session)["data"])
        assert png.startswith(b"\x89PNG\r\n\x1a\n")
        where = os.environ.get("DALK_SCREENSHOT_DIR")
        if where:
            with open(os.path.join(where, name), "wb") as f:
                f.write(png)

    def close(self):
        try:
            self.call("Browser.close")
        except AssertionError:
            pass
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.to_child)
        os.close(self.from_child)
        shutil.rmtree(self.profile, ignore_errors=True)


VISIBLE = "Array.from(document.querySelectorAll('#boards tbody tr')).filter(r=>!r.hidden).length"


def test_the_page_lists_filters_and_escapes_in_a_browser():
    if CHROMIUM is None:
        print("skipped: chromium is not installed (scripts/deps.sh installs it)")
        return
    work = awkward_node()
    page = os.path.join(work, "list.html")
    run = dalk("--export", work, "--format", "html", "--output", page, "--title", "Dalk Test BBS")
    assert run.returncode == 0, run
    url = "file://" + page
    b = Browser()
    try:
        s = b.page(url)
        assert b.js(s, "document.title") == "Dalk Test BBS - list of boards"
        assert b.js(s, VISIBLE) == len(AWKWARD)
        names = b.js(s, "Array.from(document.querySelectorAll('#boards tbody tr td:nth-child(2)'))"
                        ".map(td=>td.textContent)")
        assert names == [row[0] for row in AWKWARD], names
        assert b.js(s, "document.querySelector('#boards tbody tr:nth-child(3) td:nth-child(3)')"
                       ".textContent") == AWKWARD[2][1]
        # No field ran as script or became markup.
        assert b.js(s, "window.__alerts.length") == 0
        assert b.js(s, "document.scripts.length") == 1
        assert b.js(s, "document.querySelectorAll('[onmouseover]').length") == 0
        assert b.js(s, "document.getElementById('q').hidden") is False
        # Full-width fields wrap inside their columns: nothing runs off the screen.
        assert b.js(s, "document.documentElement.scrollWidth") <= 1280
        b.screenshot(s, "dalk-list-desktop.png")
        # Typing filters the rows at each key; erasing brings them all back.
        b.js(s, "document.getElementById('q').focus()")
        for key, visible in [("m", 3), ("ü", 1), ("n", 1), ("x", 0)]:
            b.call("Input.insertText", {"text": key}, session=s)
            assert b.js(s, VISIBLE) == visible, (key, b.js(s, "document.getElementById('q').value"))
        for _ in range(4):
            for kind in ("rawKeyDown", "keyUp"):
                b.call("Input.dispatchKeyEvent", {"type": kind, "key": "Backspace",
                                                  "code": "Backspace",
                                                  "windowsVirtualKeyCode": 8}, session=s)
        assert b.js(s, "document.getElementById('q').value") == ""
        assert b.js(s, VISIBLE) == len(AWKWARD)
        b.call("Input.insertText", {"text": "script"}, session=s)
        assert b.js(s, VISIBLE) == 1
        # On a phone: each board a block of labelled lines, nothing wider than the screen.
        p = b.page(url, width=390, height=844, mobile=True)
        assert b.js(p, "getComputedStyle(document.querySelector('#boards tbody tr')).display") \
            == "block"
        assert b.js(p, "document.documentElement.scrollWidth") <= 390
        b.screenshot(p, "dalk-list-phone.png")
        # Without script the page still lists every board; the search box stays hidden.
        n = b.page(url, script=False)
        root = b.call("DOM.getDocument", {}, session=n)["root"]["nodeId"]
        rows = b.call("DOM.querySelectorAll", {"nodeId": root, "selector": "#boards tbody tr"},
                      session=n)["nodeIds"]
        assert len(rows) == len(AWKWARD)
        box = b.call("DOM.querySelector", {"nodeId": root, "selector": "#q"}, session=n)["nodeId"]
        assert "hidden" in b.call("DOM.getAttributes", {"nodeId": box}, session=n)["attributes"]
    finally:
        b.close()
        shutil.rmtree(work, ignore_errors=True)


CASES = [test_the_page_lists_filters_and_escapes_in_a_browser]


if __name__ == "__main__":
    harness.run_cases(CASES)
