#!/usr/bin/python3
"""Writes the seeds of the framework's archive fuzz targets: LZSS streams
(corpus/fuzz_lzss/), BigFile inputs (corpus/fuzz_bigfile/: a count byte, that many
52-byte entries, then the archive) and packs whose entries the loaders read
(corpus/fuzz_pack/loaders_*.pack: plain packs, the harness renames the entries:
0 to 9 the per-language dictionary files, 10 the one-file dictionary; entry 0 is
also a BigFile directory over entry 1).

The LZSS encoder here writes literals and matches of the classic scheme (ring of
4096 bytes starting at 4078, blanks below) from the format, not from the decoder.

Run: /usr/bin/python3 tests/framework/make_fuzz_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def write(folder, name, data):
    path = os.path.join(CORPUS, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as out:
        out.write(data)


def lzss(data):
    """Greedy LZSS over the bytes written so far (and the blanks of a fresh ring)."""
    ring = bytearray(b" " * 4078 + b"\0" * 18)
    r = 4078
    out = bytearray()
    items = []
    i = 0
    while i < len(data):
        best, best_len = 0, 0
        for back in range(1, min(i, 400) + 1):
            p = (r - back) & 4095
            n = 0
            while n < 18 and i + n < len(data) and data[i + n] == (data[i - back + n] if n < back else data[i + n - back]):
                n += 1
            if n > best_len:
                best, best_len = p, n
        if best_len >= 3:
            items.append((best, best_len))
            for k in range(best_len):
                ring[r] = ring[(best + k) & 4095]
                r = (r + 1) & 4095
            i += best_len
        else:
            items.append(data[i])
            ring[r] = data[i]
            r = (r + 1) & 4095
            i += 1
    for at in range(0, len(items), 8):
        group = items[at:at + 8]
        flags = 0
        body = bytearray()
        for bit, item in enumerate(group):
            if isinstance(item, int):
                flags |= 1 << bit
                body.append(item)
            else:
                pos, length = item
                body += bytes([pos & 0xFF, ((pos >> 4) & 0xF0) | (length - 3)])
        out.append(flags)
        out += body
    return bytes(out)


def bigfile_entry(offset, packed, size, packed_size, name):
    field = name.encode("ascii")[:40].ljust(40, b"\0")
    return struct.pack("<III", offset | ((1 if packed else 0) << 24), size, packed_size) + field


def plain_pack(files):
    head = struct.pack("<IIII", 0xCFCFDFDF, 0x7A7ABFBF, 258, len(files))
    at = 16 + 12 * len(files)
    table, body = b"", b""
    for data in files:
        table += struct.pack("<III", 0, len(data), at + len(body))
        body += data
    return head + table + body


def dictionary(keys, texts):
    """texts[key][language]."""
    table_end = 8 + 16 * len(keys)
    head = struct.pack("<II", len(keys), len(texts[0]) if texts else 1)
    table, body = b"", b""
    for key, words in zip(keys, texts):
        table += key.encode("ascii").ljust(8, b"\0") + struct.pack("<II", table_end + len(body), 0)
        for word in words:
            body += word.encode("cp1252") + b"\0"
    return head + table + body


def main():
    text = b"fenzo: la table, les cartes, la table, les cartes du sept de deniers. " * 3
    write("fuzz_lzss", "literals", bytes([0xFF]) + b"ABCDEFGH" + bytes([0x07]) + b"XYZ")
    write("fuzz_lzss", "ring_tail_and_blanks", bytes([0x00, 0xEE, 0xF0, 0x00, 0x00, 0x0F]))
    write("fuzz_lzss", "match_over_itself", bytes([0x01, ord("x"), 0xEE, 0xFF]))
    write("fuzz_lzss", "text", lzss(text))

    packed = lzss(text)
    stored = b"stored bytes of the archive"
    archive = b"\xEE" * 8 + stored + packed
    entries = [
        bigfile_entry(8, False, len(stored), len(stored), "Stored.bin"),
        bigfile_entry(8 + len(stored), True, len(text), len(packed), "world.boo"),
        bigfile_entry(8 + len(stored), True, len(text), len(packed), "a_name_of_forty_characters_in_the_dir.xx"),
    ]
    write("fuzz_bigfile", "stored_and_packed", bytes([len(entries)]) + b"".join(entries) + archive)

    french = dictionary(["TR001", "TR002"], [["Jouer"], ["Quitter"]])
    english = dictionary(["TR001", "TR002"], [["Play"], ["Quit"]])
    write("fuzz_pack", "loaders_dictionaries.pack", plain_pack([french, english]))
    directory = b"".join(entries[:2])
    with open(os.path.join(CORPUS, "fuzz_param_file", "sample_tree.bin"), "rb") as tree:
        params = tree.read()
    write("fuzz_pack", "loaders_bigfile_params.pack", plain_pack([directory, archive, params]))
    one_file = dictionary(["TR001", "TR002"], [["Jouer", "Play"], ["Quitter", "Quit"]])
    write("fuzz_pack", "loaders_one_file_dictionary.pack",
          plain_pack([french, english] + [b"x"] * 8 + [one_file]))


if __name__ == "__main__":
    main()
