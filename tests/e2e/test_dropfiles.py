"""Each BBS kind on the built dalk: the drop file lies in a directory of its own, the caller
is on a socket (DALK_LINE=fd:3, or DOOR32.SYS's handle), and the status line on the sysop's
console shows the caller's name and security level.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402


def lines(items, end="\r\n"):
    return "".join(item + end for item in items)


def pcboard(name, record):
    b = bytearray(b" " * 128)
    b[11:12] = b"Y"
    b[18:23] = b" 9600"
    b[23:25] = struct.pack("<h", record)
    b[84:109] = name.encode().ljust(25)
    b[109:111] = struct.pack("<h", 45)
    b[125:126] = b"1"
    return bytes(b)


def users(levels):
    out = b""
    for level in levels:
        rec = bytearray(b"u" * 400)
        rec[107] = level
        out += bytes(rec)
    return out


# kind: (files of the drop-file directory, caller's name, level)
KINDS = {
    "GAP": ({"door.sys": lines(["COM1:", "38400", "8", "1", "Y", "Y", "Y", "Y", "Y",
                                "Gail Gapper", "Town", "555", "555", "pw", "31", "1",
                                "01/01/99", "300", "45", "GR"], "\n")},
            "Gail Gapper", 31),
    "RBBS": ({"DORINFO1.DEF": lines(["BBS", "SYS", "OP", "COM1", "38400 BAUD,N,8,1", "0",
                                     "RENE", "RBBS", "Town", "1", "32", "45"])},
             "RENE RBBS", 32),
    "WC": ({"CallInfo.Bbs": lines(["Wanda Cat", "4", "Town", "33", "45", "COLOR"] + ["x"] * 22
                                  + ["COM1", "a", "b", "c", "Normal Connection", "x", "1"])},
           "Wanda Cat", 33),
    "SF": ({"SFDOORS.DAT": lines(["1", "Sam Fire", "Sam", "pw", "38400", "1", "45", "x", "y",
                                  "TRUE", "34"])},
           "Sam Fire", 34),
    "PCB": ({"PCBOARD.SYS": pcboard("  Pat Board ", 2), "USERS": users([10, 200])},
            "Pat Board", 200),
    "WWIV": ({"chain.txt": lines(["1", "ALIAS", "Wes Wiv", "a", "b", "c", "d", "e", "f", "g",
                                  "36", "h", "i", "1", "j", "2700", "k", "l", "m", "38400", "1"])},
             "Wes Wiv", 36),
    "TRIBBS": ({"TRIBBS.SYS": lines(["1", "Tria Bbs", "pw", "37", "x", "Y", "45", "a", "b", "c",
                                     "1", "1", "38400"])},
               "Tria Bbs", 37),
}


def run_kind(kind, files, name, level, env=None):
    work = harness.make_workdir()
    drop = os.path.join(work, "node-" + kind.lower())
    os.mkdir(drop)
    for file, data in files.items():
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(os.path.join(drop, file), mode) as f:
            f.write(data)
    with open(os.path.join(work, "DALK.CFG"), "w") as f:
        f.write(lines([kind.lower() if kind == "WC" else kind, drop, "Dalk", "", "0"]))
    with harness.Door(["DALK.CFG"], work, env=env, caller="socket") as door:
        door.wait_for("Time Left")
        door.settle(0.3)
        row24, row25 = door.console.row(24), door.console.row(25)
        assert row24[1:1 + len(name)] == name, (kind, row24)
        assert "Security Level: %d" % level in row25, (kind, row25)
        assert "(LOCAL)" not in row25, (kind, row25)
        door.send_console("F9")
        assert door.wait_exit() == 0


def make_case(kind):
    files, name, level = KINDS[kind]

    def case():
        run_kind(kind, files, name, level)
    case.__name__ = "test_" + kind.lower()
    return case


def test_door32_handle_names_the_line():
    files = {"DOOR32.SYS": lines(["2", "3", "38400", "Mystic", "7", "Dora ThirtyTwo", "DT",
                                  "38", "45", "1", "1"], "\n")}
    # DALK_LINE empty: the door takes the caller's descriptor from the drop file.
    run_kind("DOOR32", files, "Dora ThirtyTwo", 38, env={"DALK_LINE": ""})


if __name__ == "__main__":
    harness.run_cases([make_case(k) for k in KINDS] + [test_door32_handle_names_the_line])
