#!/usr/bin/env python3
"""Draws the palette bitmaps of the eight components: 24x24 pixels, 4 bits per
pixel with the standard 16-colour table, uncompressed. Each shows a coloured
tile with a two-letter mark. The build embeds each file without its 14-byte
file header, so that the resource is the 392-byte device-independent bitmap.

    scripts/palette-bitmaps.py    # rewrites design/res/*.bmp and src/res/*.bmp
"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The standard 16 colours (blue, green, red, reserved).
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128), (128, 128, 0),
    (192, 192, 192), (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255), (255, 0, 0), (255, 0, 255),
    (255, 255, 0), (255, 255, 255),
]  # as (red, green, blue)
BLACK, WHITE, SILVER = 0, 15, 7

# A 3x5 font, rows top to bottom.
FONT = {
    'A': ["010", "101", "111", "101", "101"], 'B': ["110", "101", "110", "101", "110"],
    'D': ["110", "101", "101", "101", "110"], 'E': ["111", "100", "110", "100", "111"],
    'M': ["101", "111", "111", "101", "101"], 'P': ["110", "101", "110", "100", "100"],
    'Q': ["010", "101", "101", "110", "011"], 'S': ["011", "100", "010", "001", "110"],
    'T': ["111", "010", "010", "010", "010"], 'U': ["101", "101", "101", "101", "111"],
    'Y': ["101", "101", "010", "010", "010"],
}

# (class name, tile colour, mark, where the file goes)
ICONS = [
    ("TZAVOSession", 1, "SE", "design"), ("TZAVODatabase", 4, "DB", "design"),
    ("TZAVOStoredProc", 5, "SP", "design"), ("TZAVOUpdateSQL", 6, "US", "design"),
    ("TZAVOQuery", 2, "QY", "design"), ("TZAVOTable", 3, "TB", "design"),
    ("TZAVOSQLMetadata", 12, "MD", "src"), ("TZAVOBatchMove", 9, "BM", "design"),
]


def draw(colour, mark):
    px = [[SILVER] * 24 for _ in range(24)]
    for y in range(3, 21):
        for x in range(2, 22):
            edge = y in (3, 20) or x in (2, 21)
            px[y][x] = BLACK if edge else colour
    # Two letters, each drawn at twice the font's size.
    for i, ch in enumerate(mark):
        x0 = 4 + i * 9
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    for dy in (0, 1):
                        for dx in (0, 1):
                            px[7 + row * 2 + dy][x0 + col * 2 + dx] = WHITE
    return px


def bitmap(px):
    info = struct.pack("<IiiHHIIiiII", 40, 24, 24, 1, 4, 0, 288, 0, 0, 16, 16)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    rows = b""
    for y in range(23, -1, -1):  # bottom-up
        line = px[y]
        rows += bytes((line[x] << 4) | line[x + 1] for x in range(0, 24, 2))  # 12 bytes: no padding needed
    dib = info + table + rows
    assert len(dib) == 392
    header = struct.pack("<2sIHHI", b"BM", 14 + len(dib), 0, 0, 14 + 40 + 64)
    return header + dib


def main():
    for name, colour, mark, where in ICONS:
        folder = os.path.join(ROOT, where, "res")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name.upper() + ".bmp"), "wb") as f:
            f.write(bitmap(draw(colour, mark)))


if __name__ == "__main__":
    main()
