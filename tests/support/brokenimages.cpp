/*
 * Builds small image files in memory, sound or damaged, by writing PNG and BMP structures byte by
 * byte and by patching or cutting JPEG data found by walking its segments. New PNG chunks all go
 * through one function that computes the CRC, so altered chunk data still carries a matching
 * checksum. Functions that search a given file for a chunk or segment return an empty array when
 * it is missing.
 */
#include "support/brokenimages.h"

#include <QBuffer>
#include <QImageWriter>

#include <cstring>

namespace {

void putBigEndian32(QByteArray *bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = char(value >> (24 - 8 * i));
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    putBigEndian32(&bytes, 0, value);
    return bytes;
}

QByteArray littleEndian(quint32 value, int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += char(value >> (8 * i));
    return bytes;
}

// b sums the running values of a, so among n bytes the one at index i counts n - i times in b but
// once in a. The profile builder relies on this to move the two sums separately.
quint32 adler32Of(const QByteArray &bytes)
{
    quint32 a = 1;
    quint32 b = 0;
    for (const char byte : bytes) {
        a = (a + uchar(byte)) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// zlib data of bytes: qCompress without its four-byte length.
QByteArray zlibData(const QByteArray &bytes)
{
    return qCompress(bytes, 9).mid(4);
}

// Where the segment with `marker` starts (its 0xFF) in a JPEG as Qt writes
// it, walking the segments up to the first scan; -1 if it has none.
int jpegSegment(const QByteArray &jpeg, int marker)
{
    int pos = 2;
    while (pos + 4 <= jpeg.size() && uchar(jpeg.at(pos)) == 0xFF) {
        const int found = uchar(jpeg.at(pos + 1));
        if (found == marker)
            return pos;
        if (found == 0xDA)
            return -1;
        // The length field counts its own two bytes but not the marker's two, so a length of 00 10
        // moves 18 bytes on.
        pos += 2 + (uchar(jpeg.at(pos + 2)) << 8 | uchar(jpeg.at(pos + 3)));
    }
    return -1;
}

// Where the first scan's coded data begins and ends (at the next marker).
QPair<int, int> firstScanData(const QByteArray &jpeg)
{
    const int scan = jpegSegment(jpeg, 0xDA);
    if (scan < 0)
        return { -1, -1 };
    const int start = scan + 2 + (uchar(jpeg.at(scan + 2)) << 8 | uchar(jpeg.at(scan + 3)));
    int end = start;
    // FF 00 is a stuffed data byte and FF D0 to FF D7 are restart markers inside the scan, so
    // neither ends it. Without a later marker the end stays at the last byte.
    while (end + 1 < jpeg.size()
           && !(uchar(jpeg.at(end)) == 0xFF && uchar(jpeg.at(end + 1)) != 0
                && (uchar(jpeg.at(end + 1)) < 0xD0 || uchar(jpeg.at(end + 1)) > 0xD7)))
        ++end;
    return { start, end };
}

} // namespace

QImage noiseImage(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The state wraps at 32 bits. Its low eight bits are dropped because in such a
            // generator they repeat after few steps.
            state = state * 1664525u + 1013904223u;
            line[x] = 0xFF000000u | (state >> 8);
        }
    }
    return image;
}

QByteArray encodedImage(const QImage &image, const char *format, bool progressive, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(quality);
    return writer.write(image) ? bytes : QByteArray();
}

// Works bit by bit on the reflected polynomial: zero minus the low bit is a mask of all ones or
// all zeros, so the XOR takes effect only when a one is shifted out.
quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type) + data;
    return bigEndian32(quint32(data.size())) + body + bigEndian32(crc32Of(body));
}

QByteArray interlacedPng(int width, int height)
{
    static const int x0[7] = { 0, 4, 0, 2, 0, 1, 0 };
    static const int y0[7] = { 0, 0, 4, 0, 2, 0, 1 };
    static const int dx[7] = { 8, 8, 4, 4, 2, 2, 1 };
    static const int dy[7] = { 8, 8, 8, 4, 4, 2, 2 };
    QByteArray rows;
    for (int pass = 0; pass < 7; ++pass) {
        for (int y = y0[pass]; y < height; y += dy[pass]) {
            // A pass without columns must add no rows, not even filter bytes: at width 4 the
            // second pass, starting at column 4, is left out.
            if (x0[pass] >= width)
                break;
            rows += '\0';
            for (int x = x0[pass]; x < width; x += dx[pass])
                rows += char(x * 9), rows += char(y * 5), rows += char(x * y);
        }
    }
    QByteArray header = bigEndian32(quint32(width)) + bigEndian32(quint32(height));
    header += QByteArray("\x08\x02\x00\x00\x01", 5); // 8-bit RGB, Adam7
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlibData(rows))
        + pngChunk("IEND", QByteArray());
}

QByteArray pngWithCorruptPixels(const QByteArray &png)
{
    // Steps back from the chunk type to the length field; a missing IDAT gives -1 - 4 = -5 and so
    // the empty result.
    const int chunk = png.indexOf("IDAT") - 4;
    if (chunk < 0)
        return QByteArray();
    const int length = int(uchar(png.at(chunk)) << 24 | uchar(png.at(chunk + 1)) << 16
                           | uchar(png.at(chunk + 2)) << 8 | uchar(png.at(chunk + 3)));
    QByteArray data = png.mid(chunk + 8, length);
    // XOR with a nonzero value changes every byte it touches: with length 100, bytes 50 to 81.
    for (int i = length / 2; i < length / 2 + 32 && i < length; ++i)
        data[i] = char(data.at(i) ^ 0x5A);
    return png.left(chunk) + pngChunk("IDAT", data) + png.mid(chunk + 12 + length);
}

// libpng knows the broken profile by its length, rendering intent, empty
// MD5 field, Adler-32 and CRC-32 alone. A valid ICC header of that length
// is made to have both checksums: free bytes, all 128 to start with, are
// raised to reach the Adler sums, then groups of four changed by +1 -1 -1 +1,
// which leave both Adler sums as they are, are chosen by elimination over
// GF(2) to give the CRC.
QByteArray withKnownIncorrectSrgbProfile(const QByteArray &png)
{
    const int length = 3144;
    const quint32 wantedAdler = 0xf784f3fbu;
    const quint32 wantedCrc = 0x182ea552u;
    const quint32 modulus = 65521;
    QByteArray profile(length, '\0');
    putBigEndian32(&profile, 0, length);
    putBigEndian32(&profile, 8, 0x02100000);
    std::memcpy(profile.data() + 12, "mntrRGB XYZ ", 12);
    std::memcpy(profile.data() + 36, "acsp", 4);
    putBigEndian32(&profile, 68, 0xF6D6); // the D50 illuminant
    putBigEndian32(&profile, 72, 0x10000);
    putBigEndian32(&profile, 76, 0xD32D);
    // Both adjusting areas have room for the largest gap, 65520: 520 single bytes or 520 pairs at
    // up to 127 each reach 66040. Starting at 128 lets a byte move by 127 either way without
    // wrapping.
    const int sumsAt = 200, sumsBytes = 520, weightsAt = 800, weightsBytes = 1040;
    const int groupsAt = 2000, groups = 64;
    for (int i = sumsAt; i < sumsAt + sumsBytes; ++i)
        profile[i] = char(128);
    for (int i = weightsAt; i < weightsAt + weightsBytes; ++i)
        profile[i] = char(128);
    for (int i = groupsAt; i < groupsAt + 4 * groups; ++i)
        profile[i] = char(128);

    // The plain sum first, by raising single bytes (which moves the
    // weighted sum too); then the weighted sum by pairs raised and lowered
    // alike, each pair adding its amount to it and nothing to the plain sum.
    quint32 missing = ((wantedAdler & 0xFFFF) + modulus - (adler32Of(profile) & 0xFFFF)) % modulus;
    for (int i = sumsAt; missing > 0; ++i) {
        const quint32 step = qMin(missing, 127u);
        profile[i] = char(128 + step);
        missing -= step;
    }
    missing = ((wantedAdler >> 16) + modulus - (adler32Of(profile) >> 16)) % modulus;
    // The left byte of a pair weighs one more than the right, so +step and -step add exactly step
    // to the weighted sum.
    for (int i = weightsAt; missing > 0; i += 2) {
        const quint32 step = qMin(missing, 127u);
        profile[i] = char(128 + step);
        profile[i + 1] = char(128 - step);
        missing -= step;
    }

    const quint32 crc = crc32Of(profile);
    // For data of fixed length, the change an XOR makes to the CRC does not depend on the other
    // bytes, so each group's effect is measured alone and the effects of several groups combine by
    // XOR.
    quint32 effects[groups];
    for (int g = 0; g < groups; ++g) {
        QByteArray changed = profile;
        const int at = groupsAt + 4 * g;
        changed[at] = char(129), changed[at + 1] = char(127), changed[at + 2] = char(127), changed[at + 3] = char(129);
        effects[g] = crc32Of(changed) ^ crc;
    }
    // basis[bit] holds an effect whose highest set bit is bit, and basisGroups[bit] the groups,
    // one per bit of the mask, that produce it. An effect reduced to zero adds nothing new and is
    // dropped.
    quint32 basis[32] = {};
    quint64 basisGroups[32] = {};
    for (int g = 0; g < groups; ++g) {
        quint32 effect = effects[g];
        quint64 chosen = quint64(1) << g;
        for (int bit = 31; bit >= 0 && effect; --bit) {
            if (!(effect >> bit & 1))
                continue;
            if (!basis[bit]) {
                basis[bit] = effect;
                basisGroups[bit] = chosen;
                break;
            }
            effect ^= basis[bit];
            chosen ^= basisGroups[bit];
        }
    }
    quint32 needed = crc ^ wantedCrc;
    quint64 chosen = 0;
    // Each XOR clears the current bit and touches only lower ones, so one pass from the top
    // suffices. A set bit without a basis entry cannot be reached by any choice of groups.
    for (int bit = 31; bit >= 0; --bit) {
        if (needed >> bit & 1) {
            if (!basis[bit])
                return QByteArray();
            needed ^= basis[bit];
            chosen ^= basisGroups[bit];
        }
    }
    for (int g = 0; g < groups; ++g) {
        if (chosen >> g & 1) {
            const int at = groupsAt + 4 * g;
            profile[at] = char(129), profile[at + 1] = char(127), profile[at + 2] = char(127), profile[at + 3] = char(129);
        }
    }
    if (adler32Of(profile) != wantedAdler || crc32Of(profile) != wantedCrc)
        return QByteArray();

    // The signature takes 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25.
    const int afterHeader = 8 + 25;
    return png.left(afterHeader) + pngChunk("iCCP", QByteArray("sRGB\0\0", 6) + zlibData(profile))
        + png.mid(afterHeader);
}

QByteArray jpegDeclaring(const QByteArray &jpeg, int width, int height)
{
    QByteArray result = jpeg;
    int frame = jpegSegment(jpeg, 0xC0);
    if (frame < 0)
        frame = jpegSegment(jpeg, 0xC2);
    if (frame < 0)
        return QByteArray();
    // After marker, length and precision, five bytes in all, come height and then width: height
    // 480 is stored as 01 E0. Only 16 bits of each are kept, and the scan data stays as it was.
    result[frame + 5] = char(height >> 8);
    result[frame + 6] = char(height);
    result[frame + 7] = char(width >> 8);
    result[frame + 8] = char(width);
    return result;
}

QByteArray jpegCutInsideScan(const QByteArray &jpeg)
{
    const QPair<int, int> data = firstScanData(jpeg);
    return data.first < 0 ? QByteArray() : jpeg.left((data.first + data.second) / 2);
}

QByteArray jpegWithScanCutShort(const QByteArray &jpeg)
{
    const QByteArray cut = jpegCutInsideScan(jpeg);
    return cut.isEmpty() ? cut : cut + QByteArray("\xFF\xD9", 2);
}

QByteArray bmpFile(qint32 width, qint32 height, int bits, int compression, const QByteArray &pixels)
{
    QByteArray palette;
    // Entries are blue, green, red and a zero byte; 8 bits give 256 of them, 1024 bytes, so the
    // pixels start at 1078.
    if (bits <= 8) {
        for (int i = 0; i < (1 << bits); ++i)
            palette += char(i), palette += char(i), palette += char(i), palette += '\0';
    }
    const quint32 offset = 14 + 40 + quint32(palette.size());
    QByteArray file("BM");
    // The size fields follow the pixels actually passed in, whatever width and height would
    // require.
    file += littleEndian(offset + quint32(pixels.size()), 4) + littleEndian(0, 4) + littleEndian(offset, 4);
    file += littleEndian(40, 4) + littleEndian(quint32(width), 4) + littleEndian(quint32(height), 4);
    file += littleEndian(1, 2) + littleEndian(quint32(bits), 2) + littleEndian(quint32(compression), 4);
    file += littleEndian(quint32(pixels.size()), 4) + littleEndian(2835, 4) + littleEndian(2835, 4);
    file += littleEndian(0, 4) + littleEndian(0, 4);
    return file + palette + pixels;
}

QByteArray runLengthBmp(int width, int height, int rows, bool ended)
{
    QByteArray data;
    for (int row = 0; row < rows; ++row) {
        // A count byte and a colour index make one run. The count has one byte and 0 would start
        // an escape code, so width must be 1 to 255; row 7 gets index 259 % 256 = 3.
        data += char(width);
        data += char(row * 37 % 256);
        data += QByteArray(2, '\0'); // end of line
    }
    if (ended)
        data += QByteArray("\x00\x01", 2);
    return bmpFile(width, height, 8, 1, data);
}
