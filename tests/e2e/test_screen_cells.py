"""The cells every composed screen leaves on the caller's terminal (and the sysop's screen
with its status line) stay as they were recorded from an earlier door, the same for a caller of the PC
character set and a UTF-8 caller: what the door sends may get shorter, what the caller sees
may not change. The fixture is the tour of screen_tour.py, one step at a time; each step
keeps the rows that changed since the step before, and the cursor.

Record the fixtures again (only after a change meant to alter the screens):
  DALK_BINARY=$PWD/build/dalk DALK_BUILD_DIR=$PWD/build python3 tests/e2e/test_screen_cells.py --record
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import screen_tour  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


FIXTURE = os.path.join(FIXTURES, "screen_cells.json")


def compact(snapshot, before, first=0):
    """The rows of a snapshot from row `first` (from 0) that differ from the one before,
    as {row: "text|runs"}."""
    rows = {}
    for y, row in enumerate(snapshot["rows"]):
        if y < first:
            continue
        line = row["text"] + "|" + " ".join(":".join(str(v) for v in run) for run in row["runs"])
        if before is None or before.get(y) != line:
            rows[y] = line
    return rows


def tour_cells(charset):
    """The tour's steps with the changed rows of the caller's screen and of the sysop's
    status line (the rest of the sysop's screen is the local copy of the caller's), and the
    cursors."""
    steps, last = [], {"caller": None, "console": None}
    for screen, _, caller, console in screen_tour.run(charset):
        step = {"screen": screen}
        for side, snapshot, first in (("caller", caller, 0), ("console", console, 23)):
            full = compact(snapshot, None, first)
            rows = compact(snapshot, last[side], first)
            step[side] = {"rows": {str(y): v for y, v in rows.items()},
                          "cursor": snapshot["cursor"]}
            last[side] = full
        steps.append(step)
    return steps


def first_difference(want, got):
    """Where two steps of one side differ first, in words."""
    if want["cursor"] != got["cursor"]:
        return "cursor at %s, was %s" % (got["cursor"], want["cursor"])
    for y in sorted(set(want["rows"]) | set(got["rows"]), key=int):
        a, b = want["rows"].get(y), got["rows"].get(y)
        if a != b:
            return "row %d:\n  was %r\n  now %r" % (int(y) + 1, a, b)
    return None


def check(charset):
    with open(FIXTURE, encoding="utf-8") as f:
        want = json.load(f)
    got = tour_cells(charset)
    assert len(got) == len(want), "%d steps, the fixture has %d" % (len(got), len(want))
    for i, (w, g) in enumerate(zip(want, got)):
        for side in ("caller", "console"):
            diff = first_difference(w[side], g[side])
            assert diff is None, "%s, step %d (%s): %s" % (side, i + 1, w["screen"], diff)


def test_the_pc_callers_cells_are_as_recorded():
    check("cp437")


def test_the_utf8_callers_cells_are_as_recorded():
    check("utf8")


if __name__ == "__main__":
    if "--record" in sys.argv:
        os.makedirs(FIXTURES, exist_ok=True)
        with open(FIXTURE, "w", encoding="utf-8") as f:
            json.dump(tour_cells("cp437"), f, indent=0, ensure_ascii=False)
            f.write("\n")
        raise SystemExit(0)
    harness.run_cases([test_the_pc_callers_cells_are_as_recorded,
                       test_the_utf8_callers_cells_are_as_recorded])
