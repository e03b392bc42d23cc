#!/usr/bin/env python3
"""Writes the seed inputs of the selector fuzzer: small images in every PNG
colour type and bit depth, interlaced and not, images that declare sizes far
beyond what they hold, broken chunks, and the other formats Qt reads from
content alone. Run once; the output is kept in fuzz/seeds/."""
import os
import struct
import sys
import zlib


def chunk(kind, data, crc=None):
    body = kind + data
    value = zlib.crc32(body) & 0xFFFFFFFF if crc is None else crc
    return struct.pack(">I", len(data)) + body + struct.pack(">I", value)


def png(width, height, depth, colour, rows, interlace=0, extra=b"", idat=None):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    raw = b"".join(b"\x00" + row for row in rows)
    data = zlib.compress(raw) if idat is None else idat
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def packed(values, depth):
    out = bytearray()
    accumulator = 0
    bits = 0
    for value in values:
        accumulator = (accumulator << depth) | value
        bits += depth
        while bits >= 8:
            bits -= 8
            out.append((accumulator >> bits) & 0xFF)
    if bits:
        out.append((accumulator << (8 - bits)) & 0xFF)
    return bytes(out)


def regions(width, height, levels):
    """Rows of a picture with a few flat regions, values below `levels`."""
    rows = []
    for y in range(height):
        rows.append([((x * 3 // width) + (y * 2 // height) * 3) % levels for x in range(width)])
    return rows


def main(target):
    os.makedirs(target, exist_ok=True)
    seeds = {}
    w, h = 24, 16
    for depth in (1, 2, 4, 8):
        rows = [packed(r, depth) for r in regions(w, h, 2 ** depth)]
        seeds["grey%d.png" % depth] = png(w, h, depth, 0, rows)
    seeds["grey16.png"] = png(w, h, 16, 0, [b"".join(struct.pack(">H", v * 9000) for v in r)
                                            for r in regions(w, h, 7)])
    palette = chunk(b"PLTE", bytes([0, 0, 0, 255, 255, 255, 200, 30, 40, 10, 200, 90]))
    transparency = chunk(b"tRNS", bytes([255, 0, 128]))
    seeds["palette.png"] = png(w, h, 4, 3, [packed(r, 4) for r in regions(w, h, 4)],
                               extra=palette + transparency)
    colours = [(0, 0, 0), (255, 255, 255), (200, 30, 40), (10, 200, 90), (100, 100, 100), (5, 6, 7)]
    rgb = [b"".join(bytes(colours[v]) for v in r) for r in regions(w, h, 6)]
    seeds["rgb8.png"] = png(w, h, 8, 2, rgb)
    seeds["rgb8-adam7.png"] = png(w, h, 8, 2, [], interlace=1,
                                  idat=zlib.compress(adam7(rgb, w, h, 3)))
    seeds["rgba8.png"] = png(w, h, 8, 6, [b"".join(bytes(colours[v]) + bytes([255 - 40 * v])
                                                    for v in r) for r in regions(w, h, 6)])
    seeds["rgb16.png"] = png(w, h, 16, 2, [b"".join(struct.pack(">HHH", *(c * 257 for c in colours[v]))
                                                    for v in r) for r in regions(w, h, 6)])
    seeds["rgba16.png"] = png(w, h, 16, 6, [b"".join(struct.pack(">HHHH", *(c * 257 for c in colours[v]), 65535)
                                                     for v in r) for r in regions(w, h, 6)])
    seeds["greyalpha8.png"] = png(w, h, 8, 4, [b"".join(bytes([v * 40, 255]) for v in r)
                                               for r in regions(w, h, 6)])
    # Sizes declared far beyond the data: only the declaration may be believed.
    one_row = zlib.compress(b"\x00" + b"\x00" * (30000 // 8))
    seeds["declares-30000.png"] = png(30000, 30000, 1, 0, [], idat=one_row)
    seeds["declares-40000.png"] = png(40000, 40000, 1, 0, [], idat=one_row)
    seeds["declares-tall.png"] = png(1, 1 << 30, 8, 0, [], idat=zlib.compress(b"\x00\x00"))
    seeds["declares-zero.png"] = png(0, 16, 8, 0, [], idat=zlib.compress(b""))
    good = png(w, h, 8, 2, rgb)
    seeds["bad-crc.png"] = good[:29] + b"\x00\x00\x00\x00" + good[33:]
    seeds["truncated.png"] = good[: len(good) // 2]
    seeds["empty.png"] = b""
    seeds["signature-only.png"] = b"\x89PNG\r\n\x1a\n"
    seeds["noise.png"] = bytes((i * 7919 + 13) % 251 for i in range(200))
    # Other formats Qt recognises by content alone.
    seeds["regions.pgm"] = b"P5 4 3 255\n" + bytes([0, 255, 100, 100] * 3)
    seeds["regions.ppm"] = b"P3\n2 2\n255\n255 255 255 0 0 0 200 30 40 255 255 255\n"
    seeds["regions.pbm"] = b"P1\n4 2\n1 0 1 0\n0 1 0 1\n"
    seeds["regions.xbm"] = (b"#define s_width 8\n#define s_height 2\n"
                            b"static char s_bits[] = { 0x0f, 0xf0 };\n")
    seeds["regions.xpm"] = (b'/* XPM */\nstatic char *s[] = {\n"4 2 2 1",\n"a c #FFFFFF",\n'
                            b'"b c #000000",\n"abab",\n"baba"};\n')
    bmp_pixels = bytes([255, 255, 255, 0, 0, 0, 40, 30, 200, 0, 0, 0] * 2)
    seeds["regions.bmp"] = (b"BM" + struct.pack("<IHHI", 54 + len(bmp_pixels), 0, 0, 54)
                            + struct.pack("<IiiHHIIiiII", 40, 3, 2, 1, 32, 0, len(bmp_pixels), 0, 0, 0, 0)
                            + bmp_pixels)
    seeds["regions.gif"] = bytes.fromhex(
        "4749463839610200020080000000ffffffffffff21f90400000000002c00000000020002000002028c0b00"
        "3b")
    for name, data in seeds.items():
        with open(os.path.join(target, name), "wb") as out:
            out.write(data)


def adam7(rows, width, height, channels):
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    out = bytearray()
    for x0, y0, dx, dy in passes:
        for y in range(y0, height, dy):
            line = bytearray()
            for x in range(x0, width, dx):
                line += rows[y][x * channels:(x + 1) * channels]
            if line:
                out += b"\x00" + line
    return bytes(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "seeds"))
