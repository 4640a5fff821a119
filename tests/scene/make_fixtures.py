#!/usr/bin/python3
"""Writes the sources of the scene's window-test atlas into data/.

red_green.png: 64 x 64 RGBA, the left half red, the right half green.
blue.tga: 32 x 32, 32-bit, top-down, blue with a white 8 x 4 block at its top
left. cards.atlas: the atlas_builder source that cuts the four frames the
window test draws out of them.
"""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
RED, GREEN, BLUE, WHITE = (255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255)


def png(path, width, height, texel):
    raw = b"".join(b"\0" + bytes(v for x in range(width) for v in texel(x, y)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def tga(path, width, height, texel):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    with open(path, "wb") as f:
        f.write(header)
        for y in range(height):
            for x in range(width):
                r, g, b, a = texel(x, y)
                f.write(bytes([b, g, r, a]))


SOURCE = """# The window test's atlas: frame numbers follow the lines.
frame red_green.png 0 0 32 32 hot 16 16
frame blue.tga 8 4 24 28 hot 0 0
frame blue.tga 0 0 8 4 hot 0 0
frame red_green.png 16 16 32 32 hot 16 16
"""

if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    png(os.path.join(HERE, "red_green.png"), 64, 64, lambda x, y: RED if x < 32 else GREEN)
    tga(os.path.join(HERE, "blue.tga"), 32, 32, lambda x, y: WHITE if x < 8 and y < 4 else BLUE)
    with open(os.path.join(HERE, "cards.atlas"), "w") as f:
        f.write(SOURCE)
