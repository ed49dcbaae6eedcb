"""Bytes per composed screen against the screen's floor, for a PC (CP437) and a UTF-8 caller.

The screens are the tour of tests/e2e/screen_tour.py (menu, text display of the list,
numbered list, find, add and edit forms, chat, about) on the built dalk. The floor of a
screen is what its cells need and no more:

  - every glyph, in the caller's encoding, and every line end and other control byte;
  - one shortest colour code per real change of what a cell shows (a blank shows only its
    background), from the colour the caller's terminal has at that point; a code may reset
    (ESC [ 0 ...) or change single attributes (ESC [ 33 m), whichever is shorter; a reset
    names both colours (a terminal's own default colours need not be grey on black);
  - blanks that end a line (before CR, LF or a cursor move) over cells already blank in the
    same background cost nothing;
  - erasing n cells at the end of a line costs the shorter of n times BS-SP-BS and a cursor
    move left with ESC [ K;
  - cursor moves and screen clears as sent.
After a screen file's own colour codes the colour counts as not known: the next change
costs a complete code (a file's ESC [ 0 m leaves the terminal's own default colours, which
need not be grey on black).

The sysop's screen files (DALK.ANS) are his art and go out as written: the menu's figure
leaves them out on both sides.

Run: /usr/bin/python3 bench/screen_bytes.py [--binary build-bench/dalk] [--build build-bench]
"""

import argparse
import os
import re
import sys

import pyte

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "tests", "e2e"))

ESC = "\x1b"
SEQUENCE = re.compile(r"\x1b\[([0-9;?]*)([ -/]*[@-~])|\x1b[@-_]?")
ERASE = re.compile(r"(?:\x08 \x08)+")


class Look:
    """The terminal's colour state: foreground 0-7, bold, blink, background 0-7."""

    def __init__(self, fg=7, bold=False, blink=False, bg=0):
        self.fg, self.bold, self.blink, self.bg = fg, bold, blink, bg

    def key(self):
        return (self.fg, self.bold, self.blink, self.bg)

    def apply(self, params):
        for p in params or [0]:
            if p == 0:
                self.fg, self.bold, self.blink, self.bg = 7, False, False, 0
            elif p == 1:
                self.bold = True
            elif p == 5:
                self.blink = True
            elif p == 22:
                self.bold = False
            elif p == 25:
                self.blink = False
            elif 30 <= p <= 37:
                self.fg = p - 30
            elif 40 <= p <= 47:
                self.bg = p - 40
            elif p == 39:
                self.fg = 7
            elif p == 49:
                self.bg = 0


def code_length(params):
    return 3 + len(";".join(str(p) for p in params)) if params else 0


def full_code(look):
    p = [0] + ([5] if look.blink else []) + ([1] if look.bold else []) + \
        [30 + look.fg, 40 + look.bg]
    return code_length(p), Look(*look.key())


def shortest(now, want, blank):
    """The length of the shortest code from look `now` (None: not known) to one that shows
    a cell as `want` (a blank: its background only), and the look it leaves."""
    if now is None:
        return full_code(want)
    if blank:
        if now.bg == want.bg:
            return 0, now
        target = Look(now.fg, now.bold, now.blink, want.bg)
    else:
        if now.key() == want.key():
            return 0, now
        target = want
    options = []
    if (target.bold or not now.bold) and (target.blink or not now.blink):
        p = ([1] if target.bold and not now.bold else []) + \
            ([5] if target.blink and not now.blink else []) + \
            ([30 + target.fg] if target.fg != now.fg else []) + \
            ([40 + target.bg] if target.bg != now.bg else [])
        options.append((code_length(p), target))
    reset = Look(target.fg if not blank else 7, target.bold and not blank,
                 target.blink and not blank, target.bg)
    p = [0] + ([1] if reset.bold else []) + ([5] if reset.blink else []) + \
        [30 + reset.fg, 40 + reset.bg]
    options.append((code_length(p), reset))
    cost, look = min(options, key=lambda o: o[0])
    return cost, Look(*look.key())


class Counter:
    """Walks the caller's stream, feeding a pyte screen alongside, and counts the bytes the
    door sent and the floor of them."""

    def __init__(self, encoding):
        self.encoding = encoding
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)
        self.sent = Look()    # the terminal's state from what was sent
        self.floor = Look()   # the state the floor's own codes would have left

    def width(self, text):
        return len(text.encode("utf-8")) if self.encoding == "utf-8" else len(text)

    def walk(self, text, art=()):
        """Bytes sent and floor of a piece of the stream; the lines of a screen file (`art`,
        in the order the file has them) are fed but counted on neither side."""
        sent = floor = 0
        i = 0
        next_line = 0
        while i < len(text):
            if next_line < len(art) and text.startswith(art[next_line], i):
                self.silent(art[next_line])
                i += len(art[next_line])
                next_line += 1
                continue
            m = ERASE.match(text, i)
            if m and m.end() - i >= 3:
                n = (m.end() - i) // 3
                sent += 3 * n
                floor += min(3 * n, code_length([n]) + 3 if n > 1 else 6)
                self.stream.feed(m.group(0))
                i = m.end()
                continue
            if text[i] == ESC:
                m = SEQUENCE.match(text, i)
                seq = m.group(0)
                sent += len(seq)
                if m.group(2) == "m":
                    params = [int(p) for p in m.group(1).split(";") if p != ""]
                    if m.group(1).startswith(";") or m.group(1).endswith(";"):
                        params = [0] + params
                    self.sent.apply(params)
                else:
                    floor += len(seq)
                self.stream.feed(seq)
                i = m.end()
                continue
            ch = text[i]
            if ch < " ":
                sent += 1
                floor += 1
                self.stream.feed(ch)
                i += 1
                continue
            if ch == " ":
                j = i
                while j < len(text) and text[j] == " ":
                    j += 1
                k = j  # colour codes between the blanks and what follows change nothing
                while k < len(text) and text[k] == ESC and SEQUENCE.match(text, k).group(2) == "m":
                    k = SEQUENCE.match(text, k).end()
                ends = k < len(text) and text[k] in "\r\n" or \
                    (k < len(text) and text[k] == ESC and
                     SEQUENCE.match(text, k).group(2) in ("H", "K", "J"))
                run = text[i:j]
                free = ends
                if free:
                    # Free only over cells already blank in the background being written.
                    free = all(self._blank_ahead(k) for k in range(len(run)))
                sent += len(run)
                if not free:
                    cost, self.floor = shortest(self.floor, self.sent, True)
                    floor += cost + len(run)
                for c in run:
                    self.feed_char(c)
                i = j
                continue
            cost, self.floor = shortest(self.floor, self.sent, False)
            floor += cost + self.width(ch)
            sent += self.width(ch)
            self.feed_char(ch)
            i += 1
        return sent, floor

    def _blank_ahead(self, k):
        x = self.screen.cursor.x + k
        if x >= self.screen.columns:
            return False
        c = self.screen.buffer[self.screen.cursor.y][x]
        names = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
        cell_bg = "black" if c.bg == "default" else c.bg
        return c.data in (" ", "") and cell_bg == names[self.sent.bg]

    def feed_char(self, ch):
        self.stream.feed(ch)

    def silent(self, text):
        """Text shown as it was written: the terminal's colour follows it, and the floor
        does not know the colour afterwards (a file's ESC [ 0 m leaves the terminal's own
        default colours)."""
        for m in SEQUENCE.finditer(text):
            if m.group(2) == "m":
                self.sent.apply([int(p) for p in m.group(1).split(";") if p != ""])
        self.stream.feed(text)
        if SEQUENCE.search(text):
            self.floor = None


def decode(raw, encoding):
    return raw.decode("cp437") if encoding == "cp437" else raw.decode("utf-8", "replace")


def screen_file_lines():
    """The non-empty lines of DALK.ANS without their line ends, as the caller's terminal
    reads them (the door translates its glyphs for a UTF-8 caller)."""
    with open(os.path.join(top, "share", "DALK.ANS"), "rb") as f:
        text = f.read().decode("cp437")
    return [line for line in text.splitlines() if line]


def measure(charset, binary):
    import screen_tour
    encoding = "cp437" if charset == "cp437" else "utf-8"
    steps = screen_tour.run(charset, binary=binary)
    counter = Counter(encoding)
    art = screen_file_lines()
    totals = {}
    for screen, raw, _, _ in steps:
        text = decode(raw, encoding)
        sent, floor = counter.walk(text, art if screen == "menu" else ())
        s, f = totals.get(screen, (0, 0))
        totals[screen] = (s + sent, f + floor)
    return totals


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(top, "build-bench", "dalk"))
    ap.add_argument("--build", default=None)
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    os.environ["DALK_BUILD_DIR"] = os.path.abspath(args.build or os.path.dirname(binary))
    import screen_tour
    screen_tour.TOOL = os.path.join(os.environ["DALK_BUILD_DIR"], "bench", "dbase_tool")
    print("%-10s %-7s %8s %8s %7s" % ("screen", "caller", "bytes", "floor", "ratio"))
    worst = 0.0
    for charset in ("cp437", "utf8"):
        totals = measure(charset, binary)
        for screen in screen_tour.SCREENS:
            sent, floor = totals[screen]
            worst = max(worst, sent / floor)
            print("%-10s %-7s %8d %8d %7.2f" % (screen, charset, sent, floor, sent / floor))
    print("worst screen against its floor: %.2f" % worst)


if __name__ == "__main__":
    main()
