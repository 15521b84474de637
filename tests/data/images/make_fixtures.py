#!/usr/bin/env python3
"""Writes the JPEG and BMP fixtures of the photo loading tests into this folder.

Needs ImageMagick's convert and libjpeg-turbo's cjpeg and djpeg (package libjpeg-turbo-progs).
The good files are one 48 x 32 picture in the usual kinds of the two formats; the broken ones are
damaged copies of them, or hand-made headers that claim pictures far larger than their files.
"""
import base64
import os
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "photo-96x64.bmp")


def path(name):
    return os.path.join(HERE, name)


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


def run(*args, stdin=None):
    return subprocess.run(args, input=stdin, stdout=subprocess.PIPE, check=True).stdout


def segments(jpeg):
    """Offsets (start, end) of the marker segments before the first scan's data, and where the
    scan data begins."""
    pos = 2
    result = []
    while True:
        marker = jpeg[pos + 1]
        length = struct.unpack(">H", jpeg[pos + 2:pos + 4])[0]
        result.append((pos, pos + 2 + length))
        pos += 2 + length
        if marker == 0xDA:
            return result, pos


def rle4(width, height, indexes, palette):
    """A 4-bit run-length coded BMP: each row as runs of one index, ended by an end-of-line code."""
    data = b""
    for y in reversed(range(height)):
        row = indexes[y * width:(y + 1) * width]
        x = 0
        while x < width:
            run_length = 1
            while x + run_length < width and run_length < 255 and row[x + run_length] == row[x]:
                run_length += 1
            data += bytes([run_length, row[x] << 4 | row[x]])
            x += run_length
        data += b"\0\0"
    data += b"\0\1"
    table = b"".join(bytes([b, g, r, 0]) for r, g, b in palette)
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 2, len(data), 2835, 2835,
                       len(palette), 0)
    return header + info + table + data


def main():
    base = run("convert", SOURCE, "-resize", "48x32!", "ppm:-")

    # Good JPEGs.
    baseline = run("cjpeg", "-quality", "90", stdin=base)
    write("jpeg-baseline.jpg", baseline)
    write("jpeg-progressive.jpg", run("cjpeg", "-quality", "90", "-progressive", stdin=base))
    write("jpeg-restart-markers.jpg", run("cjpeg", "-quality", "90", "-restart", "1B", stdin=base))
    write("jpeg-greyscale.jpg", run("cjpeg", "-quality", "90", "-grayscale", stdin=base))
    write("jpeg-cmyk.jpg", run("convert", "ppm:-", "-colorspace", "CMYK", "-quality", "90", "jpeg:-",
                               stdin=base))
    # Three stray bytes between two segments before the scan, and the end marker left out: both
    # decode to the baseline file's pixels.
    headers, scan = segments(baseline)
    split = headers[1][0]
    write("jpeg-stray-bytes.jpg", baseline[:split] + b"\x00\x17\x2a" + baseline[split:])
    assert baseline.endswith(b"\xff\xd9")
    write("jpeg-no-end-marker.jpg", baseline[:-2])

    # Broken JPEGs: three quarters of the scan data cut out and an end marker appended.
    scan_length = len(baseline) - 2 - scan
    write("jpeg-scan-cut.jpg", baseline[:scan + scan_length // 4] + b"\xff\xd9")
    # A 156-byte greyscale JPEG declaring 16000 x 16000 pixels.
    write("bomb-16000x16000.jpg", base64.b64decode(
        "/9j/2wBDAAEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEB"
        "AQH/wAALCD6APoABAREA/8QAFAAAAQAAAAAAAAAAAAAAAAAAAP/EABQQAAEAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8A"
        "AAAAAAAAAAAAAAAAAAAAAP/Z"))

    # Good BMPs.
    write("bmp-1bit.bmp", run("convert", "ppm:-", "-monochrome", "BMP3:-", stdin=base))
    write("bmp-4bit.bmp", run("convert", "ppm:-", "-colors", "16", "BMP3:-", stdin=base))
    write("bmp-8bit.bmp", run("convert", "ppm:-", "-colors", "200", "-compress", "None", "BMP3:-",
                              stdin=base))
    rle8 = run("convert", "ppm:-", "-colors", "200", "-compress", "RLE", "BMP3:-", stdin=base)
    write("bmp-rle8.bmp", rle8)
    write("bmp-rgb565.bmp", run("convert", "ppm:-", "-define", "bmp:subtype=RGB565", "BMP:-",
                                stdin=base))
    rgb24 = run("convert", "ppm:-", "BMP3:-", stdin=base)
    write("bmp-24bit.bmp", rgb24)
    write("bmp-32bit-alpha.bmp", run("convert", "ppm:-", "-alpha", "set", "-channel", "A", "-fx",
                                     "0.5", "BMP:-", stdin=base))
    write("bmp-os2.bmp", run("convert", "ppm:-", "BMP2:-", stdin=base))
    # Top-down: rows stored from the top, height negative.
    offset = struct.unpack("<I", rgb24[10:14])[0]
    stride = (48 * 3 + 3) // 4 * 4
    rows = [rgb24[offset + i * stride:offset + (i + 1) * stride] for i in range(32)]
    write("bmp-top-down.bmp", rgb24[:22] + struct.pack("<i", -32) + rgb24[26:offset]
          + b"".join(reversed(rows)))
    # 4-bit run-length coded: 16 grey levels in bands.
    indexes = [(x // 3) % 16 for y in range(32) for x in range(48)]
    write("bmp-rle4.bmp", rle4(48, 32, indexes, [(17 * i, 17 * i, 17 * i) for i in range(16)]))

    # Broken BMPs. Header size field 13: Qt takes it for a 300 x 200 picture without pixel data.
    write("bmp-header-size-13.bmp", base64.b64decode(
        "Qk0mAAAAAAAAACYAAAANAAAALAHIAAEAGAAAAAAAAAAAAAAAAAA="))
    # Run-length coded with its image size field 0 and two thirds of the data cut off.
    offset = struct.unpack("<I", rle8[10:14])[0]
    kept = offset + (len(rle8) - offset) // 3
    cut = bytearray(rle8[:kept])
    cut[2:6] = struct.pack("<I", kept)
    cut[34:38] = struct.pack("<I", 0)
    write("bmp-rle8-cut.bmp", bytes(cut))
    # 54 bytes, all header: 2147483647 x 2147483647 pixels of 32 bits.
    write("bmp-header-only-huge.bmp", struct.pack("<2sIHHI", b"BM", 54, 0, 0, 54)
          + struct.pack("<IiiHHIIiiII", 40, 0x7FFFFFFF, 0x7FFFFFFF, 1, 32, 0, 0, 0, 0, 0, 0))
    # A 64-byte RLE8 BMP declaring 16000 x 16000 pixels.
    write("bomb-16000x16000.bmp", base64.b64decode(
        "Qk1AAAAAAAAAAD4AAAAoAAAAgD4AAIA+AAABAAgAAQAAAAAAAAATCwAAEwsAAAIAAAAAAAAAAAD/AP8AAAAAAQ=="))

    # A 1-bit PNG of 16384 x 16384 pixels, all black: some 33 KB.
    side = 16384
    rows = (b"\0" + b"\0" * (side // 8)) * side
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    write("bomb-16384x16384.png", b"\x89PNG\r\n\x1a\n"
          + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0))
          + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
