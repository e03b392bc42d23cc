#include "generator/imagedatacheck.h"

#include <QCoreApplication>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ImageDataCheck", text);
}

quint32 bigEndian32(const uchar *bytes)
{
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

int bigEndian16(const uchar *bytes)
{
    return bytes[0] << 8 | bytes[1];
}

quint32 littleEndian32(const uchar *bytes)
{
    return quint32(bytes[3]) << 24 | quint32(bytes[2]) << 16 | quint32(bytes[1]) << 8 | bytes[0];
}

int littleEndian16(const uchar *bytes)
{
    return bytes[1] << 8 | bytes[0];
}

qint64 ceilDiv(qint64 value, qint64 divisor)
{
    return (value + divisor - 1) / divisor;
}

// A size for QSize: a side beyond what an int holds is kept as the largest
// one, which ImageGenerator::canvasFits refuses all the same.
QSize clampedSize(qint64 width, qint64 height)
{
    const qint64 most = std::numeric_limits<int>::max();
    return QSize(int(std::min(width, most)), int(std::min(height, most)));
}

// Whether rows * rowBytes bytes do not fit in `available`, without the
// product, which may not fit in 64 bits for a header's sides.
bool rowsExceed(qint64 rows, qint64 rowBytes, qint64 available)
{
    if (rows <= 0 || rowBytes <= 0)
        return false;
    if (available < 0)
        return true;
    return rowBytes > available / rows;
}

// A chunk's type as its four letters, or a word for bytes that are no
// letters.
QString chunkName(const uchar *type)
{
    const bool letters = std::all_of(type, type + 4, [](uchar c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    return letters ? QString::fromLatin1(reinterpret_cast<const char *>(type), 4) : QStringLiteral("unnamed");
}

// Netpbm's whitespace, in ASCII whatever the locale.
bool isPnmSpace(uchar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(uchar c)
{
    return c >= '0' && c <= '9';
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

} // namespace

ImageDataCheck::Verdict ImageDataCheck::check(const uchar *data, qint64 size)
{
    if (!data || size < 2)
        return {};
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        return checkPng(data, size);
    if (data[0] == 0xFF && data[1] == 0xD8)
        return checkJpeg(data, size);
    if (data[0] == 'B' && data[1] == 'M')
        return checkBmp(data, size);
    if (data[0] == 'P' && data[1] >= '1' && data[1] <= '6')
        return checkPnm(data, size);
    return {};
}

ImageDataCheck::Verdict ImageDataCheck::checkPng(const uchar *data, qint64 size)
{
    Verdict verdict;
    // Signature, then IHDR: length, type, 13 bytes of fields, CRC.
    if (size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0) {
        if (size < 33)
            verdict.damage = tr("truncated inside its header");
        return verdict;
    }
    const qint64 width = bigEndian32(data + 16);
    const qint64 height = bigEndian32(data + 20);
    const int depth = data[24];
    const int colourType = data[25];
    const bool interlaced = data[28] == 1;
    if (width > 0 && height > 0)
        verdict.size = clampedSize(width, height);

    // Every chunk must lie whole within the file, up to IEND; libpng reads
    // IEND to finish, and a file cut before it was cut somewhere.
    qint64 pos = 8;
    qint64 idatBytes = 0;
    for (;;) {
        if (pos + 12 > size) {
            verdict.damage = pos == size ? tr("truncated before its IEND chunk")
                                         : tr("truncated inside a chunk header");
            return verdict;
        }
        const qint64 length = bigEndian32(data + pos);
        const uchar *type = data + pos + 4;
        if (length > 0x7FFFFFFF) {
            verdict.damage = tr("its %1 chunk declares %2 bytes, more than PNG allows").arg(chunkName(type)).arg(length);
            return verdict;
        }
        if (pos + 12 + length > size) {
            verdict.damage = tr("truncated inside its %1 chunk").arg(chunkName(type));
            return verdict;
        }
        if (std::memcmp(type, "IDAT", 4) == 0)
            idatBytes += length;
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        pos += 12 + length;
    }

    // The rows are deflated into the IDAT chunks, and deflate cannot do
    // better than 1032:1: its longest match, 258 bytes at distance 1, takes
    // a length code and a distance code of at least one bit each. So the
    // IDAT bytes hold at most 1032 times as many bytes of rows, each row a
    // filter byte and its packed samples (each pass's rows when interlaced).
    static const int samplesOf[7] = { 1, 0, 3, 1, 2, 0, 4 };
    if (!verdict.size.isValid() || colourType > 6 || samplesOf[colourType] == 0 || depth == 0 || depth > 16)
        return verdict;
    const double bits = double(samplesOf[colourType]) * depth;
    double rowBytes = 0;
    if (interlaced) {
        static const int x0[7] = { 0, 4, 0, 2, 0, 1, 0 };
        static const int y0[7] = { 0, 0, 4, 0, 2, 0, 1 };
        static const int dx[7] = { 8, 8, 4, 4, 2, 2, 1 };
        static const int dy[7] = { 8, 8, 8, 4, 4, 2, 2 };
        for (int pass = 0; pass < 7; ++pass) {
            const qint64 passWidth = width > x0[pass] ? ceilDiv(width - x0[pass], dx[pass]) : 0;
            const qint64 passHeight = height > y0[pass] ? ceilDiv(height - y0[pass], dy[pass]) : 0;
            if (passWidth > 0 && passHeight > 0)
                rowBytes += double(passHeight) * (std::ceil(double(passWidth) * bits / 8) + 1);
        }
    } else {
        rowBytes = double(height) * (std::ceil(double(width) * bits / 8) + 1);
    }
    if (double(idatBytes) * 1032 < rowBytes)
        verdict.damage = tr("its %1 bytes of compressed pixels cannot hold %2 pixels")
                             .arg(idatBytes).arg(sizeText(verdict.size));
    return verdict;
}

ImageDataCheck::Verdict ImageDataCheck::checkJpeg(const uchar *data, qint64 size)
{
    Verdict verdict;
    int frameMarker = 0;
    qint64 width = 0;
    qint64 height = 0;
    struct Component { int h; int v; };
    QVector<Component> components;
    bool scanned = false;
    int scans = 0;
    qint64 codedBytes = 0;

    qint64 pos = 2;
    for (;;) {
        // libjpeg skips stray bytes before a marker (with a warning of its
        // own) and any number of 0xFF fill bytes.
        while (pos < size && data[pos] != 0xFF)
            ++pos;
        while (pos < size && data[pos] == 0xFF)
            ++pos;
        if (pos >= size) {
            verdict.damage = scanned ? tr("truncated after its last scan, before its end marker")
                                     : tr("truncated before its first scan");
            return verdict;
        }
        const int marker = data[pos++];
        if (marker == 0xD9)
            break;
        // Markers that stand alone, without a length.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        if (pos + 2 > size) {
            verdict.damage = tr("truncated inside a marker");
            return verdict;
        }
        const qint64 length = bigEndian16(data + pos);
        if (length < 2 || pos + length > size) {
            verdict.damage = length < 2 ? tr("a marker declares an impossible length")
                                        : tr("truncated inside a marker");
            return verdict;
        }
        const uchar *segment = data + pos + 2;
        const qint64 segmentLength = length - 2;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC;
        if (frame && frameMarker == 0 && segmentLength >= 6) {
            frameMarker = marker;
            height = bigEndian16(segment + 1);
            width = bigEndian16(segment + 3);
            const int count = segment[5];
            for (int i = 0; i < count && 6 + 3 * i + 2 < segmentLength; ++i) {
                const int sampling = segment[6 + 3 * i + 1];
                components.append({ sampling >> 4, sampling & 15 });
            }
            if (width > 0 && height > 0)
                verdict.size = clampedSize(width, height);
        }
        pos += length;
        if (marker != 0xDA)
            continue;

        // The decoder walks every block of the image once a scan, however
        // little the scan holds, so a small file of many empty scans keeps
        // it busy for minutes. Encoders write a few scans (a progressive
        // file about ten); a file with hundreds was made to do that.
        if (++scans > MaxScans) {
            verdict.damage = tr("it holds more than %1 scans, more than an encoder writes").arg(MaxScans);
            return verdict;
        }
        // The entropy-coded data of a scan runs to the next marker: 0xFF
        // followed by a byte other than 0 (a stuffed 0xFF), a restart marker
        // or another 0xFF (fill).
        scanned = true;
        const qint64 start = pos;
        for (;;) {
            const void *found = std::memchr(data + pos, 0xFF, size_t(size - pos));
            if (!found) {
                verdict.damage = tr("truncated inside a scan");
                return verdict;
            }
            pos = static_cast<const uchar *>(found) - data;
            if (pos + 1 >= size) {
                verdict.damage = tr("truncated inside a scan");
                return verdict;
            }
            const int next = data[pos + 1];
            if (next == 0xFF)
                pos += 1;
            else if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                pos += 2;
            else
                break;
        }
        codedBytes += pos - start;
    }

    // In a Huffman-coded frame (sequential, progressive or lossless) every
    // scan codes each block of its components with at least one bit: a DC
    // difference (progressive, first pass), or a DC difference and an end of
    // block (sequential), each a code of one bit at the shortest; a lossless
    // scan codes every sample. Every component's blocks therefore take at
    // least one bit each, the smallest component's the fewest. Arithmetic
    // coding has no such floor.
    const bool huffman = frameMarker >= 0xC0 && frameMarker <= 0xC3;
    if (!huffman || width <= 0 || height <= 0 || components.isEmpty())
        return verdict;
    int hMax = 0;
    int vMax = 0;
    for (const Component &component : components) {
        if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4)
            return verdict;
        hMax = std::max(hMax, component.h);
        vMax = std::max(vMax, component.v);
    }
    qint64 fewestBlocks = std::numeric_limits<qint64>::max();
    for (const Component &component : components) {
        const qint64 columns = ceilDiv(ceilDiv(width * component.h, hMax), 8);
        const qint64 rows = ceilDiv(ceilDiv(height * component.v, vMax), 8);
        fewestBlocks = std::min(fewestBlocks, columns * rows);
    }
    if (codedBytes * 8 < fewestBlocks)
        verdict.damage = tr("its %1 bytes of coded pixels cannot hold %2 pixels")
                             .arg(codedBytes).arg(sizeText(verdict.size));
    return verdict;
}

ImageDataCheck::Verdict ImageDataCheck::checkBmp(const uchar *data, qint64 size)
{
    Verdict verdict;
    // File header (14 bytes), then the size of the information header.
    if (size < 18)
        return verdict;
    const qint64 infoSize = littleEndian32(data + 14);
    const bool core = infoSize == 12;
    const bool windows = infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108
        || infoSize == 124;
    if (!core && !windows)
        return verdict;
    if (size < 14 + infoSize) {
        verdict.damage = tr("truncated inside its header");
        return verdict;
    }
    const qint64 width = core ? littleEndian16(data + 18) : qint32(littleEndian32(data + 18));
    const qint64 signedHeight = core ? littleEndian16(data + 20) : qint32(littleEndian32(data + 22));
    const qint64 height = qAbs(signedHeight);
    const int bits = core ? littleEndian16(data + 24) : littleEndian16(data + 28);
    const quint32 compression = core ? 0 : littleEndian32(data + 30);
    const quint32 coloursUsed = core ? 0 : littleEndian32(data + 46);
    if (width <= 0 || height <= 0)
        return verdict;
    verdict.size = clampedSize(width, height);

    const qint64 infoEnd = 14 + infoSize;
    const qint64 offset = littleEndian32(data + 10);
    const bool rgb = compression == 0 || compression == 3 || compression == 6;
    if (rgb && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
        // Rows are stored whole, each padded to four bytes; the last may
        // lack its padding without losing a pixel. The pixels begin at the
        // header's offset, or after the palette where the offset points
        // before it: the information header's end is a start no later than
        // either.
        const qint64 start = std::max(offset, infoEnd);
        const qint64 rowBytes = ceilDiv(width * bits, 32) * 4;
        const qint64 lastRow = ceilDiv(width * bits, 8);
        if (rowsExceed(height - 1, rowBytes, size - start - lastRow) || start + lastRow > size)
            verdict.damage = tr("truncated: its rows need more than the %1 bytes it holds").arg(size);
        return verdict;
    }

    const bool runLength = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
    if (!runLength || core)
        return verdict;
    // Run-length data has no fixed size; it is walked instead, from where
    // the decoder starts: after the palette, or at the offset when that
    // points further. An offset before the palette's end is the decoder's to
    // judge, and is not walked.
    const qint64 colours = coloursUsed ? coloursUsed : (qint64(1) << bits);
    if (colours > 256)
        return verdict;
    const qint64 paletteEnd = infoEnd + colours * 4;
    if (offset < paletteEnd)
        return verdict;
    qint64 rows = 0;
    if (!runLengthRowsComplete(data, size, offset, compression == 2, width, height, &rows))
        verdict.damage = tr("truncated: its run-length data ends at row %1 of %2").arg(rows).arg(height);
    return verdict;
}

// Walks run-length data as the decoder reads it, without drawing: whether it
// reaches its end-of-bitmap code, or every row, before the file ends. A
// stream may legitimately end with its bitmap: the decoder stops there, and
// rows it never reached are left blank by design, not by loss.
bool ImageDataCheck::runLengthRowsComplete(const uchar *data, qint64 size, qint64 start, bool fourBit,
                                           qint64 width, qint64 height, qint64 *rowsReached)
{
    qint64 x = 0;
    qint64 y = 0;
    qint64 pos = start;
    while (pos + 2 <= size) {
        const int count = data[pos];
        const int code = data[pos + 1];
        pos += 2;
        if (count > 0) {
            x += count;
        } else if (code == 0) {
            x = 0;
            ++y;
        } else if (code == 1) {
            return true;
        } else if (code == 2) {
            if (pos + 2 > size)
                break;
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
        } else {
            // Literal pixels, padded to an even number of bytes.
            const qint64 bytes = fourBit ? ceilDiv(code, 2) : code;
            pos += bytes + (bytes & 1);
            if (pos > size)
                break;
            x += code;
        }
        if (y >= height)
            return true;
    }
    *rowsReached = y;
    // The last row drawn to its end needs no code after it.
    return y >= height || (y == height - 1 && x >= width);
}

ImageDataCheck::Verdict ImageDataCheck::checkPnm(const uchar *data, qint64 size)
{
    Verdict verdict;
    const int kind = data[1] - '0';
    const bool bitmap = kind == 1 || kind == 4;
    qint64 values[3] = { 0, 0, 1 };
    const int count = bitmap ? 2 : 3;
    qint64 pos = 2;
    for (int i = 0; i < count; ++i) {
        // Whitespace and comments, which run to the end of their line.
        while (pos < size && (isPnmSpace(data[pos]) || data[pos] == '#')) {
            if (data[pos] == '#') {
                while (pos < size && data[pos] != '\n' && data[pos] != '\r')
                    ++pos;
            } else {
                ++pos;
            }
        }
        if (pos >= size) {
            verdict.damage = tr("truncated inside its header");
            return verdict;
        }
        if (!isDigit(data[pos]))
            return verdict;
        qint64 value = 0;
        while (pos < size && isDigit(data[pos])) {
            // Kept below 2^40, far beyond any side that fits, without
            // overflowing.
            value = std::min(value * 10 + (data[pos] - '0'), qint64(1) << 40);
            ++pos;
        }
        values[i] = value;
    }
    const qint64 width = values[0];
    const qint64 height = values[1];
    const qint64 maxValue = values[2];
    if (width <= 0 || height <= 0)
        return verdict;
    verdict.size = clampedSize(width, height);
    if (maxValue <= 0 || maxValue > 65535)
        return verdict;

    if (kind >= 4) {
        // One whitespace byte ends the header; the rows follow, packed eight
        // pixels a byte (P4) or one sample in one or two bytes (P5, P6).
        const qint64 start = pos + 1;
        const qint64 sampleBytes = maxValue > 255 ? 2 : 1;
        const qint64 rowBytes = kind == 4 ? ceilDiv(width, 8) : width * (kind == 6 ? 3 : 1) * sampleBytes;
        if (rowsExceed(height, rowBytes, size - start))
            verdict.damage = tr("truncated: its rows need more than the %1 bytes it holds").arg(size);
        return verdict;
    }
    // In the plain forms every sample is at least one digit, and grey and
    // colour samples are separated by whitespace.
    const qint64 samplesPerRow = kind == 3 ? 3 * width : width;
    const qint64 bytesPerSample = kind == 1 ? 1 : 2;
    if (rowsExceed(height, samplesPerRow * bytesPerSample, size - pos + 1))
        verdict.damage = tr("truncated: its samples need more than the %1 bytes it holds").arg(size);
    return verdict;
}
