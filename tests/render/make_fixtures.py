#!/usr/bin/python3
"""Writes the pictures of the renderer's window tests into data/.

texels.tga: 64 x 32, 32-bit, top-down, every texel a different colour and a
non-zero alpha; texels.png: the same texels as an RGBA PNG; faces.tga: a
32 x 192, 24-bit strip of six faces, one flat colour each.
"""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")


def texel(x, y):
    return (x * 4) & 255, (y * 8) & 255, (x * y) & 255, 64 + ((x + y) & 127)


def tga(path, width, height, bits, rows):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, bits, 0x20 | (8 if bits == 32 else 0))
    with open(path, "wb") as f:
        f.write(header)
        for row in rows:
            for r, g, b, a in row:
                f.write(bytes([b, g, r, a]) if bits == 32 else bytes([b, g, r]))


def png(path, width, height, rows):
    raw = b"".join(b"\0" + bytes(v for t in row for v in t) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    os.makedirs(HERE, exist_ok=True)
    rows = [[texel(x, y) for x in range(64)] for y in range(32)]
    tga(os.path.join(HERE, "texels.tga"), 64, 32, 32, rows)
    png(os.path.join(HERE, "texels.png"), 64, 32, rows)
    faces = [(200, 0, 0), (0, 200, 0), (0, 0, 200), (200, 200, 0), (0, 200, 200), (200, 0, 200)]
    strip = [[faces[y // 32] + (255,) for _ in range(32)] for y in range(192)]
    tga(os.path.join(HERE, "faces.tga"), 32, 192, 24, strip)


if __name__ == "__main__":
    main()
