#ifndef HOLEMAP_H
#define HOLEMAP_H

#include <QImage>
#include <QtGlobal>

// The map of the pixels a reconstruction left without a value: a one-bit
// image (Format_Mono) of the result's size, 1 where a pixel is undefined,
// which ResultBuilder marks while it writes the result, so that the
// undefined pixels are counted from here and never read back from white.
class HoleMap
{
public:
    // The pixels marked in holes; the padding bits past the width of each
    // row do not count.
    static qint64 count(const QImage &holes);

    // The pixels marked in holes that the mask (ARGB32, of the same size)
    // marks damaged (alpha 255); 0 where either is null or their sizes
    // differ.
    static qint64 countDamaged(const QImage &mask, const QImage &holes);
};

#endif // HOLEMAP_H
