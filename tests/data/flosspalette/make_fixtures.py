#!/usr/bin/env python3
"""Writes the PCStitch 5 floss palette fixtures of tst_flosspalette.

Layout as the reader expects it, little-endian, colours as one 32-bit 0xAARRGGBB value (the
QDataStream encoding of QColor before Qt 4): magic (25 bytes), floss count (int16), 30 unused
bytes, block length n (int16), n unused bytes, 4 unused bytes, then per floss: colour (4 bytes),
name (30 bytes, the first 10 count), description (50 bytes), symbol (1 byte), 4 unused bytes.
"""
import struct

MAGIC = b"PCStitch 5 Floss Palette!"


def field(text, size):
    return text.ljust(size, b"\0")[:size]


def record(rgb, name, description, symbol):
    r, g, b = rgb
    return (struct.pack("<I", 0xFF000000 | r << 16 | g << 8 | b) + field(name, 30)
            + field(description, 50) + bytes([symbol]) + b"\xde\xad\xbe\xef")


RECORDS = [
    record((0, 0, 0), b"310\0XX junk", b"Black", 0x41),
    record((252, 251, 248), b"White", b"White", ord("#")),
    record((240, 234, 218), b"  Ecru    Extra text", b"Ecru", ord("+")),
    record((1, 2, 3), b"9999", b"  Mystery   Red ", 0xE9),
]

BLOCK = b"unused"
HEADER = (MAGIC + struct.pack("<h", len(RECORDS)) + bytes(range(30)) + struct.pack("<h", len(BLOCK))
          + BLOCK + b"\x01\x02\x03\x04")

wellFormed = HEADER + b"".join(RECORDS)
with open("well-formed.pal", "wb") as f:
    f.write(wellFormed)
# Ends in the middle of the third record's description.
with open("truncated.pal", "wb") as f:
    f.write(wellFormed[:len(HEADER) + 2 * 89 + 40])
with open("wrong-header.pal", "wb") as f:
    f.write(b"PCStitch 4 Floss Palette!" + wellFormed[len(MAGIC):])
with open("empty.pal", "wb") as f:
    pass
