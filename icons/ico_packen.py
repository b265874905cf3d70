#!/usr/bin/env python3
"""Packs square PNG pictures into one Windows .ico file.

Each picture is stored as it is (PNG-compressed icon entries, which Windows
reads since Vista), largest last in the directory order given. Usage:
    ico_packen.py AUSGABE.ico BILD.png [BILD.png ...]
"""
import struct
import sys


def png_groesse(daten):
    if daten[:8] != b"\x89PNG\r\n\x1a\n" or daten[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    return struct.unpack(">II", daten[16:24])


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    bilder = []
    for pfad in sys.argv[2:]:
        with open(pfad, "rb") as f:
            daten = f.read()
        b, h = png_groesse(daten)
        if b != h or b > 256:
            raise ValueError("%s: %dx%d is no icon size" % (pfad, b, h))
        bilder.append((b, daten))
    kopf = struct.pack("<HHH", 0, 1, len(bilder))
    versatz = 6 + 16 * len(bilder)
    eintraege, koerper = b"", b""
    for b, daten in bilder:
        # Width and height 0 mean 256; 32 bits per pixel.
        eintraege += struct.pack("<BBBBHHII", b % 256, b % 256, 0, 0, 1, 32, len(daten), versatz)
        versatz += len(daten)
        koerper += daten
    with open(sys.argv[1], "wb") as f:
        f.write(kopf + eintraege + koerper)
    return 0


if __name__ == "__main__":
    sys.exit(main())
