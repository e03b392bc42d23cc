#!/usr/bin/env python3
"""Writes the seed inputs of the photo fuzzer (fuzz_photo): photos, alone or
with a mask, in every format morvex-cli may be handed, hostile ones included:
small files that declare huge sizes in PNG, JPEG, GIF, BMP and the PNM family;
PNG and JPEG files cut in the middle of their pixel data; a progressive JPEG
of hundreds of empty scans; the rarer formats Qt reads from content alone
(XPM, XBM, PBM, ICO, a GIF whose logical screen dwarfs its frame); 16-bit,
palette, grey and interlaced PNG; baseline, progressive, subsampled,
restart-marked, EXIF-rotated and CMYK JPEG; masks of the photo's size and of
another.

An input is one byte of flags (bit 0: a mask follows), then, with a mask,
the photo's length as two big-endian bytes, the photo and the mask; without
one, the photo alone. fuzz/fuzz_photo.cpp reads it back the same way.

Only Python's standard library is needed; the JPEG and GIF files are encoded
here. Run once; the output is kept in fuzz/seeds-photo/."""
import math
import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_seeds import adam7, chunk, packed, png  # noqa: E402  (the PNG writer the selector seeds use)


# ---------------------------------------------------------------------------
# Pictures: a few flat regions and a gradient, so that every encoder has both
# edges and smooth parts to code.

def picture(width, height):
    """Rows of (r, g, b) tuples."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            if (x * 3 // width + y * 2 // height) % 2:
                row.append((200, 30 + 4 * (x % 40), 40))
            else:
                row.append((10 + (x * 200) // max(width, 1), 200 - (y * 150) // max(height, 1), 90))
        rows.append(row)
    return rows


def mask_rows(width, height, stripe=3):
    """A damage mask: white (damaged) stripes on black."""
    return [[1 if (x + y) % (stripe * 4) < stripe else 0 for x in range(width)] for y in range(height)]


# ---------------------------------------------------------------------------
# PNG

def png_rgb(width, height, interlace=0):
    rows = [b"".join(bytes(p) for p in r) for r in picture(width, height)]
    if interlace:
        return png(width, height, 8, 2, [], interlace=1, idat=zlib.compress(adam7(rows, width, height, 3)))
    return png(width, height, 8, 2, rows)


def png_mask(width, height):
    return png(width, height, 1, 0, [packed(r, 1) for r in mask_rows(width, height)])


def png_split_idat(width, height, pieces):
    """A PNG whose pixel data is spread over several IDAT chunks."""
    rows = [b"".join(bytes(p) for p in r) for r in picture(width, height)]
    data = zlib.compress(b"".join(b"\x00" + r for r in rows))
    step = max(1, len(data) // pieces)
    idats = b"".join(chunk(b"IDAT", data[i:i + step]) for i in range(0, len(data), step))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + idats + chunk(b"IEND", b"")


def png_cut_in_idat(width, height):
    """A PNG cut half-way through its IDAT chunk, as a transfer that stopped."""
    whole = png_rgb(width, height)
    idat = whole.index(b"IDAT")
    length = struct.unpack(">I", whole[idat - 4:idat])[0]
    return whole[:idat + 4 + length // 2]


def png_rows_missing(width, height, kept):
    """A PNG whose IDAT is complete as a zlib stream but holds fewer rows
    than the header declares."""
    rows = [b"".join(bytes(p) for p in r) for r in picture(width, kept)]
    return png(width, height, 8, 2, [], idat=zlib.compress(b"".join(b"\x00" + r for r in rows)))


def png_bomb(width, height, depth=1, colour=0):
    """Declares width x height; holds a single zero row, compressed."""
    row_bytes = (width * depth * {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour] + 7) // 8
    return png(width, height, depth, colour, [], idat=zlib.compress(b"\x00" * (row_bytes + 1)))


# ---------------------------------------------------------------------------
# JPEG: a small encoder, baseline or progressive (spectral selection), one,
# three or four components, any sampling factors, optional restart markers.

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
          6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38,
          31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]

QUANT_LUMA = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
              14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113,
              92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
QUANT_CHROMA = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99,
                47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32

# Huffman tables with every code of one length: valid for any data, and
# simple to write. DC: the twelve magnitude categories; AC: every run and
# size, end of block and sixteen zeros.
DC_SYMBOLS = list(range(12))
AC_SYMBOLS = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]


def huffman(symbols, length):
    counts = [0] * 16
    counts[length - 1] = len(symbols)
    codes = {symbol: (i, length) for i, symbol in enumerate(symbols)}
    return bytes(counts) + bytes(symbols), codes


DC_TABLE, DC_CODES = huffman(DC_SYMBOLS, 4)
AC_TABLE, AC_CODES = huffman(AC_SYMBOLS, 8)


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.bits = 0

    def write(self, value, count):
        for i in range(count - 1, -1, -1):
            self.value = (self.value << 1) | ((value >> i) & 1)
            self.bits += 1
            if self.bits == 8:
                self.out.append(self.value)
                if self.value == 0xFF:
                    self.out.append(0)
                self.value = 0
                self.bits = 0

    def align(self):
        while self.bits:
            self.write(1, 1)


def magnitude(value):
    size = abs(value).bit_length()
    bits = value if value >= 0 else value + (1 << size) - 1
    return size, bits


def fdct(block):
    out = [0.0] * 64
    for v in range(8):
        for u in range(8):
            total = 0.0
            for y in range(8):
                for x in range(8):
                    total += (block[y * 8 + x] * math.cos((2 * x + 1) * u * math.pi / 16)
                              * math.cos((2 * y + 1) * v * math.pi / 16))
            cu = 1 / math.sqrt(2) if u == 0 else 1
            cv = 1 / math.sqrt(2) if v == 0 else 1
            out[v * 8 + u] = 0.25 * cu * cv * total
    return out


def component_planes(rows, channels):
    """Planes of sample values 0..255, one per channel."""
    planes = []
    for c in range(channels):
        planes.append([[pixel[c] for pixel in row] for row in rows])
    return planes


def ycbcr(rows):
    out = []
    for row in rows:
        line = []
        for r, g, b in row:
            y = 0.299 * r + 0.587 * g + 0.114 * b
            cb = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b
            cr = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b
            line.append(tuple(max(0, min(255, int(round(v)))) for v in (y, cb, cr)))
        out.append(line)
    return out


def jpeg(rows, channels=3, sampling=None, progressive=False, restart=0, declared=None, app=b"",
         adobe=False, cut=None):
    """Encodes rows of pixels (tuples of `channels` values, already in the
    colour space the file declares). sampling: (h, v) per component.
    declared: the (width, height) written in the frame header instead of the
    real one. cut: (scan, fraction), to end the file without EOI that far
    into the coded data of that scan (0 for the first)."""
    height = len(rows)
    width = len(rows[0])
    sampling = sampling or [(1, 1)] * channels
    hmax = max(h for h, _ in sampling)
    vmax = max(v for _, v in sampling)
    mcux = -(-width // (8 * hmax))
    mcuy = -(-height // (8 * vmax))
    quant = [QUANT_LUMA, QUANT_CHROMA, QUANT_CHROMA, QUANT_CHROMA][:channels]

    # Every component's blocks, quantised, in zigzag order, over the whole
    # MCU grid; samples past the picture repeat its last row and column.
    planes = component_planes(rows, channels)
    blocks = []
    for c, (h, v) in enumerate(sampling):
        plane = planes[c]
        bw, bh = mcux * h, mcuy * v
        grid = []
        for by in range(bh):
            line = []
            for bx in range(bw):
                samples = []
                for y in range(8):
                    for x in range(8):
                        # A sample of a subsampled component averages the
                        # pixels it covers.
                        sx = (bx * 8 + x) * hmax // h
                        sy = (by * 8 + y) * vmax // v
                        total = 0
                        for dy in range(vmax // v):
                            for dx in range(hmax // h):
                                total += plane[min(sy + dy, height - 1)][min(sx + dx, width - 1)]
                        samples.append(total / ((hmax // h) * (vmax // v)) - 128)
                coefficients = fdct(samples)
                table = quant[min(c, 1)] if channels < 4 else QUANT_LUMA
                line.append([int(round(coefficients[ZIGZAG[k]] / table[ZIGZAG[k]])) for k in range(64)])
            grid.append(line)
        blocks.append(grid)

    def encode_dc(writer, coefficient, predictor):
        size, bits = magnitude(coefficient - predictor)
        code, length = DC_CODES[size]
        writer.write(code, length)
        if size:
            writer.write(bits, size)

    def encode_ac(writer, block, start, end):
        run = 0
        for k in range(start, end + 1):
            if block[k] == 0:
                run += 1
                continue
            while run > 15:
                writer.write(*AC_CODES[0xF0])
                run -= 16
            size, bits = magnitude(block[k])
            writer.write(*AC_CODES[(run << 4) | size])
            writer.write(bits, size)
            run = 0
        if run:
            writer.write(*AC_CODES[0x00])

    def interleaved(components, code_block):
        writer = BitWriter()
        predictors = [0] * channels
        mcu = 0
        marker = 0
        for my in range(mcuy):
            for mx in range(mcux):
                if restart and mcu and mcu % restart == 0:
                    writer.align()
                    writer.out += bytes([0xFF, 0xD0 + marker])
                    marker = (marker + 1) % 8
                    predictors = [0] * channels
                for c in components:
                    h, v = sampling[c]
                    for by in range(v):
                        for bx in range(h):
                            code_block(writer, blocks[c][my * v + by][mx * h + bx], c, predictors)
                mcu += 1
        writer.align()
        return bytes(writer.out)

    def single(c, code_block):
        writer = BitWriter()
        predictors = [0] * channels
        for row in blocks[c]:
            for block in row:
                code_block(writer, block, c, predictors)
        writer.align()
        return bytes(writer.out)

    def sos(components, start, end):
        body = bytes([len(components)])
        for c in components:
            body += bytes([c + 1, 0x00])
        body += bytes([start, end, 0])
        return marker_segment(0xDA, body)

    def baseline_block(writer, block, c, predictors):
        encode_dc(writer, block[0], predictors[c])
        predictors[c] = block[0]
        encode_ac(writer, block, 1, 63)

    def dc_block(writer, block, c, predictors):
        encode_dc(writer, block[0], predictors[c])
        predictors[c] = block[0]

    scans = []
    everything = list(range(channels))
    if not progressive:
        scans.append(sos(everything, 0, 63) + interleaved(everything, baseline_block))
    else:
        scans.append(sos(everything, 0, 0) + interleaved(everything, dc_block))
        for start, end in ((1, 5), (6, 63)):
            for c in everything:
                band = lambda writer, block, _c, _p, s=start, e=end: encode_ac(writer, block, s, e)  # noqa: E731
                scans.append(sos([c], start, end) + single(c, band))

    frame_width, frame_height = declared or (width, height)
    frame = struct.pack(">BHHB", 8, frame_height, frame_width, channels)
    for c, (h, v) in enumerate(sampling):
        frame += bytes([c + 1, (h << 4) | v, min(c, 1) if channels < 4 else 0])
    head = b"\xff\xd8"
    if adobe:
        # Adobe's marker, transform 0: the four components are CMYK as they are.
        head += marker_segment(0xEE, b"Adobe" + struct.pack(">HHHB", 100, 0, 0, 0))
    else:
        head += marker_segment(0xE0, b"JFIF\x00" + bytes([1, 1, 0, 0, 1, 0, 1, 0, 0]))
    head += app
    tables = marker_segment(0xDB, bytes([0]) + bytes(QUANT_LUMA[ZIGZAG[k]] for k in range(64)))
    if channels > 1 and channels < 4:
        tables += marker_segment(0xDB, bytes([1]) + bytes(QUANT_CHROMA[ZIGZAG[k]] for k in range(64)))
    tables += marker_segment(0xC4, bytes([0x00]) + DC_TABLE + bytes([0x10]) + AC_TABLE)
    if restart:
        tables += marker_segment(0xDD, struct.pack(">H", restart))
    body = head + tables + marker_segment(0xC2 if progressive else 0xC0, frame)
    if cut is not None:
        scan, fraction = cut
        header = 2 + struct.unpack(">H", scans[scan][2:4])[0]
        data = scans[scan][header:]
        return body + b"".join(scans[:scan]) + scans[scan][:header] + data[:int(len(data) * fraction)]
    return body + b"".join(scans) + b"\xff\xd9"


def jpeg_many_scans(width, height, scans):
    """A grey progressive JPEG of nothing but scan headers: its DC scan holds
    no data (the decoder reads zeros to the next marker, which the one-bit
    code of category 0 makes a flat picture) and its AC scans, each of one
    coefficient, hold none either. Every scan makes the decoder walk every
    block, so the time to decode grows with the declared size times the
    number of scans, ten bytes each: an 8000 x 8000 picture with 6000 scans,
    60 KB, takes Qt half a minute."""
    one_bit = bytes([1, 1] + [0] * 14)
    out = b"\xff\xd8" + marker_segment(0xDB, bytes([0]) + bytes(QUANT_LUMA[ZIGZAG[k]] for k in range(64)))
    # DC: category 0 has the code 0; AC: a run of 16384 empty blocks has.
    out += marker_segment(0xC4, b"\x00" + one_bit + bytes([0, 1]) + b"\x10" + one_bit + bytes([0xE0, 0x00]))
    out += marker_segment(0xC2, struct.pack(">BHHB", 8, height, width, 1) + bytes([1, 0x11, 0]))
    out += marker_segment(0xDA, bytes([1, 1, 0x00, 0, 0, 0]))
    for i in range(scans):
        k = 1 + i % 63
        out += marker_segment(0xDA, bytes([1, 1, 0x00, k, k, 0]))
    return out + b"\xff\xd9"


def marker_segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def exif_orientation(value):
    """An APP1 segment whose EXIF data asks for the picture to be turned."""
    tiff = b"MM\x00\x2a" + struct.pack(">I", 8) + struct.pack(">H", 1)
    tiff += struct.pack(">HHIHH", 0x0112, 3, 1, value, 0) + struct.pack(">I", 0)
    return marker_segment(0xE1, b"Exif\x00\x00" + tiff)


def cmyk(rows):
    """Adobe's inverted CMYK of RGB rows, as Photoshop writes it."""
    out = []
    for row in rows:
        line = []
        for r, g, b in row:
            k = 255 - max(r, g, b)
            if k == 255:
                line.append((255, 255, 255, 0))
                continue
            c = (255 - r - k) * 255 // (255 - k)
            m = (255 - g - k) * 255 // (255 - k)
            y = (255 - b - k) * 255 // (255 - k)
            line.append((255 - c, 255 - m, 255 - y, 255 - k))
        out.append(line)
    return out


def grey(rows):
    return [[(int(0.299 * r + 0.587 * g + 0.114 * b),) for r, g, b in row] for row in rows]


def mask_grey(width, height):
    return [[(255 if v else 0,) for v in row] for row in mask_rows(width, height)]


# ---------------------------------------------------------------------------
# GIF: LZW codes of one pixel each, with a clear code before the table would
# grow past nine bits.

def gif_lzw(indices):
    minimum = 8
    clear, end = 1 << minimum, (1 << minimum) + 1
    codes = []
    for i, index in enumerate(indices):
        if i % 250 == 0:
            codes.append(clear)
        codes.append(index)
    codes.append(end)
    out = bytearray()
    value = bits = 0
    for code in codes:
        value |= code << bits
        bits += minimum + 1
        while bits >= 8:
            out.append(value & 0xFF)
            value >>= 8
            bits -= 8
    if bits:
        out.append(value & 0xFF)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + out[i:i + 255] for i in range(0, len(out), 255))
    return bytes([minimum]) + blocks + b"\x00"


def gif(width, height, indices, palette, screen=None, frame_at=(0, 0), transparent=None, interlaced=False,
        version=b"GIF89a", frames=1):
    screen_width, screen_height = screen or (width, height)
    bits = max(1, (len(palette) - 1).bit_length())
    table = b"".join(bytes(c) for c in palette) + b"\x00\x00\x00" * ((1 << bits) - len(palette))
    out = version + struct.pack("<HHBBB", screen_width, screen_height, 0xF0 | (bits - 1), 0, 0) + table
    if frames > 1:
        out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for _ in range(frames):
        if transparent is not None:
            out += b"\x21\xf9\x04" + struct.pack("<BHBB", 0x01, 10, transparent, 0)
        elif frames > 1:
            out += b"\x21\xf9\x04" + struct.pack("<BHBB", 0x00, 10, 0, 0)
        out += b"\x2c" + struct.pack("<HHHHB", frame_at[0], frame_at[1], width, height, 0x40 if interlaced else 0)
        out += gif_lzw(indices)
    return out + b"\x3b"


def gif_picture(width, height):
    palette = [(0, 0, 0), (255, 255, 255), (200, 30, 40), (10, 200, 90)]
    indices = [((x * 3 // width) + (y * 2 // height)) % 4 for y in range(height) for x in range(width)]
    return indices, palette


# ---------------------------------------------------------------------------
# BMP

def bmp(width, height, depth, pixel_rows, palette=b"", compression=0, header=40, masks=b"",
        declared=None):
    """pixel_rows: bottom-up rows, already packed and padded; height < 0 for
    top-down."""
    pixels = b"".join(pixel_rows)
    decl_width, decl_height = declared or (width, height)
    if header == 12:
        info = struct.pack("<IHHHH", 12, decl_width, decl_height, 1, depth)
    else:
        info = struct.pack("<IiiHHIIiiII", header, decl_width, decl_height, 1, depth, compression, len(pixels),
                           2835, 2835, len(palette) // 4, 0)
        info += masks
        info += b"\x00" * (header - len(info))
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def bmp_rows(rows, depth, bottom_up=True):
    out = []
    for row in (reversed(rows) if bottom_up else rows):
        if depth == 24:
            line = b"".join(bytes((b, g, r)) for r, g, b in row)
        elif depth == 32:
            line = b"".join(bytes((b, g, r, 255)) for r, g, b in row)
        elif depth == 16:
            line = b"".join(struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3) for r, g, b in row)
        else:
            line = packed(row, depth)
        out.append(line + b"\x00" * (-len(line) % 4))
    return out


def bmp_rle8(rows):
    """Run-length coded 8-bit rows, bottom-up, with end-of-line and
    end-of-bitmap codes."""
    out = []
    for row in reversed(rows):
        line = bytearray()
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and run < 255 and row[x + run] == row[x]:
                run += 1
            line += bytes([run, row[x]])
            x += run
        line += b"\x00\x00"
        out.append(bytes(line))
    out[-1] = out[-1][:-2] + b"\x00\x01"
    return out


# ---------------------------------------------------------------------------
# The other formats Qt reads from content alone.

def xpm(width, height, rows, colours, declared=None):
    w, h = declared or (width, height)
    keys = "abcdefgh"
    lines = ['"%d %d %d 1",' % (w, h, len(colours))]
    lines += ['"%s c %s",' % (keys[i], c) for i, c in enumerate(colours)]
    lines += ['"%s",' % "".join(keys[v] for v in row) for row in rows]
    lines[-1] = lines[-1].rstrip(",")
    return ("/* XPM */\nstatic char *picture[] = {\n" + "\n".join(lines) + "};\n").encode()


def xbm(width, height, rows, declared=None):
    w, h = declared or (width, height)
    data = []
    for row in rows:
        for i in range(0, width, 8):
            byte = 0
            for bit, v in enumerate(row[i:i + 8]):
                byte |= v << bit
            data.append("0x%02x" % byte)
    return ("#define mask_width %d\n#define mask_height %d\nstatic unsigned char mask_bits[] = {\n  %s };\n"
            % (w, h, ", ".join(data))).encode()


def pnm_binary(kind, width, height, rows, maxval=255, declared=None):
    w, h = declared or (width, height)
    if kind == b"P4":
        header = b"P4\n%d %d\n" % (w, h)
        return header + b"".join(packed(r, 1) for r in rows)
    header = kind + b"\n%d %d\n%d\n" % (w, h, maxval)
    width_bytes = 2 if maxval > 255 else 1
    fmt = ">H" if width_bytes == 2 else ">B"
    scale = maxval / 255
    data = b"".join(struct.pack(fmt, int(v * scale)) for row in rows for pixel in row for v in pixel)
    return header + data


def pnm_ascii(kind, width, height, rows, maxval=255):
    lines = [kind.decode(), "# a comment between the header fields", "%d %d" % (width, height)]
    if kind != b"P1":
        lines.append(str(maxval))
    for row in rows:
        if kind == b"P1":
            lines.append(" ".join(str(v) for v in row))
        else:
            lines.append(" ".join(str(v) for pixel in row for v in pixel))
    return ("\n".join(lines) + "\n").encode()


def ico(entries):
    """entries: (width, height, image bytes) with the image a PNG or a BMP's
    info header and pixels."""
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    body = b""
    for width, height, data in entries:
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return out + body


def ico_bmp(width, height, rows):
    """A 32-bit icon image: info header of twice the height, pixels, AND mask."""
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bmp_rows(rows, 32))
    and_mask = b"\x00" * (((width + 31) // 32) * 4 * height)
    return info + pixels + and_mask


# ---------------------------------------------------------------------------

def photo_only(data):
    return b"\x00" + data


def with_mask(photo, mask):
    assert len(photo) <= 0xFFFF
    return b"\x01" + struct.pack(">H", len(photo)) + photo + mask


def main(target):
    os.makedirs(target, exist_ok=True)
    files = {}
    w, h = 32, 24
    rows = picture(w, h)

    # PNG in its kinds.
    files["png-rgb8"] = png_rgb(w, h)
    files["png-rgb8-adam7"] = png_rgb(w, h, interlace=1)
    files["png-rgb16"] = png(w, h, 16, 2, [b"".join(struct.pack(">HHH", *(c * 257 for c in p)) for p in r)
                                           for r in rows])
    files["png-grey8"] = png(w, h, 8, 0, [bytes(p[0] for p in r) for r in grey(rows)])
    files["png-grey16"] = png(w, h, 16, 0, [b"".join(struct.pack(">H", p[0] * 257) for p in r)
                                            for r in grey(rows)])
    indices, palette = gif_picture(w, h)
    files["png-palette4"] = png(w, h, 4, 3, [packed(indices[y * w:(y + 1) * w], 4) for y in range(h)],
                                extra=chunk(b"PLTE", b"".join(bytes(c) for c in palette)))
    files["png-split-idat"] = png_split_idat(w, h, 4)
    files["png-cut-in-idat"] = png_cut_in_idat(64, 48)
    files["png-rows-missing"] = png_rows_missing(400, 400, 2)
    files["png-mask1"] = png_mask(w, h)

    # JPEG in its kinds.
    files["jpeg-baseline"] = jpeg(ycbcr(picture(16, 16)))
    files["jpeg-420"] = jpeg(ycbcr(picture(32, 32)), sampling=[(2, 2), (1, 1), (1, 1)])
    files["jpeg-progressive"] = jpeg(ycbcr(picture(16, 16)), progressive=True)
    files["jpeg-progressive-420"] = jpeg(ycbcr(picture(32, 16)), sampling=[(2, 2), (1, 1), (1, 1)],
                                         progressive=True)
    files["jpeg-grey"] = jpeg(grey(picture(24, 16)), channels=1)
    files["jpeg-cmyk"] = jpeg(cmyk(picture(16, 16)), channels=4, adobe=True)
    files["jpeg-restarts"] = jpeg(ycbcr(picture(32, 16)), restart=2)
    files["jpeg-exif-rotated"] = jpeg(ycbcr(picture(24, 16)), app=exif_orientation(6))
    files["jpeg-cut-in-scan"] = jpeg(ycbcr(picture(32, 32)), cut=(0, 0.5))
    files["jpeg-progressive-cut"] = jpeg(ycbcr(picture(32, 16)), progressive=True, cut=(3, 0.5))
    files["jpeg-holds-few-rows"] = jpeg(ycbcr(picture(16, 16)), declared=(400, 400))
    files["jpeg-many-scans"] = jpeg_many_scans(400, 400, 400)

    # GIF, BMP, PNM, XPM, XBM, ICO.
    files["gif-picture"] = gif(w, h, indices, palette)
    files["gif-interlaced-transparent"] = gif(w, h, indices, palette, interlaced=True, transparent=0)
    files["gif-animated"] = gif(8, 8, gif_picture(8, 8)[0], palette, frames=3)
    files["gif87a"] = gif(8, 8, gif_picture(8, 8)[0], palette, version=b"GIF87a")
    files["gif-frame-beyond-screen"] = gif(8, 8, gif_picture(8, 8)[0], palette, screen=(4, 4), frame_at=(2, 2))
    files["bmp-24"] = bmp(w, h, 24, bmp_rows(rows, 24))
    files["bmp-top-down-32"] = bmp(w, -h, 32, bmp_rows(rows, 32, bottom_up=False))
    bmp_palette = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    index_rows = [indices[y * w:(y + 1) * w] for y in range(h)]
    files["bmp-8-palette"] = bmp(w, h, 8, bmp_rows(index_rows, 8), palette=bmp_palette)
    files["bmp-4-palette"] = bmp(w, h, 4, bmp_rows(index_rows, 4), palette=bmp_palette)
    files["bmp-rle8"] = bmp(w, h, 8, bmp_rle8(index_rows), palette=bmp_palette, compression=1)
    files["bmp-16-bitfields"] = bmp(w, h, 16, bmp_rows(rows, 16), compression=3,
                                    masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F))
    files["bmp-os2-core"] = bmp(w, h, 24, bmp_rows(rows, 24), header=12)
    files["bmp-mask1"] = bmp(w, h, 1, bmp_rows(mask_rows(w, h), 1), palette=b"\x00\x00\x00\x00\xff\xff\xff\x00")
    files["ppm-binary"] = pnm_binary(b"P6", w, h, rows)
    files["ppm-binary16"] = pnm_binary(b"P6", 8, 8, picture(8, 8), maxval=65535)
    files["ppm-ascii"] = pnm_ascii(b"P3", 6, 4, picture(6, 4))
    files["pgm-binary"] = pnm_binary(b"P5", w, h, grey(rows))
    files["pgm-ascii"] = pnm_ascii(b"P2", 6, 4, grey(picture(6, 4)), maxval=15)
    files["pbm-binary-mask"] = pnm_binary(b"P4", w, h, mask_rows(w, h))
    files["pbm-ascii-mask"] = pnm_ascii(b"P1", 8, 6, mask_rows(8, 6))
    files["xpm"] = xpm(w, h, index_rows, ["#000000", "#FFFFFF", "#C81E28", "None"])
    files["xbm-mask"] = xbm(w, h, mask_rows(w, h))
    files["ico-bmp"] = ico([(16, 16, ico_bmp(16, 16, picture(16, 16)))])
    files["ico-png"] = ico([(16, 16, png_rgb(16, 16)), (0, 0, png_rgb(8, 8))])

    # Small files that declare huge sizes: only the declaration may be
    # believed, and it must be refused before anything is decoded.
    bombs = {}
    bombs["bomb-png-30000x30000"] = png_bomb(30000, 30000)
    bombs["bomb-png-rgba-20000x20000"] = png_bomb(20000, 20000, 8, 6)
    bombs["bomb-png-1x2147483647"] = png_bomb(1, 0x7FFFFFFF, 8, 0)
    bombs["bomb-jpeg-20000x20000"] = jpeg(ycbcr(picture(32, 32)), declared=(20000, 20000),
                                          sampling=[(2, 2), (1, 1), (1, 1)])
    bombs["bomb-jpeg-65500x65500-progressive"] = jpeg(ycbcr(picture(16, 16)), declared=(65500, 65500),
                                                      progressive=True)
    bombs["bomb-gif-screen-65535x65535"] = gif(1, 1, [1], palette, screen=(65535, 65535))
    bombs["bomb-gif-frame-20000x20000"] = gif(20000, 20000, gif_picture(8, 8)[0], palette, screen=(8, 8))
    bombs["bomb-bmp-64x1441840"] = bmp(64, 2, 24, bmp_rows(picture(64, 2), 24), declared=(64, 1441840))
    bombs["bomb-bmp-top-down-20000x20000"] = bmp(8, 2, 8, bmp_rows(index_rows[:2], 8)[:2], palette=bmp_palette,
                                                 declared=(20000, -20000))
    bombs["bomb-ppm-20000x20000"] = pnm_binary(b"P6", 4, 2, picture(4, 2), declared=(20000, 20000))
    bombs["bomb-pgm-40000x40000"] = pnm_binary(b"P5", 4, 2, grey(picture(4, 2)), declared=(40000, 40000))
    bombs["bomb-pbm-60000x60000"] = pnm_binary(b"P4", 8, 2, mask_rows(8, 2), declared=(60000, 60000))
    bombs["bomb-xpm-20000x20000"] = xpm(4, 2, [[0, 1, 0, 1], [1, 0, 1, 0]], ["#000000", "#FFFFFF"],
                                        declared=(20000, 20000))
    bombs["bomb-xbm-30000x30000"] = xbm(8, 2, mask_rows(8, 2), declared=(30000, 30000))
    bombs["bomb-ico-png-30000x30000"] = ico([(0, 0, png_bomb(30000, 30000))])
    files.update(bombs)

    inputs = {"photo-" + name: photo_only(data) for name, data in files.items()}
    inputs["photo-empty"] = photo_only(b"")
    inputs["no-flags"] = b""

    # Photos with masks: of the photo's size, of another size, in other
    # formats, broken and huge.
    photo = files["png-rgb8"]
    pairs = {
        "png-mask-png-same-size": (photo, png_mask(w, h)),
        "png-mask-png-other-size": (photo, png_mask(24, 16)),
        "png-mask-pbm-same-size": (photo, files["pbm-binary-mask"]),
        "png-mask-xbm-same-size": (photo, files["xbm-mask"]),
        "png-mask-bmp-same-size": (photo, files["bmp-mask1"]),
        "png-mask-jpeg-grey-same-size": (photo, jpeg(mask_grey(w, h), channels=1)),
        "png-mask-gif-same-size": (photo, gif(w, h, [v for r in mask_rows(w, h) for v in r],
                                              [(0, 0, 0), (255, 255, 255)])),
        "png-mask-rgba-same-size": (photo, png(w, h, 8, 6, [b"".join(bytes((v * 255,) * 3 + (128,)) for v in r)
                                                            for r in mask_rows(w, h)])),
        "png-mask-cut-in-idat": (photo, png_cut_in_idat(w, h)),
        "png-mask-bomb": (photo, bombs["bomb-png-30000x30000"]),
        "png-mask-bomb-jpeg": (photo, bombs["bomb-jpeg-20000x20000"]),
        "png-mask-ico": (photo, files["ico-png"]),
        "png-mask-empty": (photo, b""),
        "png-mask-not-an-image": (photo, b"not an image at all\n"),
        "jpeg-mask-pbm-same-size": (jpeg(ycbcr(picture(32, 24))), files["pbm-binary-mask"]),
        "jpeg-cmyk-mask-png-same-size": (jpeg(cmyk(picture(32, 24)), channels=4, adobe=True), png_mask(w, h)),
        "jpeg-exif-rotated-mask-unrotated": (jpeg(ycbcr(picture(32, 24)), app=exif_orientation(6)),
                                             png_mask(w, h)),
        "jpeg-exif-rotated-mask-rotated": (jpeg(ycbcr(picture(32, 24)), app=exif_orientation(6)),
                                           png_mask(h, w)),
        "gif-mask-xbm-same-size": (files["gif-picture"], files["xbm-mask"]),
        "bmp-mask-png-same-size": (files["bmp-24"], png_mask(w, h)),
        "xpm-mask-pbm-same-size": (files["xpm"], files["pbm-binary-mask"]),
        "bomb-photo-mask-png": (bombs["bomb-jpeg-20000x20000"], png_mask(w, h)),
        "cut-photo-mask-png": (files["jpeg-cut-in-scan"], png_mask(32, 32)),
    }
    for name, (photo_data, mask_data) in pairs.items():
        inputs["pair-" + name] = with_mask(photo_data, mask_data)
    # A mask flag with a length longer than what follows, and one with no
    # length at all.
    inputs["pair-length-beyond-input"] = b"\x01\xff\xff" + photo
    inputs["pair-no-length"] = b"\x01"

    for name, data in sorted(inputs.items()):
        with open(os.path.join(target, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds-photo"))
