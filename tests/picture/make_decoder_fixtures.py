#!/usr/bin/python3
"""Makes the PNG and JPEG fixtures of the decoder tests in tests/picture/data.

PNG: every colour type and bit depth, plain and Adam7, with and without tRNS, every
filter type, image data split over several IDAT chunks, ancillary chunks in some.
JPEG: cjpeg (libjpeg-turbo-progs) over generated PPM pictures: 4:4:4, 4:2:2, 4:4:0,
4:2:0, restart markers, optimized tables, files relying on the default tables, odd
sizes, and progressive, arithmetic and greyscale files that the decoder refuses.
Run it from anywhere; it rewrites the files it makes.
"""
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PNG_DIR = os.path.join(HERE, "data", "png")
JPEG_DIR = os.path.join(HERE, "data", "jpeg")


class Rng:
    """Small deterministic generator (the same numbers on every run)."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF

    def next(self):
        self.s = (self.s * 1103515245 + 12345) & 0x7FFFFFFF
        return self.s >> 8


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def pack_row(samples, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, n = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        n += depth
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_rows(rows, bpp_bytes, first_type):
    out, prev = bytearray(), None
    for i, row in enumerate(rows):
        t = (first_type + i) % 5
        up = prev if prev is not None else bytes(len(row))
        f = bytearray()
        for x, v in enumerate(row):
            a = row[x - bpp_bytes] if x >= bpp_bytes else 0
            b = up[x]
            c = up[x - bpp_bytes] if x >= bpp_bytes else 0
            pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][t]
            f.append((v - pred) & 0xFF)
        out.append(t)
        out += f
        prev = row
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def image_data(pixels, w, h, ctype, depth, interlace):
    ch = CHANNELS[ctype]
    bpp_bytes = max(1, ch * depth // 8)
    if not interlace:
        rows = [pack_row([s for p in pixels[y] for s in p], depth) for y in range(h)]
        return filter_rows(rows, bpp_bytes, 0)
    data = b""
    for n, (x0, y0, dx, dy) in enumerate(ADAM7):
        xs, ys = list(range(x0, w, dx)), list(range(y0, h, dy))
        if not xs or not ys:
            continue
        rows = [pack_row([s for x in xs for s in pixels[y][x]], depth) for y in ys]
        data += filter_rows(rows, bpp_bytes, n)
    return data


def make_png(w, h, ctype, depth, interlace, trns, extras, seed):
    rng = Rng(seed)
    top = (1 << depth) - 1
    ch = CHANNELS[ctype]
    palette_size = min(1 << depth, 3 + (seed % 200)) if ctype == 3 else 0
    pixels = []
    for y in range(h):
        row = []
        for x in range(w):
            if ctype == 3:
                row.append((rng.next() % palette_size,))
            else:
                base = ((x * 7 + y * 13) * (top // 31 + 1)) & top
                row.append(tuple((base + rng.next() * (c + 1)) & top if rng.next() % 3 else base
                                 for c in range(ch)))
        pixels.append(row)
    key = None
    if trns and ctype in (0, 2):
        key = pixels[h // 2][w // 2]
        for y in range(0, h, 3):  # plenty of key pixels
            pixels[y][(y * 5) % w] = key
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, interlace))
    if "text" in extras:
        out += chunk(b"tEXt", b"Title\0Fenzo test card")
        out += chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"compressed comment " * 20))
        out += chunk(b"iTXt", b"Author\0\x01\0fr\0Auteur\0" + zlib.compress(b"quelqu'un"))
        out += chunk(b"iTXt", b"Note\0\0\0\0\0plain")
        out += chunk(b"tIME", struct.pack(">HBBBBB", 2024, 5, 17, 12, 30, 59))
        out += chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1))
        out += chunk(b"prVt", b"private ancillary data")
    if ctype == 3:
        pal = bytearray()
        for i in range(palette_size):
            pal += bytes(((i * 37) & 255, (i * 91 + 50) & 255, (255 - i * 13) & 255))
        out += chunk(b"PLTE", bytes(pal))
        if trns:
            n = max(1, palette_size - 2)
            out += chunk(b"tRNS", bytes((i * 53) & 255 for i in range(n)))
        if "text" in extras:
            out += chunk(b"bKGD", b"\x01")
    elif trns:
        if ctype == 0:
            out += chunk(b"tRNS", struct.pack(">H", key[0]))
        else:
            out += chunk(b"tRNS", struct.pack(">HHH", *key))
    if "text" in extras and ctype in (0, 4):
        out += chunk(b"bKGD", struct.pack(">H", 0))
    if "text" in extras and ctype in (2, 6):
        out += chunk(b"bKGD", struct.pack(">HHH", 1, 2, 3))
    z = zlib.compress(image_data(pixels, w, h, ctype, depth, interlace), 9)
    for i in range(0, len(z), 997):
        out += chunk(b"IDAT", z[i:i + 997])
    out += chunk(b"IEND", b"")
    return out


MODES = [(0, 1), (0, 2), (0, 4), (0, 8), (0, 16), (2, 8), (2, 16), (3, 1), (3, 2), (3, 4), (3, 8),
         (4, 8), (4, 16), (6, 8), (6, 16)]


def make_pngs():
    os.makedirs(PNG_DIR, exist_ok=True)
    for name in os.listdir(PNG_DIR):
        os.remove(os.path.join(PNG_DIR, name))
    seed = 1
    for ctype, depth in MODES:
        for interlace in (0, 1):
            for trns in ((False, True) if ctype in (0, 2, 3) else (False,)):
                seed += 1
                extras = ("text",) if seed % 4 == 0 else ()
                data = make_png(37, 29, ctype, depth, interlace, trns, extras, seed)
                name = "c%d_d%d_%s%s.png" % (ctype, depth, "adam7" if interlace else "plain",
                                             "_trns" if trns else "")
                with open(os.path.join(PNG_DIR, name), "wb") as f:
                    f.write(data)
    # Small sizes where Adam7 passes are empty.
    for w, h in ((1, 1), (2, 3), (9, 1), (1, 9), (5, 5)):
        for ctype, depth in ((6, 8), (0, 2), (3, 4)):
            seed += 1
            data = make_png(w, h, ctype, depth, 1, False, (), seed)
            with open(os.path.join(PNG_DIR, "small_%dx%d_c%d_d%d.png" % (w, h, ctype, depth)), "wb") as f:
                f.write(data)


# ---- JPEG ------------------------------------------------------------------------------

def make_ppm(path, w, h, seed, grey=False):
    rng = Rng(seed)
    data = bytearray()
    for y in range(h):
        for x in range(w):
            r = (x * 255 // max(1, w - 1) + (rng.next() % 24)) & 255
            g = (y * 255 // max(1, h - 1) + ((x ^ y) & 31)) & 255
            b = ((x + y) * 3 + (128 if (x // 8 + y // 8) % 2 else 0)) & 255
            if grey:
                data.append((r + g + b) // 3)
            else:
                data += bytes((r, g, b))
    with open(path, "wb") as f:
        f.write(b"%s\n%d %d\n255\n" % (b"P5" if grey else b"P6", w, h))
        f.write(bytes(data))


def make_flat_ppm(path, w, h):
    """Blocks of one colour each: every 8 x 8 block codes DC only."""
    data = bytearray()
    for y in range(h):
        for x in range(w):
            k = (x // 16) * 5 + (y // 16) * 3
            data += bytes(((k * 41) & 255, (k * 73 + 40) & 255, (k * 29 + 90) & 255))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(bytes(data))


def strip_huffman_tables(data):
    """Drops the DHT segments, so that the file needs the default tables."""
    out, i = bytearray(data[:2]), 2
    while i < len(data):
        marker = data[i + 1]
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker == 0xDA:
            out += data[i:]
            break
        if marker != 0xC4:
            out += data[i:i + 2 + length]
        i += 2 + length
    return bytes(out)


JPEG_CASES = [
    # name, width, height, cjpeg options
    ("q75_444", 64, 48, ["-quality", "75", "-sample", "1x1"]),
    ("q95_444", 61, 37, ["-quality", "95", "-sample", "1x1"]),
    ("q75_422", 67, 35, ["-quality", "75", "-sample", "2x1"]),
    ("q90_440", 35, 67, ["-quality", "90", "-sample", "1x2"]),
    ("q75_420", 100, 75, ["-quality", "75", "-sample", "2x2"]),
    ("q95_420_odd", 33, 17, ["-quality", "95", "-sample", "2x2"]),
    ("q50_420_restart", 129, 65, ["-quality", "50", "-sample", "2x2", "-restart", "3B"]),
    ("q80_444_restart1", 40, 24, ["-quality", "80", "-sample", "1x1", "-restart", "1B"]),
    ("q85_422_optimized", 90, 61, ["-quality", "85", "-sample", "2x1", "-optimize"]),
    ("q75_420_tiny", 1, 1, ["-quality", "75", "-sample", "2x2"]),
    ("q75_444_thin", 203, 3, ["-quality", "75", "-sample", "1x1"]),
    ("q100_420", 48, 40, ["-quality", "100", "-sample", "2x2"]),
]


def cjpeg(args, src, dst):
    subprocess.run(["cjpeg", "-dct", "float", "-baseline"] + args + ["-outfile", dst, src], check=True)


def make_jpegs():
    os.makedirs(JPEG_DIR, exist_ok=True)
    for name in os.listdir(JPEG_DIR):
        os.remove(os.path.join(JPEG_DIR, name))
    with tempfile.TemporaryDirectory() as tmp:
        for n, (name, w, h, args) in enumerate(JPEG_CASES):
            ppm = os.path.join(tmp, name + ".ppm")
            make_ppm(ppm, w, h, 100 + n)
            cjpeg(args, ppm, os.path.join(JPEG_DIR, name + ".jpg"))
        ppm = os.path.join(tmp, "base.ppm")
        make_ppm(ppm, 72, 40, 7)
        for sample in ("1x1", "2x2"):
            out = os.path.join(tmp, "std.jpg")
            cjpeg(["-quality", "75", "-sample", sample], ppm, out)
            with open(out, "rb") as f:
                stripped = strip_huffman_tables(f.read())
            with open(os.path.join(JPEG_DIR, "default_tables_%s.jpg" % sample), "wb") as f:
                f.write(stripped)
        flat = os.path.join(tmp, "flat.ppm")
        make_flat_ppm(flat, 64, 48)
        cjpeg(["-quality", "90", "-sample", "1x1"], flat, os.path.join(JPEG_DIR, "dc_only_444.jpg"))
        cjpeg(["-quality", "90", "-sample", "2x2"], flat, os.path.join(JPEG_DIR, "dc_only_420.jpg"))
        # Refused: progressive, arithmetic, greyscale.
        subprocess.run(["cjpeg", "-progressive", "-outfile", os.path.join(JPEG_DIR, "refused_progressive.jpg"), ppm],
                       check=True)
        subprocess.run(["cjpeg", "-arithmetic", "-outfile", os.path.join(JPEG_DIR, "refused_arithmetic.jpg"), ppm],
                       check=True)
        grey = os.path.join(tmp, "grey.pgm")
        make_ppm(grey, 24, 16, 9, grey=True)
        subprocess.run(["cjpeg", "-outfile", os.path.join(JPEG_DIR, "refused_grey.jpg"), grey], check=True)


def make_seeds():
    """Seed files of the fuzz targets: small fixtures and a few zlib streams."""
    import shutil
    corpus = os.path.join(HERE, "corpus")
    seeds = {
        "fuzz_png": [os.path.join(PNG_DIR, n + ".png") for n in
                     ("small_5x5_c6_d8", "small_2x3_c0_d2", "c3_d4_adam7_trns", "c0_d16_plain_trns",
                      "c2_d8_adam7", "c4_d8_plain")],
        "fuzz_jpeg": [os.path.join(JPEG_DIR, n + ".jpg") for n in
                      ("q75_420_tiny", "q95_420_odd", "q80_444_restart1", "default_tables_2x2", "q75_422")],
    }
    for folder, files in seeds.items():
        os.makedirs(os.path.join(corpus, folder), exist_ok=True)
        for f in files:
            shutil.copy(f, os.path.join(corpus, folder))
    d = os.path.join(corpus, "fuzz_inflate")
    os.makedirs(d, exist_ok=True)
    text = b"fish card table sweep coins seven " * 40

    def stream(name, data, level, strategy=zlib.Z_DEFAULT_STRATEGY):
        c = zlib.compressobj(level, zlib.DEFLATED, 15, 9, strategy)
        with open(os.path.join(d, name), "wb") as f:
            f.write(c.compress(data) + c.flush())

    stream("level1.z", text, 1)
    stream("level9.z", bytes(range(256)) * 8 + text, 9)
    stream("fixed.z", text, 6, zlib.Z_FIXED)
    stream("stored.z", bytes(range(200)), 0)
    stream("rle.z", b"a" * 500 + b"b" * 300 + text, 9, zlib.Z_RLE)


if __name__ == "__main__":
    make_pngs()
    make_jpegs()
    make_seeds()
