#!/usr/bin/python3
"""Writes the TGA fixtures of the picture tests (tests/picture/data/tga_*.tga) and the
seeds of the TGA fuzz target (tests/picture/corpus/fuzz_tga/).

Every accepted image type and pixel depth in both row orders, colour maps of every
entry size, an ID field, a colour map longer than 256 entries, a true-colour file that
carries a colour map, and run-length data whose packets cross rows. Odd sizes catch
row-stride faults. Pixels come from a fixed seed, with runs so that RLE packets of both
kinds occur. The tests decode each file with an independent decoder and compare.

Run: /usr/bin/python3 tests/picture/make_fixtures.py
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
SEEDS = os.path.join(HERE, "corpus", "fuzz_tga")


def header(id_length, cmap_type, image_type, cmap_length, cmap_bits, width, height, depth, descriptor):
    return struct.pack("<BBBHHBHHHHBB", id_length, cmap_type, image_type, 0, cmap_length, cmap_bits,
                       0, 0, width, height, depth, descriptor)


def pixel_values(rng, count, limit):
    """count values below limit, with repeated stretches for run packets."""
    values = []
    while len(values) < count:
        value = rng.randrange(limit)
        repeat = rng.choice([1, 1, 1, 2, 5, 9])
        values.extend([value] * repeat)
    return values[:count]


def encode_pixel(value, size):
    return value.to_bytes(size, "little")


def rle(pixels, size):
    """Run-length packets over the whole image (they cross row boundaries)."""
    out = bytearray()
    i = 0
    n = len(pixels)
    while i < n:
        run = 1
        while i + run < n and run < 128 and pixels[i + run] == pixels[i]:
            run += 1
        if run >= 2:
            out.append(0x80 | (run - 1))
            out += encode_pixel(pixels[i], size)
            i += run
            continue
        start = i
        while i < n and i - start < 128 and (i + 1 >= n or pixels[i + 1] != pixels[i]):
            i += 1
        if i == start:
            i += 1
        out.append(i - start - 1)
        for p in pixels[start:i]:
            out += encode_pixel(p, size)
    return bytes(out)


def colour_map(rng, length, bits):
    size = {15: 2, 16: 2, 24: 3, 32: 4}[bits]
    limit = 1 << (8 * size)
    if bits in (15, 16):
        limit = 1 << 15
    return b"".join(encode_pixel(rng.randrange(limit), size) for _ in range(length))


def make(name, image_type, depth, width, height, descriptor=0, cmap_bits=24, cmap_length=None,
         id_text=b"", cmap_on_truecolour=False, seed=1):
    rng = random.Random(seed)
    mapped = image_type in (1, 9)
    grey = image_type in (3, 11)
    size = {8: 1, 15: 2, 16: 2, 24: 3, 32: 4}[depth]
    if mapped:
        if cmap_length is None:
            cmap_length = 40
        limit = min(cmap_length, 256)
    elif grey:
        limit = 256
    else:
        limit = 1 << (8 * size)
        if depth in (15, 16):
            limit = 1 << 16
    pixels = pixel_values(rng, width * height, limit)
    if mapped or cmap_on_truecolour:
        length = cmap_length if cmap_length is not None else 12
        cmap = colour_map(rng, length, cmap_bits)
        head = header(len(id_text), 1, image_type, length, cmap_bits, width, height, depth, descriptor)
    else:
        cmap = b""
        head = header(len(id_text), 0, image_type, 0, 0, width, height, depth, descriptor)
    if image_type >= 9:
        body = rle(pixels, size)
    else:
        body = b"".join(encode_pixel(p, size) for p in pixels)
    data = head + id_text + cmap + body
    with open(os.path.join(DATA, name), "wb") as f:
        f.write(data)
    return data


def main():
    os.makedirs(DATA, exist_ok=True)
    os.makedirs(SEEDS, exist_ok=True)
    made = []
    for origin, desc in (("bl", 0x00), ("tl", 0x20)):
        made.append(make(f"tga_t1_8_cm24_{origin}.tga", 1, 8, 7, 5, desc, seed=11))
        made.append(make(f"tga_t3_8_{origin}.tga", 3, 8, 6, 5, desc, seed=12))
        made.append(make(f"tga_t9_8_cm24_{origin}.tga", 9, 8, 9, 7, desc, seed=13))
        made.append(make(f"tga_t11_8_{origin}.tga", 11, 8, 8, 6, desc, seed=14))
        for depth in (15, 16, 24, 32):
            made.append(make(f"tga_t2_{depth}_{origin}.tga", 2, depth, 5, 3, desc, seed=20 + depth))
            made.append(make(f"tga_t10_{depth}_{origin}.tga", 10, depth, 11, 6, desc, seed=40 + depth))
    for bits in (15, 16, 32):
        made.append(make(f"tga_t1_8_cm{bits}_tl.tga", 1, 8, 6, 4, 0x20, cmap_bits=bits, seed=60 + bits))
        made.append(make(f"tga_t9_8_cm{bits}_bl.tga", 9, 8, 6, 4, 0x00, cmap_bits=bits, seed=80 + bits))
    made.append(make("tga_t1_8_longmap.tga", 1, 8, 8, 8, 0x20, cmap_length=300, seed=101))
    made.append(make("tga_t2_24_idfield.tga", 2, 24, 4, 4, 0x20, id_text=b"fenzo id", seed=102))
    made.append(make("tga_t2_24_withmap.tga", 2, 24, 4, 3, 0x00, cmap_on_truecolour=True, seed=103))
    made.append(make("tga_t10_32_flag.tga", 10, 32, 4, 4, 0x30, seed=104))
    made.append(make("tga_t2_32_1x1.tga", 2, 32, 1, 1, 0x00, seed=105))
    for i, data in enumerate(made):
        with open(os.path.join(SEEDS, f"seed_{i:02d}.tga"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
