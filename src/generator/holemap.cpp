/*
 * Counts the set bits of a one-bit image, either all of them or those that coincide with a damaged
 * mask pixel.
 */
#include "generator/holemap.h"

qint64 HoleMap::count(const QImage &holes)
{
    qint64 count = 0;
    for (int y = 0; y < holes.height(); ++y) {
        const uchar *line = holes.constScanLine(y);
        // Width 10 gives one whole byte and a rest of 2: 0xff00 >> 2 ends in the byte 0xc0, which
        // keeps the two leftmost bits.
        const int whole = holes.width() >> 3;
        for (int i = 0; i < whole; ++i)
            count += qPopulationCount(quint8(line[i]));
        // The last byte's bits past the width are padding.
        if (const int rest = holes.width() & 7)
            count += qPopulationCount(quint8(line[whole] & (0xff00 >> rest)));
    }
    return count;
}

qint64 HoleMap::countDamaged(const QImage &mask, const QImage &holes)
{
    if (mask.isNull() || holes.isNull() || holes.size() != mask.size())
        return 0;
    qint64 count = 0;
    for (int y = 0; y < mask.height(); ++y) {
        const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        const uchar *line = holes.constScanLine(y);
        // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1.
        for (int x = 0, width = mask.width(); x < width; ++x)
            count += qAlpha(damage[x]) == 255 && (line[x >> 3] & (0x80 >> (x & 7)));
    }
    return count;
}
