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
import tempfile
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


def jpeg_segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def tiny_progressive_jpeg(width, height, components, scans):
    """A progressive JPEG of one flat grey whose Huffman tables hold one code each ("0"), so that a
    scan that codes every value as 0 (DC difference 0, end of band) is a handful of 0x7F bytes.
    scans: (component index, Ss, Se, Ah, Al, entropy-coded data) for each scan."""
    frame = struct.pack(">BHHB", 8, height, width, components)
    frame += b"".join(bytes([i + 1, 0x11, 0]) for i in range(components))
    one_code = bytes([1] + [0] * 15) + b"\0"
    data = (b"\xff\xd8" + jpeg_segment(0xDB, b"\0" + b"\1" * 64) + jpeg_segment(0xC2, frame)
            + jpeg_segment(0xC4, b"\x00" + one_code + b"\x10" + one_code))
    for component, ss, se, ah, al, coded in scans:
        data += jpeg_segment(0xDA, bytes([1, component + 1, 0, ss, se, ah << 4 | al])) + coded
    return data + b"\xff\xd9"


def many_scans_jpeg(top_bit):
    """An 8 x 8 grey progressive JPEG with each AC coefficient sent bit by bit from top_bit down:
    1 + 63 * (top_bit + 1) scans, all needed."""
    scans = [(0, 0, 0, 0, 0, b"\x7f")]
    for k in range(1, 64):
        scans.append((0, k, k, 0, top_bit, b"\x7f"))
        scans += [(0, k, k, bit, bit - 1, b"\x7f") for bit in range(top_bit, 0, -1)]
    return tiny_progressive_jpeg(8, 8, 1, scans)


def progression(components, scans, dc_scans=14):
    """A legal progression of the given number of scans over the components: the DC coefficients
    of all components together and each AC coefficient of each component sent in its own chain of
    a first scan and refinement scans, one bit a scan, from at most bit 13 (the DC ones in at most
    dc_scans scans). Items: (components, Ss, Se, Ah, Al)."""
    chains = [(tuple(range(components)), 0)] + [((c,), k) for c in range(components) for k in range(1, 64)]
    lengths = [1] * len(chains)
    left = scans - len(chains)
    assert left >= 0
    while left > 0:
        grown = False
        for i in range(len(chains)):
            if left > 0 and lengths[i] < (dc_scans if i == 0 else 14):
                lengths[i] += 1
                left -= 1
                grown = True
        assert grown
    result = []
    for (comps, k), length in zip(chains, lengths):
        top = length - 1
        result.append((comps, k, k, 0, top))
        result += [(comps, k, k, bit, bit - 1) for bit in range(top, 0, -1)]
    return result


def arithmetic_jpeg(width, height, components, progressive, scans):
    """An arithmetic-coded JPEG whose scans carry no data: the coder's convention fills a scan's
    missing end with zeros, which decode as a flat grey picture. scans: (components, Ss, Se, Ah,
    Al) for each scan."""
    frame = struct.pack(">BHHB", 8, height, width, components)
    frame += b"".join(bytes([i + 1, 0x11, 0]) for i in range(components))
    data = (b"\xff\xd8" + jpeg_segment(0xDB, b"\0" + b"\1" * 64)
            + jpeg_segment(0xCA if progressive else 0xC9, frame))
    for comps, ss, se, ah, al in scans:
        data += jpeg_segment(0xDA, bytes([len(comps)]) + b"".join(bytes([c + 1, 0]) for c in comps)
                             + bytes([ss, se, ah << 4 | al]))
    return data + b"\xff\xd9"


def stuffed(bits):
    """A string of 0 and 1 as entropy-coded bytes: padded with 1 bits, each 0xFF followed by 0."""
    bits += "1" * (-len(bits) % 8)
    out = bytearray()
    for i in range(0, len(bits), 8):
        byte = int(bits[i:i + 8], 2)
        out.append(byte)
        if byte == 0xFF:
            out.append(0)
    return bytes(out)


def end_of_band_runs_jpeg(side, scans):
    """A Huffman-coded progressive grey JPEG of side x side pixels, all one grey: a DC scan of one
    bit a block, then AC scans that each code the whole picture as runs of end-of-band of 32767
    blocks (the longest run), a couple of bytes each."""
    blocks = ((side + 7) // 8) ** 2
    one_code = bytes([1] + [0] * 15)
    frame = struct.pack(">BHHB", 8, side, side, 1) + bytes([1, 0x11, 0])
    data = (b"\xff\xd8" + jpeg_segment(0xDB, b"\0" + b"\1" * 64) + jpeg_segment(0xC2, frame)
            + jpeg_segment(0xC4, b"\x00" + one_code + b"\x00" + b"\x10" + one_code + b"\xe0"))
    runs = ""
    left = blocks
    while left > 0:
        run = min(left, 32767)
        assert run >= 1 << 14  # the one code is a run of 2^14 and 14 bits more
        runs += "0" + format(run - (1 << 14), "014b")
        left -= run
    for comps, ss, se, ah, al in progression(1, scans, dc_scans=1):
        coded = stuffed("0" * blocks) if ss == 0 else stuffed(runs)
        data += jpeg_segment(0xDA, bytes([1, 1, 0, ss, se, ah << 4 | al])) + coded
    return data + b"\xff\xd9"


def bmp_info(header_size, width, height, bits, compression, colours):
    """A BMP information header of 40 bytes or more (the rest zero-filled)."""
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression, 0, 2835, 2835,
                       colours, 0)
    return info + b"\0" * (header_size - 40)


def bmp_file(info, table, pixels):
    offset = 14 + len(info) + len(table)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + info + table + pixels


def rle8_runs(rows, width):
    """RLE8 rows of runs of colour 1 that cover each row, then the end-of-bitmap code."""
    row = b""
    left = width
    while left > 0:
        row += bytes([min(left, 255), 1])
        left -= min(left, 255)
    return (row + b"\0\0") * rows + b"\0\1"


def png_chunk(kind, data, length=None):
    return (struct.pack(">I", len(data) if length is None else length) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png_file(width, height, chunks):
    """A PNG of one black 8-bit grey picture with the given chunks before its pixel data."""
    rows = (b"\0" + b"\0" * width) * height
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + b"".join(chunks) + png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b""))


def rle_bmp(width, height, bits, palette, codes):
    """A run-length coded BMP (RLE8 or, with 4 bits, RLE4) of the given codes."""
    table = b"".join(bytes([b, g, r, 0]) for r, g, b in palette)
    return bmp_file(bmp_info(40, width, height, bits, 1 if bits == 8 else 2, len(palette)), table, codes)


def small_hostile_files():
    """The BMP and PNG files whose skipped pixels or metadata cost something to get right."""
    palette = [(200, 30, 40), (10, 120, 250)] + [(i, i, i) for i in range(2, 16)]
    # 300 x 200 pixels of which a run of 4 is coded before the end-of-bitmap code: the rest is
    # skipped. Palette entry 0 is red, not black.
    write("bmp-rle8-early-end.bmp", rle_bmp(300, 200, 8, palette, b"\x04\x01\x00\x01"))
    # The same with all 256 colours in the palette, so that no index is free for the skipped pixels.
    write("bmp-rle8-256-colours-early-end.bmp", rle_bmp(300, 200, 8, (palette * 16)[:256], b"\x04\x01\x00\x01"))
    # 4-bit: a run of 6 pixels on the bottom row, then a move of 3 right and 250 up past the last
    # row: the rest is skipped.
    write("bmp-rle4-move-past-end.bmp", rle_bmp(300, 200, 4, palette, b"\x06\x11\x00\x02\x03\xfa"))
    # A 16 x 16 PNG with three compressed text chunks of 4 MB each: 12 MB together.
    text = png_chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b" " * 4_000_000, 9))
    write("png-compressed-text-12mb-together.png", png_file(16, 16, [text] * 3))
    # A 15000 x 15000 grey PNG whose pixel data is cut off after its header.
    write("png-above-cap-cut.png", (b"\x89PNG\r\n\x1a\n"
          + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 15000, 15000, 8, 0, 0, 0, 0))
          + struct.pack(">I", 100_000) + b"IDAT" + zlib.compress(b"\0" * 15001 * 20)[:1000]))
    # A 32-bit BMP of 15000 x 15000 whose pixel data ends after 1000 bytes.
    write("bmp-above-cap-cut.bmp", bmp_file(bmp_info(40, 15000, 15000, 32, 0, 0), b"", b"\x40" * 1000))


def scan_script(scans):
    """A cjpeg scan script file of the given scans: (component indexes, Ss, Se, Ah, Al)."""
    script = tempfile.NamedTemporaryFile("w", suffix=".txt")
    for comps, ss, se, ah, al in scans:
        script.write("%s: %d %d %d %d;\n" % (",".join(map(str, comps)), ss, se, ah, al))
    script.flush()
    return script


def many_scan_jpegs():
    """Sound progressive JPEGs of many scans over pictures of a few megapixels: 27 scans of grey
    (the DC coefficients and eight bands of AC coefficients, each in three bit levels), 64 scans of
    grey and 66 of colour at 4:2:0 and at 4:4:4 (one AC coefficient a scan, chroma in one scan a
    component)."""
    bands = [(1, 8), (9, 16), (17, 24), (25, 32), (33, 40), (41, 48), (49, 56), (57, 63)]
    levels = [(0, 2), (2, 1), (1, 0)]
    grey27 = [((0,), 0, 0, ah, al) for ah, al in levels]
    grey27 += [((0,), ss, se, ah, al) for ah, al in levels for ss, se in bands]
    grey64 = [((0,), 0, 0, 0, 0)] + [((0,), k, k, 0, 0) for k in range(1, 64)]
    colour66 = ([((0, 1, 2), 0, 0, 0, 0)] + [((0,), k, k, 0, 0) for k in range(1, 64)]
                + [((1,), 1, 63, 0, 0), ((2,), 1, 63, 0, 0)])
    large = run("convert", SOURCE, "-resize", "3000x2000!", "ppm:-")
    medium = run("convert", SOURCE, "-resize", "2000x1500!", "ppm:-")
    for name, scans, picture, options in (
            ("jpeg-27-scans-grey.jpg", grey27, large, ["-grayscale"]),
            ("jpeg-64-scans-grey.jpg", grey64, medium, ["-grayscale"]),
            ("jpeg-66-scans-420.jpg", colour66, medium, []),
            ("jpeg-66-scans-444.jpg", colour66, medium, ["-sample", "1x1"])):
        with scan_script(scans) as script:
            write(name, run("cjpeg", "-quality", "75", *options, "-scans", script.name, stdin=picture))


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

    # Good BMPs whose file-size field says otherwise, and one with two bytes after its pixels.
    for name, size in (("bmp-size-field-0.bmp", 0), ("bmp-size-field-large.bmp", len(rgb24) + 4096)):
        write(name, rgb24[:2] + struct.pack("<I", size) + rgb24[6:])
    write("bmp-trailing-bytes.bmp", rgb24 + b"\0\0")
    # A 2 x 2 BMP followed by a second one of 10300 x 10300 run-length coded pixels, which only a
    # reader of every frame decodes.
    two_by_two = bmp_file(bmp_info(40, 2, 2, 24, 0, 0), b"",
                          b"\x00\x00\xff\x00\xff\x00\0\0" + b"\xff\x00\x00\xff\xff\xff\0\0")
    write("bmp-2x2.bmp", two_by_two)
    runs = rle8_runs(64, 10300)
    palette = b"\0\0\0\0\xff\xff\xff\0"
    write("bomb-bmp-second-frame.bmp", two_by_two + bmp_file(bmp_info(40, 10300, 10300, 8, 1, 2), palette, runs))
    # The same picture behind a 56-byte information header, whose size Qt cannot tell.
    write("bomb-bmp-v3-header.bmp", bmp_file(bmp_info(56, 10300, 10300, 8, 1, 2), palette, runs))

    # A progressive JPEG cut after its first, third and fifth of ten scans; with an end marker
    # appended and, for the third, without.
    progressive = open(path("jpeg-progressive.jpg"), "rb").read()
    starts = [i for i in range(len(progressive) - 1) if progressive[i:i + 2] == b"\xff\xda"]
    assert len(starts) == 10

    def scan_end(start):
        """Where the marker segment after the scan at start begins."""
        pos = start + 2 + struct.unpack(">H", progressive[start + 2:start + 4])[0]
        while not (progressive[pos] == 0xFF and progressive[pos + 1] not in range(0xD0, 0xD8)
                   and progressive[pos + 1] != 0):
            pos += 1
        return pos

    for scans in (1, 3, 5):
        write("jpeg-progressive-%d-of-10-scans.jpg" % scans,
              progressive[:scan_end(starts[scans - 1])] + b"\xff\xd9")
    write("jpeg-progressive-3-of-10-scans-no-end-marker.jpg", progressive[:scan_end(starts[2])])
    # Cut short, and with a stray byte after the start marker that Qt lets pass.
    write("jpeg-ff-d8-00-cut.jpg", b"\xff\xd8\x00" + baseline[2:scan + scan_length // 2])
    # A progressive JPEG declaring 10000 x 10000 pixels of 10 components.
    write("bomb-jpeg-10-components.jpg", tiny_progressive_jpeg(10000, 10000, 10, [(0, 0, 0, 0, 0, b"")]))
    # 4000 x 4000 pixels of 1000 scans, all empty.
    write("bomb-jpeg-empty-scans.jpg", tiny_progressive_jpeg(4000, 4000, 1, [(0, 0, 0, 0, 0, b"")] * 1000))
    # Sound progressive files of 442 and of 694 scans.
    write("jpeg-442-scans.jpg", many_scans_jpeg(6))
    write("jpeg-694-scans.jpg", many_scans_jpeg(10))

    # Arithmetic-coded JPEGs of 10000 x 10000 pixels whose scans carry no data (legal: the coder
    # implies the zeros), of some 5 KB each: progressive, of 499 scans of one grey component, of
    # 499 scans of four components and of 520 scans; sequential, its three components scanned again
    # and again in 499 scans.
    side = 10000
    write("bomb-jpeg-arithmetic-499-scans.jpg", arithmetic_jpeg(side, side, 1, True, progression(1, 499)))
    write("bomb-jpeg-arithmetic-499-scans-4-components.jpg",
          arithmetic_jpeg(side, side, 4, True, progression(4, 499)))
    write("bomb-jpeg-arithmetic-520-scans.jpg", arithmetic_jpeg(side, side, 1, True, progression(1, 520)))
    write("bomb-jpeg-arithmetic-sequential-rescans.jpg",
          arithmetic_jpeg(side, side, 3, False, [((i % 3,), 0, 63, 0, 0) for i in range(499)]))
    # Huffman-coded, progressive, 10000 x 10000 grey: a DC scan and 498 AC scans of end-of-band runs.
    write("bomb-jpeg-end-of-band-runs.jpg", end_of_band_runs_jpeg(side, 499))
    # Sound data-less progressive files of 2000 x 2000 pixels of three components: 12 passes over
    # the picture (11 DC scans of all three, one AC scan of each), and 64 passes (one scan for each
    # coefficient).
    twelve = ([((0, 1, 2), 0, 0, 0, 10)] + [((0, 1, 2), 0, 0, bit, bit - 1) for bit in range(10, 0, -1)]
              + [((c,), 1, 63, 0, 0) for c in range(3)])
    write("jpeg-arithmetic-12-passes.jpg", arithmetic_jpeg(2000, 2000, 3, True, twelve))
    write("jpeg-arithmetic-64-passes.jpg", arithmetic_jpeg(2000, 2000, 3, True, progression(3, 190)))

    # Baseline with all three components of identifier 1, which libjpeg takes in their order.
    sof = baseline.index(b"\xff\xc0")
    sos = baseline.index(b"\xff\xda")
    same_ids = bytearray(baseline)
    for i in range(3):
        same_ids[sof + 10 + 3 * i] = 1
        same_ids[sos + 5 + 2 * i] = 1
    write("jpeg-same-component-ids.jpg", bytes(same_ids))

    # Arithmetic-coded, sequential and progressive; cut in half, cut inside the last scan, and whole
    # but for the end marker.
    arithmetic = run("cjpeg", "-quality", "90", "-arithmetic", stdin=base)
    write("jpeg-arithmetic.jpg", arithmetic)
    headers, scan = segments(arithmetic)
    write("jpeg-arithmetic-cut-in-half.jpg", arithmetic[:scan + (len(arithmetic) - 2 - scan) // 2])
    write("jpeg-arithmetic-no-end-marker.jpg", arithmetic[:-2])
    arithmetic_progressive = run("cjpeg", "-quality", "90", "-arithmetic", "-progressive", stdin=base)
    write("jpeg-arithmetic-progressive.jpg", arithmetic_progressive)
    last = arithmetic_progressive.rfind(b"\xff\xda")
    last_data = last + 2 + struct.unpack(">H", arithmetic_progressive[last + 2:last + 4])[0]
    write("jpeg-arithmetic-progressive-last-scan-cut.jpg",
          arithmetic_progressive[:last_data + (len(arithmetic_progressive) - 2 - last_data) // 2])
    # Sequential, one scan for each component: whole; cut after its first scan, with and without an
    # end marker; and with its first scan sent again at the end.
    with tempfile.NamedTemporaryFile("w", suffix=".txt") as script:
        script.write("0;\n1;\n2;\n")
        script.flush()
        per_component = run("cjpeg", "-quality", "90", "-scans", script.name, stdin=base)
    write("jpeg-scan-per-component.jpg", per_component)
    starts = [i for i in range(len(per_component) - 1) if per_component[i:i + 2] == b"\xff\xda"]
    assert len(starts) == 3

    def next_marker(data, pos):
        while not (data[pos] == 0xFF and data[pos + 1] not in (0, 0xFF) and data[pos + 1] not in range(0xD0, 0xD8)):
            pos += 1
        return pos

    first_end = next_marker(per_component, starts[0] + 2)
    write("jpeg-scan-per-component-cut-after-1.jpg", per_component[:first_end] + b"\xff\xd9")
    write("jpeg-scan-per-component-cut-after-1-no-end-marker.jpg", per_component[:first_end])
    write("jpeg-component-scanned-twice.jpg",
          per_component[:-2] + per_component[starts[0]:first_end] + b"\xff\xd9")
    # Baseline with its scan header's spectral selection and bit positions all 0 where 0, 63 and 0
    # belong: libjpeg warns and decodes the scan whole all the same.
    zero_parameters = bytearray(baseline)
    sos = baseline.index(b"\xff\xda")
    sos_end = sos + 2 + struct.unpack(">H", baseline[sos + 2:sos + 4])[0]
    zero_parameters[sos_end - 3:sos_end] = b"\0\0\0"
    write("jpeg-scan-header-zeros.jpg", bytes(zero_parameters))
    many_scan_jpegs()

    # A 44-byte PNG whose text chunk declares 0x7FFFFFFF bytes.
    write("bomb-png-text-chunk.png", (b"\x89PNG\r\n\x1a\n"
          + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 0, 0, 0, 0))
          + struct.pack(">I", 0x7FFFFFFF) + b"tEXtab\0"))
    # A 16 x 16 PNG with a compressed text chunk of 20 MB.
    write("bomb-png-compressed-text.png", png_file(16, 16, [
        png_chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b" " * 20_000_000, 9))]))
    # An icon declaring 16 x 16 pixels that wraps a 1-bit PNG of 11000 x 11000, under a PNG name.
    side = 11000
    wrapped = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress((b"\0" + b"\0" * (side // 8 + 1)) * side, 9))
               + chunk(b"IEND", b""))
    def icon(png):
        return (struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(png), 22)
                + png)
    write("bomb-icon-named-png.png", icon(wrapped))
    # A sound 16 x 16 icon under a PNG name: not one of the formats opened.
    write("icon-named-png.png", icon(png_file(16, 16, [])))

    small_hostile_files()


if __name__ == "__main__":
    main()
