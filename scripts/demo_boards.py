#!/usr/bin/env python3
"""Writes a sample DALK.DBF of a dozen boards (a dBase III table) into a directory."""
import datetime
import struct
import sys

FIELDS = [("NAME", 35), ("LOCATION", 28), ("SYSOP", 30), ("MAXBAUD", 5), ("MDM_EQUIP", 40),
          ("PHONE_NR", 15), ("OTHER_INFO", 40), ("FIDO_ADDR", 12)]

BOARDS = [
    ("The Amber Lantern", "Tampere, Finland", "Ilkka Saarinen", "33600", "USR Courier V.Everything", "+358-3-555-0142", "Echomail, files & door games", "2:221/14"),
    ("Harbour Lights BBS", "Portsmouth, UK", "Gwen Thackeray", "28800", "ZyXEL U-1496E+", "+44-23-555-0171", "Ham radio and shortwave", "2:250/7"),
    ("Silicon Prairie", "Lincoln, NE", "Dale Brunner", "14400", "Supra FaxModem 14.4", "402-555-0118", "Programming conferences", "1:285/30"),
    ("Midnight Oil", "Aarhus, Denmark", "Jens Holmgaard", "19200", "ZyXEL U-1496", "+45-86-555-031", "Late night chat, ANSI art", "2:238/11"),
    ("Cellar Door", "Melbourne, AU", "Tessa Lindqvist", "33600", "NetComm Roadster", "+61-3-5550-1923", "Writers' workshop", "3:633/260"),
    ("Byte Barn", "Guelph, ON", "Marcel Fortier", "9600", "USR Sportster 9600", "519-555-0163", "Farming and weather data", "1:221/6"),
    ("Nordlicht Mailbox", "Kiel, Germany", "Uwe Petersen", "28800", "ELSA MicroLink 28.8", "+49-431-555071", "Amiga and Atari files", "2:240/502"),
    ("The Quiet Room", "Utrecht, NL", "Annelies de Vries", "14400", "Tornado FM 144", "+31-30-5550199", "Poetry, no flames", "2:280/1003"),
    ("Rusty Anchor", "Halifax, NS", "Bill MacIsaac", "2400", "Hayes Smartmodem 2400", "902-555-0107", "Boating and tall ships", "1:250/3"),
    ("Pixel Forge", "Krakow, Poland", "Marta Zielinska", "33600", "Motorola ModemSURFR", "+48-12-555-0134", "Demoscene releases", "2:480/19"),
    ("Desert Relay", "Tucson, AZ", "Ramon Quintero", "16800", "USR Courier HST DS", "520-555-0186", "Astronomy and star charts", "1:309/2"),
    ("Kitchen Table BBS", "Cork, Ireland", "Siobhan Kearney", "28800", "Dynalink V.34", "+353-21-555-014", "Recipes and home brewing", "2:263/150"),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    today = datetime.date.today()
    header = struct.pack("<BBBBIHH20x", 3, today.year - 1900, today.month, today.day,
                         len(BOARDS), 289, 206)
    descriptors = b""
    offset = 1
    for name, width in FIELDS:
        descriptors += struct.pack("<11scHHBB2xB2xB8x", name.encode().ljust(11, b"\0"), b"C",
                                   12 + offset, 0x43BF, width, 0, 1, 0)
        offset += width
    records = b""
    for board in BOARDS:
        records += b" " + b"".join(v.encode("latin-1")[:w].ljust(w)
                                   for v, (_, w) in zip(board, FIELDS))
    with open(out + "/DALK.DBF", "wb") as f:
        f.write(header + descriptors + b"\r" + records + b"\x1a")


if __name__ == "__main__":
    main()
