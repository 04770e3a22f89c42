#!/usr/bin/env python3
"""Draws the game's two pictures and writes them as PNG with zlib + struct
only, so the bytes depend on nothing but this file.

back.png: a 64x64 tile that repeats without seams (every feature is periodic
in 64 px). logo.png: the title logo on pure black, which the game draws with
black as the transparent colour key; the drawing itself uses no pure black
and no anti-aliasing, so no dark fringe shows around it.
"""
import math
import struct
import sys
import zlib


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b)."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b in row:
            raw += bytes((r, g, b))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def clamp(v):
    return max(0, min(255, int(round(v))))


def back_tile():
    n = 64
    rows = []
    for y in range(n):
        row = []
        for x in range(n):
            # Two pastel checks of 32 px, each with a small tilted square
            # (a nod to the game's diagonal squares) at its centre.
            cx, cy = x % 32 - 15.5, y % 32 - 15.5
            checker = ((x // 32) + (y // 32)) % 2
            base = (206, 226, 248) if checker else (222, 236, 252)
            diamond = abs(cx) + abs(cy)
            shade = 0.04 * math.cos(2 * math.pi * (x + y) / 64)
            r, g, b = base
            if diamond < 7:
                r, g, b = 244, 248, 255
            elif diamond < 8.5:
                r, g, b = 180, 206, 238
            r, g, b = (c * (1 + shade) for c in (r, g, b))
            row.append((clamp(r), clamp(g), clamp(b)))
        rows.append(row)
    return n, n, rows


# 5x7 block letters.
FONT = {
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
}


def hue(t):
    """A warm-to-cool ramp for the letters, t in 0..1."""
    stops = [(255, 92, 64), (255, 176, 32), (96, 200, 96), (64, 160, 255), (160, 96, 240)]
    t = max(0.0, min(1.0, t)) * (len(stops) - 1)
    i = min(int(t), len(stops) - 2)
    f = t - i
    a, b = stops[i], stops[i + 1]
    return tuple(a[k] + (b[k] - a[k]) * f for k in range(3))


def logo():
    w, h = 420, 140
    img = [[(0, 0, 0) for _ in range(w)] for _ in range(h)]

    def put(x, y, c):
        if 0 <= x < w and 0 <= y < h:
            c = tuple(clamp(v) for v in c)
            if c == (0, 0, 0):
                c = (1, 1, 1)   # keep drawn pixels opaque under the colour key
            img[y][x] = c

    cell, left, top = 10, 5, 12
    text = "QUADRIX"
    cols = len(text) * 6 - 1
    # Shadow first, then the bevelled blocks on top.
    for pass_ in ("shadow", "block"):
        for li, ch in enumerate(text):
            for gy, line in enumerate(FONT[ch]):
                for gx, bit in enumerate(line):
                    if bit != "1":
                        continue
                    col = li * 6 + gx
                    x0, y0 = left + col * cell, top + gy * cell
                    if pass_ == "shadow":
                        for yy in range(y0 + 4, y0 + cell + 4):
                            for xx in range(x0 + 4, x0 + cell + 4):
                                put(xx, yy, (40, 36, 60))
                        continue
                    base = hue(col / (cols - 1))
                    for yy in range(cell):
                        for xx in range(cell):
                            if xx == 0 or yy == 0:
                                c = tuple(v + (255 - v) * 0.55 for v in base)
                            elif xx == cell - 1 or yy == cell - 1:
                                c = tuple(v * 0.55 for v in base)
                            else:
                                lift = 1.0 + 0.12 * (1 - yy / cell)
                                c = tuple(v * lift for v in base)
                            put(x0 + xx, y0 + yy, c)

    # A strip of board under the letters with a tilted square of stones.
    sy0, sy1 = 100, 132
    for y in range(sy0, sy1):
        for x in range(40, 380):
            edge = y in (sy0, sy1 - 1) or x in (40, 379)
            put(x, y, (200, 120, 0) if edge else (255, 165, 0))
    for i in range(12):
        x = 40 + 14 + i * 28
        for y in range(sy0 + 2, sy1 - 2):
            put(x, y, (120, 70, 0))
    stones = [(0, "w"), (1, "b"), (2, "w"), (3, "b"), (4, "b"), (5, "w"),
              (6, "b"), (7, "w"), (8, "w"), (9, "b"), (10, "w"), (11, "b")]
    for i, colour in stones:
        cx, cy = 40 + 28 + i * 28 - 14, (sy0 + sy1) // 2
        for y in range(cy - 11, cy + 12):
            for x in range(cx - 11, cx + 12):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if d <= 11 * 11:
                    spot = (x - cx + 4) ** 2 + (y - cy + 4) ** 2 <= 9
                    if colour == "w":
                        c = (255, 255, 255) if spot else (236, 236, 236)
                        if d > 9 * 9:
                            c = (176, 176, 176)
                    else:
                        c = (110, 110, 118) if spot else (28, 28, 32)
                    put(x, y, c)
    return w, h, img


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "media"
    write_png(out + "/back.png", *back_tile())
    write_png(out + "/logo.png", *logo())


if __name__ == "__main__":
    main()
