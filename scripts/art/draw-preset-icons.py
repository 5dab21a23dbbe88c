#!/usr/bin/env python3
"""Draws the presets accordion's images: the options button (PNG), the
loading animation of a preset tile (GIF) and the accordion's two arrows
(SVG). Run from the repository's top; rewrites the files in place."""
import math
import struct
import zlib

UI = "hdr/ui/resources/images/"


def write_png(path, width, height, pixel):
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        out.write(chunk(b"IEND", b""))


def options_pixel(x, y):
    # Three light dots in a row on a transparent ground, 20 x 20.
    for cx in (5, 10, 15):
        d = math.hypot(x + 0.5 - cx, y + 0.5 - 10)
        if d < 2.2:
            a = 255 if d < 1.6 else int(255 * (2.2 - d) / 0.6)
            return (220, 220, 220, a)
    return (0, 0, 0, 0)


def lzw_literal_stream(indices, min_code_size):
    """Codes that never grow past min_code_size + 1 bits: a clear code
    before the table would need a wider code."""
    clear = 1 << min_code_size
    end = clear + 1
    width = min_code_size + 1
    limit = (1 << width) - (clear + 2) - 1
    codes = []
    for start in range(0, len(indices), limit):
        codes.append(clear)
        codes.extend(indices[start:start + limit])
    codes.append(end)
    bits = 0
    count = 0
    out = bytearray()
    for code in codes:
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    return bytes(out)


def write_loading_gif(path):
    size = 32
    frames = 12
    # Index 0 transparent, 1..8 greys from dark to light.
    palette = [(0, 0, 0)] + [(80 + 20 * i, 80 + 20 * i, 80 + 20 * i) for i in range(8)]
    palette += [(0, 0, 0)] * (128 - len(palette))
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", size, size, 0xF6, 0, 0)  # global table of 128 colours
    for r, g, b in palette:
        out += bytes((r, g, b))
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for f in range(frames):
        pixels = []
        for y in range(size):
            for x in range(size):
                value = 0
                for dot in range(8):
                    angle = 2 * math.pi * dot / 8
                    cx = 16 + 10 * math.cos(angle)
                    cy = 16 + 10 * math.sin(angle)
                    if math.hypot(x + 0.5 - cx, y + 0.5 - cy) < 2.6:
                        value = 1 + (dot - f * 8 // frames) % 8
                pixels.append(value)
        out += b"\x21\xF9\x04\x09" + struct.pack("<H", 8) + b"\x00\x00"  # 80 ms, transparent 0
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        data = lzw_literal_stream(pixels, 7)
        out += b"\x07"
        for start in range(0, len(data), 255):
            block = data[start:start + 255]
            out += bytes((len(block),)) + block
        out += b"\x00"
    out += b"\x3B"
    with open(path, "wb") as fh:
        fh.write(out)


ARROW = """<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9" viewBox="0 0 9 9">
<path d="{}" fill="#e6e6e6"/>
</svg>
"""

if __name__ == "__main__":
    write_png(UI + "Options.png", 20, 20, options_pixel)
    write_loading_gif(UI + "img_loading.gif")
    with open(UI + "ScrollBar-V-Down-Hover.svg", "w") as fh:
        fh.write(ARROW.format("M1 2.5 L8 2.5 L4.5 7 Z"))
    with open(UI + "ScrollBar-H-Right-Hover.svg", "w") as fh:
        fh.write(ARROW.format("M2.5 1 L7 4.5 L2.5 8 Z"))
