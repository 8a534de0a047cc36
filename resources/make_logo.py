#!/usr/bin/env python3
"""Draws the application's logo, a 150 x 151 RGBA PNG, with the standard library only.

A rounded light tile on the window's dark blue, with a stylised waveform across it.
Run it to regenerate resources/logo.png.
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 150, 151
BACKGROUND = (20, 28, 65)
TILE = (232, 236, 248)
WAVE = (64, 112, 220)


def inside_rounded_rect(x, y, radius):
    cx = min(max(x, radius), WIDTH - 1 - radius)
    cy = min(max(y, radius), HEIGHT - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def wave_height(x):
    t = (x - 15) / (WIDTH - 30)
    envelope = math.sin(math.pi * t) if 0.0 <= t <= 1.0 else 0.0
    return 45 * envelope * abs(math.sin(6 * math.pi * t))


def pixel(x, y):
    if not inside_rounded_rect(x, y, 22):
        return BACKGROUND + (0,)
    if abs(y - HEIGHT / 2) <= wave_height(x) and x % 6 < 4:
        return WAVE + (255,)
    return TILE + (255,)


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    rows = b"".join(b"\x00" + bytes(c for x in range(WIDTH) for c in pixel(x, y)) for y in range(HEIGHT))
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "logo.png")
