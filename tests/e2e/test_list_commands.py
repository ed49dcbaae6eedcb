"""dalk --export, --import, --verify, --reindex and --pack on node directories.

A table of boards with awkward fields (quotes, commas, CP437 letters, full widths) is
exported in each format and imported into an empty directory: the new table holds the same
boards, as python3-dbf reads them. A sysop's CSV with bad rows imports the rest and names
each bad row by its line; --dry-run says the same and changes nothing. --verify passes on
every table the door's engine writes and fails on each way an index can be damaged.
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import dbf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BUILD = os.environ.get("DALK_BUILD_DIR", os.path.join(os.getcwd(), "build"))
TOOL = os.path.join(BUILD, "bench", "dbase_tool")
FIELDS = [("NAME", 35), ("LOCATION", 28), ("SYSOP", 30), ("MAXBAUD", 5), ("MDM_EQUIP", 40),
          ("PHONE_NR", 15), ("OTHER_INFO", 40), ("FIDO_ADDR", 12)]


def dalk(*args, cwd=None, env=None):
    return subprocess.run([harness.BINARY] + [str(a) for a in args], capture_output=True,
                          cwd=cwd, timeout=120, env=harness.plain_env(env))


def node(boards=0):
    work = tempfile.mkdtemp(prefix="dalk-list-e2e-")
    if boards:
        subprocess.run([TOOL, "create", work, str(boards)], check=True, capture_output=True)
    return work


def records(work):
    """The live records of DALK.DBF as python3-dbf reads them, fields without padding."""
    t = dbf.Table(os.path.join(work, "DALK.DBF"), codepage="cp437")
    t.open(dbf.READ_ONLY)
    try:
        return [[str(r[f.lower()]).rstrip() for f, _ in FIELDS] for r in t
                if not dbf.is_deleted(r)]
    finally:
        t.close()


AWKWARD = [
    ["Comma, \"Quote\" BBS", "München", "Straße Sysop", "2400", "", "+49-89-1", "a,b", "2:1/1"],
    ["N" * 35, "L" * 28, "S" * 30, "14400", "M" * 40, "9" * 15, "O" * 40, "F" * 12],
    ["<script>alert(1)</script>", "\" onmouseover=\"x", "Ümlaut ½ ░▒▓", "", "", "", "", ""],
]


def awkward_node():
    """A node whose table holds the awkward boards, added by a CSV import."""
    work = node()
    src = os.path.join(work, "in.csv")
    with open(src, "w", encoding="utf-8", newline="") as f:
        f.write(",".join(n for n, _ in FIELDS) + "\r\n")
        for b in AWKWARD:
            f.write(",".join('"%s"' % v.replace('"', '""') for v in b) + "\r\n")
    run = dalk("--import", work, src)
    assert run.returncode == 0, run
    assert records(work) == AWKWARD, records(work)
    return work


def test_export_then_import_gives_the_same_table():
    work = awkward_node()
    for fmt in ("txt", "csv", "json"):
        out = os.path.join(work, "export." + fmt)
        run = dalk("--export", work, "--format", fmt, "--output", out)
        assert run.returncode == 0, run
        fresh = node()
        run = dalk("--import", fresh, out)
        assert run.returncode == 0, (fmt, run)
        assert run.stdout.decode().strip().endswith("3 added, 0 skipped, 0 refused."), run.stdout
        assert records(fresh) == AWKWARD, (fmt, records(fresh))
        # Each board has its journal line, marked as imported.
        with open(os.path.join(fresh, "DALK.LOG")) as f:
            lines = f.read().splitlines()
        assert len(lines) == 3 and all(" as=import " in line for line in lines), lines
        # Importing the same file again skips every board.
        run = dalk("--import", fresh, out)
        assert run.stdout.decode().strip().endswith("0 added, 3 skipped, 0 refused."), run.stdout
        assert run.returncode == 0
        shutil.rmtree(fresh)
    # What a JSON parser and a CSV reader make of the exports.
    with open(os.path.join(work, "export.json"), encoding="utf-8") as f:
        parsed = json.load(f)
    assert [[b[n] for n, _ in FIELDS] for b in parsed] == AWKWARD
    assert [b["RECNO"] for b in parsed] == [1, 2, 3]
    import csv
    with open(os.path.join(work, "export.csv"), encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0] == ["RECNO"] + [n for n, _ in FIELDS]
    assert [r[1:] for r in rows[1:]] == AWKWARD
    shutil.rmtree(work)


def test_a_csv_with_bad_rows_imports_the_rest_and_names_them():
    work = node(3)
    before = records(work)
    src = os.path.join(work, "sysop.csv")
    with open(src, "w", encoding="utf-8", newline="") as f:
        f.write("Name,Phone_Nr,Location,Extra\n"
                "Good One,+1-555-1,Here,x\n"
                "%s,+1-555-2,There,x\n"
                "Euro €,+1-555-3,There,x\n"
                "Too few,+1-555-4\n"
                "%s,%s,Twice,x\n"
                "Good Two,+1-555-5,\"Multi, part\",x\n" % ("X" * 36, before[0][0].lower(),
                                                        before[0][5]))
    dry = dalk("--import", work, src, "--dry-run")
    assert dry.returncode == 1
    assert records(work) == before
    run = dalk("--import", work, src)
    assert run.returncode == 1
    out = run.stdout.decode()
    assert out.replace("Dry run: ", "") == dry.stdout.decode().replace("Dry run: ", ""), (out, dry)
    for line, why in [(3, "NAME is 36 characters"), (4, "U+20AC has no CP437 form"),
                      (5, "2 fields where the first row names 4"), (6, "already on the list")]:
        assert ("line %d: " % line) in out and why in out, (line, out)
    assert out.strip().endswith("2 added, 1 skipped, 3 refused."), out
    after = records(work)
    assert after[:3] == before
    assert [r[0] for r in after[3:]] == ["Good One", "Good Two"]
    assert after[4][1] == "Multi, part"
    assert dalk("--verify", work).returncode == 0
    shutil.rmtree(work)


def test_boards_imported_after_a_deleted_record_are_live():
    """The list read before the import ends on a record marked deleted by another program."""
    work = node(3)
    with open(os.path.join(work, "DALK.DBF"), "r+b") as f:
        header = struct.unpack("<H", f.read(10)[8:10])[0]
        f.seek(header + 2 * 206)
        f.write(b"*")
    src = os.path.join(work, "two.json")
    with open(src, "w") as f:
        json.dump([{"NAME": "New One", "PHONE_NR": "1"}, {"NAME": "New Two", "PHONE_NR": "2"},
                   {"NAME": "new one ", "PHONE_NR": " 1"}], f)
    run = dalk("--import", work, src)
    assert run.returncode == 0 and b"2 added, 1 skipped, 0 refused." in run.stdout, run
    assert [r[0] for r in records(work)[-2:]] == ["New One", "New Two"], records(work)
    assert len(records(work)) == 4
    assert dalk("--verify", work).returncode == 0
    shutil.rmtree(work)


def test_html_page_is_rewritten_after_an_import():
    work = node(2)
    page = os.path.join(work, "www", "list.html")
    os.mkdir(os.path.dirname(page))
    src = os.path.join(work, "one.json")
    with open(src, "w") as f:
        json.dump([{"NAME": "Page Board", "PHONE_NR": "1"}], f)
    run = dalk("--import", work, src, env={"DALK_HTML": page, "DALK_BBS_NAME": "Test & BBS"})
    assert run.returncode == 0, run
    text = open(page, encoding="utf-8").read()
    assert "Page Board" in text and "<h1>Test &amp; BBS</h1>" in text and "3 boards." in text
    assert os.listdir(os.path.dirname(page)) == ["list.html"]
    # A page that cannot be written is reported; the board is added all the same.
    with open(src, "w") as f:
        json.dump([{"NAME": "Second", "PHONE_NR": "2"}], f)
    run = dalk("--import", work, src, env={"DALK_HTML": os.path.join(work, "none", "x.html")})
    assert run.returncode == 0 and b"was not written" in run.stderr, run
    assert records(work)[-1][0] == "Second"
    shutil.rmtree(work)


def test_the_door_rewrites_the_page_after_an_add():
    from test_boards import ADD_LABELS, PROMPT, Caller, door_sys
    work = harness.make_workdir(ruridoz="LEVEL=10\r\n")
    page = os.path.join(work, "list.html")
    with open(os.path.join(work, "DOOR.SYS"), "w") as f:
        f.write(door_sys("Joe Owner"))
    c = Caller.__new__(Caller)
    c.door = harness.Door(["DALK.CFG"], work, caller="socket",
                          env={"DALK_HTML": page, "DALK_BBS_NAME": "Joe's <BBS>"})
    c.sent_at = 0
    c.wait(PROMPT)
    assert not os.path.exists(page)
    c.key("a", "ID nr.")
    c.form(ADD_LABELS, ["Page <b>Board</b>", "Here", "33600", "A modem", "+1-555-0100",
                        "Open", "1:2/3"])
    c.key("\r", PROMPT)
    text = open(page, encoding="utf-8").read()
    assert "<td>Page &lt;b&gt;Board&lt;/b&gt;<td>Here<td>Joe Owner" in text, text
    assert "<h1>Joe&#39;s &lt;BBS&gt;</h1>" in text and "1 board." in text
    c.quit()
    shutil.rmtree(work, ignore_errors=True)


def spoil_mark(b):
    b[504] = 1
    return b


def spoil_foreign(b):
    for i in range(496, 512):
        b[i] = 0x20
    return b


def spoil_keys_per_block(b):
    b[14] = b[14] + 1
    return b


def spoil_leaves(b):
    for at in range(512, len(b), 512):
        b[at] = 0xEE
    return b


def spoil_truncate(b):
    return b[:-512]


def spoil_swap_records(b):
    """Two leaf entries' record numbers exchanged: the walk is sound, the keys are not."""
    length = struct.unpack_from("<H", b, 12)[0]
    entry = struct.unpack_from("<H", b, 18)[0]
    for block in range(1, len(b) // 512):
        base = block * 512
        count, child = struct.unpack_from("<II", b, base)
        if child == 0 and count >= 2:
            r1 = b[base + 8:base + 12]
            r2 = b[base + 8 + entry:base + 12 + entry]
            k1 = b[base + 12:base + 12 + length]
            k2 = b[base + 12 + entry:base + 12 + entry + length]
            if k1 != k2:
                b[base + 8:base + 12], b[base + 8 + entry:base + 12 + entry] = r2, r1
                return b
    raise AssertionError("no leaf with two different keys")


def test_verify_passes_on_what_the_engine_writes_and_fails_on_damaged_indexes():
    work = node(600)
    for steps in (["add", 40], ["edit", 40], ["delete", 3], ["pack", 7]):
        subprocess.run([TOOL, steps[0], work, str(steps[1])], check=True, capture_output=True)
        run = dalk("--verify", work)
        assert run.returncode == 0, (steps, run.stdout)
    table = open(os.path.join(work, "DALK.DBF"), "rb").read()
    cases = [("a change's mark left set", "NAME.NDX", spoil_mark),
             ("another writer's header", "PHONE.NDX", spoil_foreign),
             ("keys per block of another layout", "FIDO.NDX", spoil_keys_per_block),
             ("damaged leaves", "NAME.NDX", spoil_leaves),
             ("shorter than its header says", "FIDO.NDX", spoil_truncate),
             ("keys of the wrong records", "NAME.NDX", spoil_swap_records),
             ("missing", "PHONE.NDX", None)]
    for what, name, spoil in cases:
        path = os.path.join(work, name)
        good = open(path, "rb").read()
        if spoil is None:
            os.unlink(path)
        else:
            open(path, "wb").write(bytes(spoil(bytearray(good))))
        run = dalk("--verify", work)
        assert run.returncode == 1 and name.encode() in run.stdout, (what, run.stdout)
        open(path, "wb").write(good)
    # A board appended behind the indexes' back: the table is sound, no index has its key.
    count = struct.unpack_from("<I", table, 4)[0]
    header = struct.unpack_from("<H", table, 8)[0]
    with open(os.path.join(work, "DALK.DBF"), "r+b") as f:
        f.seek(header + count * 206)
        f.write(b" " + b"Sneaked In".ljust(205) + b"\x1a")
        f.seek(4)
        f.write(struct.pack("<I", count + 1))
    run = dalk("--verify", work)
    assert run.returncode == 1, run.stdout
    assert all(n in run.stdout for n in (b"NAME.NDX", b"PHONE.NDX", b"FIDO.NDX")), run.stdout
    assert b"DALK.DBF" not in run.stdout, run.stdout
    open(os.path.join(work, "DALK.DBF"), "wb").write(table)
    # A count that leaves a record out.
    with open(os.path.join(work, "DALK.DBF"), "r+b") as f:
        count = struct.unpack_from("<I", table, 4)[0]
        f.seek(4)
        f.write(struct.pack("<I", count - 1))
    run = dalk("--verify", work)
    assert run.returncode == 1 and b"DALK.DBF" in run.stdout, run.stdout
    open(os.path.join(work, "DALK.DBF"), "wb").write(table)
    # --reindex mends a damaged index; --pack drops records marked deleted.
    open(os.path.join(work, "NAME.NDX"), "wb").write(b"\0" * 1024)
    assert dalk("--verify", work).returncode == 1
    run = dalk("--reindex", work)
    assert run.returncode == 0, run
    assert dalk("--verify", work).returncode == 0
    with open(os.path.join(work, "DALK.DBF"), "r+b") as f:
        header = struct.unpack_from("<H", table, 8)[0]
        for n in (1, 5):
            f.seek(header + (n - 1) * 206)
            f.write(b"*")
    live = records(work)
    run = dalk("--pack", work)
    assert run.returncode == 0 and b"2 removed" in run.stdout, run
    assert records(work) == live
    assert dalk("--verify", work).returncode == 0
    shutil.rmtree(work)


def test_commands_refuse_what_they_cannot_do():
    work = node()
    for args, code in [(["--export", work], 1),                     # no table
                       (["--export", work, "--format", "xml"], 2),
                       (["--import", work], 2),
                       (["--import", work, os.path.join(work, "missing.csv")], 1),
                       (["--verify"], 2),
                       (["--pack", os.path.join(work, "nowhere")], 1)]:
        run = dalk(*args)
        assert run.returncode == code and run.stderr, (args, run)
    shutil.rmtree(work)


CASES = [
    test_export_then_import_gives_the_same_table,
    test_a_csv_with_bad_rows_imports_the_rest_and_names_them,
    test_boards_imported_after_a_deleted_record_are_live,
    test_html_page_is_rewritten_after_an_import,
    test_the_door_rewrites_the_page_after_an_add,
    test_verify_passes_on_what_the_engine_writes_and_fails_on_damaged_indexes,
    test_commands_refuse_what_they_cannot_do,
]


if __name__ == "__main__":
    harness.run_cases(CASES)
