#!/usr/bin/python3
"""Writes the BMP, PCX and GIF fixtures of the picture tests (tests/picture/data/
bmp_*.bmp, pcx_*.pcx, gif_*.gif) and the seeds of their fuzz targets
(tests/picture/corpus/fuzz_bmp|fuzz_pcx|fuzz_gif/).

Beside every file, NAME.rgb holds the picture it encodes: width and height as two
little-endian 16-bit words, then R, G, B per pixel, top row first. The encoders here
are written from the file formats and share nothing with the readers under test.

Cases: BMP of 4, 8 and 24 bits with odd widths (row padding), colour tables of the
default and of a given size, run-length 8 and 4 bits with runs, absolute runs, deltas
and odd run lengths; PCX of three 8-bit planes, four 1-bit planes and one 8-bit plane
(256 colours, and 16 colours by the reserved byte), with runs and bytes of 0xC0 and
above; GIF 87a and 89a (with a graphic control extension) whose codes grow to 12 bits
and whose table is cleared, and minimum code sizes from 2 to 8.

Run: /usr/bin/python3 tests/picture/make_reader_fixtures.py
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
CORPUS = os.path.join(HERE, "corpus")


def random_palette(rng, count):
    return [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(count)]


def indices(rng, width, height, limit):
    """Rows of indices below limit, with stretches of repeats for the run-length coders."""
    rows = []
    for _ in range(height):
        row = []
        while len(row) < width:
            value = rng.randrange(limit)
            row.extend([value] * rng.choice([1, 1, 2, 3, 5, 9, 70]))
        rows.append(row[:width])
    return rows


def write(name, data, width, height, rgb_rows):
    with open(os.path.join(DATA, name), "wb") as f:
        f.write(data)
    expected = bytearray(struct.pack("<HH", width, height))
    for row in rgb_rows:
        for r, g, b in row:
            expected += bytes((r, g, b))
    with open(os.path.join(DATA, name + ".rgb"), "wb") as f:
        f.write(expected)


# --- BMP ---------------------------------------------------------------------------

def bmp_file(width, height, bits, table, pixel_bytes, compression=0, important=None, reserved1=0):
    entries = len(table)
    if important is None:
        important = entries
    offset = 54 + 4 * entries
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixel_bytes), reserved1, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixel_bytes), 2835, 2835,
                       entries, important)
    colour_table = b"".join(bytes((b, g, r, 0)) for r, g, b in table)
    return header + info + colour_table + pixel_bytes


def pad4(row):
    return row + b"\0" * ((-len(row)) & 3)


def bmp_plain(name, width, height, bits, seed, important=None):
    rng = random.Random(seed)
    if bits == 24:
        rows = [[(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(width)]
                for _ in range(height)]
        body = b"".join(pad4(b"".join(bytes((b, g, r)) for r, g, b in row)) for row in reversed(rows))
        write(name, bmp_file(width, height, 24, [], body), width, height, rows)
        return
    count = 16 if bits == 4 else 256
    table = random_palette(rng, count)
    rows = indices(rng, width, height, count)
    body = bytearray()
    for row in reversed(rows):
        if bits == 8:
            body += pad4(bytes(row))
        else:
            packed = bytearray()
            for x in range(0, width, 2):
                packed.append(row[x] << 4 | (row[x + 1] if x + 1 < width else 0))
            body += pad4(bytes(packed))
    data = bmp_file(width, height, bits, table, bytes(body), important=important)
    write(name, data, width, height, [[table[i] for i in row] for row in rows])


def rle8_row(row):
    out = bytearray()
    i = 0
    while i < len(row):
        run = 1
        while i + run < len(row) and run < 255 and row[i + run] == row[i]:
            run += 1
        if run >= 2:
            out += bytes((run, row[i]))
            i += run
            continue
        start = i
        while i < len(row) and i - start < 255 and (i + 1 >= len(row) or row[i + 1] != row[i]):
            i += 1
        literal = row[start:i]
        if len(literal) < 3:
            for v in literal:
                out += bytes((1, v))
        else:
            out += bytes((0, len(literal))) + bytes(literal) + (b"\0" if len(literal) & 1 else b"")
    return bytes(out)


def rle4_row(row):
    """Runs of one index (odd lengths too) and absolute runs of odd and even lengths."""
    out = bytearray()
    i = 0
    while i < len(row):
        run = 1
        while i + run < len(row) and run < 255 and row[i + run] == row[i]:
            run += 1
        if run >= 2:
            out += bytes((run, row[i] << 4 | row[i]))
            i += run
            continue
        start = i
        while i < len(row) and i - start < 255 and (i + 1 >= len(row) or row[i + 1] != row[i]):
            i += 1
        literal = row[start:i]
        if len(literal) < 3:
            for v in literal:
                out += bytes((1, v << 4))
        else:
            packed = bytearray()
            for k in range(0, len(literal), 2):
                packed.append(literal[k] << 4 | (literal[k + 1] if k + 1 < len(literal) else 0))
            out += bytes((0, len(literal))) + packed + (b"\0" if len(packed) & 1 else b"")
    return bytes(out)


def bmp_rle(name, width, height, bits, seed, with_delta=False, end_of_bitmap=True):
    rng = random.Random(seed)
    count = 16 if bits == 4 else 256
    table = random_palette(rng, count)
    rows = indices(rng, width, height, count)
    expected = [[table[i] for i in row] for row in rows]
    coder = rle4_row if bits == 4 else rle8_row
    body = bytearray()
    bottom = height - 1
    for k, y in enumerate(range(bottom, -1, -1)):
        if with_delta and k == 1:
            # Skip two rows from column 0: the skipped pixels stay index 0.
            body += bytes((0, 2, 0, 2))
            for skipped in (y, y - 1):
                expected[skipped] = [table[0]] * width
            continue
        if with_delta and k == 2:
            continue
        body += coder(rows[y]) + b"\0\0"
    if end_of_bitmap:
        body += b"\0\1"
    data = bmp_file(width, height, bits, table, bytes(body), compression=2 if bits == 4 else 1)
    write(name, data, width, height, expected)


# --- PCX ---------------------------------------------------------------------------

def pcx_runs(line):
    out = bytearray()
    i = 0
    while i < len(line):
        run = 1
        while i + run < len(line) and run < 63 and line[i + run] == line[i]:
            run += 1
        if run > 1 or line[i] >= 0xC0:
            out += bytes((0xC0 | run, line[i]))
        else:
            out.append(line[i])
        i += run
    return bytes(out)


def pcx_header(width, height, bits, planes, bytes_per_line, palette16, reserved=0, x0=3, y0=7):
    pal = b"".join(bytes(c) for c in palette16) + b"\0" * (48 - 3 * len(palette16))
    return (struct.pack("<BBBBHHHHHH", 10, 5, 1, bits, x0, y0, x0 + width - 1, y0 + height - 1, 72, 72) + pal +
            struct.pack("<BBHH", reserved, planes, bytes_per_line, 1) + b"\0" * 58)


def pcx(name, width, height, layout, seed):
    rng = random.Random(seed)
    bytes_per_line = (width + 1) & ~1
    body = bytearray()
    if layout == "rgb":
        rows = [[(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(width)]
                for _ in range(height)]
        for row in rows:
            for plane in range(3):
                line = bytes(p[plane] for p in row).ljust(bytes_per_line, b"\x55")
                body += pcx_runs(line)
        data = pcx_header(width, height, 8, 3, bytes_per_line, []) + body
        write(name, data, width, height, rows)
        return
    if layout == "planes4":
        bytes_per_line = ((width + 7) // 8 + 1) & ~1
        palette = random_palette(rng, 16)
        rows = indices(rng, width, height, 16)
        for row in rows:
            for plane in range(4):
                line = bytearray(bytes_per_line)
                for x, v in enumerate(row):
                    if v >> plane & 1:
                        line[x // 8] |= 0x80 >> (x & 7)
                body += pcx_runs(bytes(line))
        data = pcx_header(width, height, 1, 4, bytes_per_line, palette) + body
        write(name, data, width, height, [[palette[v] for v in row] for row in rows])
        return
    if layout == "pal16":
        # One 8-bit plane read as 16 colours: the high nibbles carry noise.
        palette = random_palette(rng, 16)
        rows = indices(rng, width, height, 16)
        for row in rows:
            body += pcx_runs(bytes(v | rng.randrange(16) << 4 for v in row).ljust(bytes_per_line, b"\0"))
        data = pcx_header(width, height, 8, 1, bytes_per_line, palette, reserved=1) + body
        write(name, data, width, height, [[palette[v] for v in row] for row in rows])
        return
    palette = random_palette(rng, 256)
    rows = indices(rng, width, height, 256)
    for row in rows:
        body += pcx_runs(bytes(row).ljust(bytes_per_line, b"\0"))
    data = pcx_header(width, height, 8, 1, bytes_per_line, palette[:16]) + body + b"\x0c" + b"".join(
        bytes(c) for c in palette)
    write(name, data, width, height, [[palette[v] for v in row] for row in rows])


# --- GIF ---------------------------------------------------------------------------

def lzw(values, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    codes = []

    def reset():
        return {bytes([i]): i for i in range(clear)}, end + 1, min_size + 1

    table, next_code, size = reset()
    codes.append((clear, size))
    w = b""
    for v in values:
        wc = w + bytes([v])
        if wc in table:
            w = wc
            continue
        codes.append((table[w], size))
        table[wc] = next_code
        next_code += 1
        if next_code > (1 << size) and size < 12:
            size += 1
        if next_code >= 4090:
            codes.append((clear, size))
            table, next_code, size = reset()
        w = bytes([v])
    if w:
        codes.append((table[w], size))
    codes.append((end, size))
    out = bytearray()
    bits = 0
    count = 0
    for code, width in codes:
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 255)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 255)
    return bytes(out)


def sub_blocks(data, size=255):
    out = bytearray()
    for i in range(0, len(data), size):
        chunk = data[i:i + size]
        out.append(len(chunk))
        out += chunk
    return bytes(out) + b"\0"


def gif(name, width, height, table_bits, seed, version=b"87a", extension=False, block=255, smooth=False):
    rng = random.Random(seed)
    colours = 1 << table_bits
    palette = random_palette(rng, colours)
    if smooth:
        rows = [[(x * 7 + y * 3 + (x * y) % 5) % colours for x in range(width)] for y in range(height)]
    else:
        rows = indices(rng, width, height, colours)
    min_size = max(2, table_bits)
    data = bytearray(b"GIF" + version)
    data += struct.pack("<HHBBB", width, height, 0x80 | (table_bits - 1), 0, 0)
    data += b"".join(bytes(c) for c in palette)
    if extension:
        data += b"\x21\xf9\x04\x00\x05\x00\x00\x00"           # graphic control
        data += b"\x21\xfe" + sub_blocks(b"made for the tests")  # comment
    data += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    data += bytes([min_size]) + sub_blocks(lzw([v for row in rows for v in row], min_size), block)
    data += b"\x3b"
    write(name, bytes(data), width, height, [[palette[v] for v in row] for row in rows])


def main():
    os.makedirs(DATA, exist_ok=True)
    bmp_plain("bmp_24_3x2.bmp", 3, 2, 24, 1)
    bmp_plain("bmp_24_odd.bmp", 13, 9, 24, 2)
    bmp_plain("bmp_24_wide.bmp", 62, 5, 24, 3)
    bmp_plain("bmp_8_odd.bmp", 7, 11, 8, 4)
    bmp_plain("bmp_8_default_table.bmp", 10, 4, 8, 5, important=0)
    bmp_plain("bmp_4_even.bmp", 6, 5, 4, 6)
    bmp_plain("bmp_4_two_wide.bmp", 2, 3, 4, 7, important=0)
    bmp_plain("bmp_4_nine_wide.bmp", 9, 4, 4, 8)
    bmp_rle("bmp_rle8.bmp", 40, 12, 8, 9)
    bmp_rle("bmp_rle8_delta.bmp", 17, 8, 8, 10, with_delta=True)
    bmp_rle("bmp_rle8_no_end.bmp", 21, 6, 8, 11, end_of_bitmap=False)
    bmp_rle("bmp_rle4.bmp", 30, 9, 4, 12)
    bmp_rle("bmp_rle4_delta.bmp", 14, 7, 4, 13, with_delta=True)
    pcx("pcx_rgb.pcx", 13, 7, "rgb", 20)
    pcx("pcx_rgb_even.pcx", 40, 3, "rgb", 21)
    pcx("pcx_planes4.pcx", 19, 6, "planes4", 22)
    pcx("pcx_pal256.pcx", 33, 10, "pal256", 23)
    pcx("pcx_pal16.pcx", 12, 5, "pal16", 24)
    gif("gif_87a.gif", 23, 17, 8, 30)
    gif("gif_89a_extension.gif", 16, 9, 4, 31, version=b"89a", extension=True, block=17)
    gif("gif_min2.gif", 11, 5, 1, 32)
    gif("gif_min3.gif", 9, 9, 3, 33, block=1)
    gif("gif_12bit_clear.gif", 160, 120, 8, 34)
    gif("gif_smooth.gif", 64, 48, 5, 35, smooth=True)

    for kind in ("bmp", "pcx", "gif"):
        seeds = os.path.join(CORPUS, "fuzz_" + kind)
        os.makedirs(seeds, exist_ok=True)
        for name in sorted(os.listdir(DATA)):
            if name.startswith(kind + "_") and name.endswith("." + kind):
                with open(os.path.join(DATA, name), "rb") as src, open(os.path.join(seeds, name), "wb") as dst:
                    dst.write(src.read())


if __name__ == "__main__":
    main()
