#!/usr/bin/env python3
"""Draws the program's icon, a silver disc, as app/kavrel.ico: one 48x48 image, 8 bits per pixel
with a 256-colour palette and a 1-bit mask. Run it again only to change the picture."""
import math
import struct
import sys

SIZE = 48

def palette():
    colours = [(0, 0, 0)]
    # greys for the disc surface, then a band of rainbow tints for its sheen
    colours += [(g, g, g) for g in range(64, 256, 2)][:96]
    for i in range(64):
        h = i / 64.0
        r = int(170 + 80 * math.cos(2 * math.pi * h))
        g = int(170 + 80 * math.cos(2 * math.pi * (h - 1 / 3)))
        b = int(170 + 80 * math.cos(2 * math.pi * (h - 2 / 3)))
        colours.append((r, g, b))
    colours += [(40, 40, 60)] * (256 - len(colours))
    return colours[:256]

def pixel(x, y):
    """Palette index and opacity of one pixel; y counts from the top."""
    cx = cy = (SIZE - 1) / 2.0
    dx, dy = x - cx, y - cy
    r = math.hypot(dx, dy)
    if r > 23.0 or r < 3.5:
        return 0, False
    if r > 22.0 or r < 4.5:
        return 255, True  # dark rim and hole edge
    if r < 8.0:
        return 1 + 70, True  # clear hub
    angle = (math.atan2(dy, dx) + math.pi) / (2 * math.pi)
    if 0.05 < angle < 0.20 or 0.55 < angle < 0.70:
        return 97 + int(((r - 8) / 14.0) * 63) % 64, True  # sheen
    shade = int(40 + 50 * (0.5 + 0.5 * math.sin(angle * 4 * math.pi)))
    return 1 + min(95, shade), True

def main(path):
    pal = palette()
    xor_rows, and_rows = [], []
    for y in range(SIZE - 1, -1, -1):  # bottom-up
        row, mask = bytearray(), 0
        for x in range(SIZE):
            index, opaque = pixel(x, y)
            row.append(index)
            mask = (mask << 1) | (0 if opaque else 1)
        xor_rows.append(bytes(row))
        and_rows.append(mask.to_bytes(6, "big") + b"\0\0")  # rows padded to 32 bits
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0, 0, 0, 0, 0, 0)
    image = header + b"".join(bytes((b, g, r, 0)) for r, g, b in pal) + b"".join(xor_rows) + b"".join(and_rows)
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(icondir + entry + image)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "app/kavrel.ico")
