#ifndef ARRAYIMAGE_H
#define ARRAYIMAGE_H

#include <QImage>
#include <QtGlobal>

#include <vector>

// The images of the Python module's NumPy arrays and back. An array is read
// where it lies, through its strides (in bytes, any sign), and never
// written; a result is written into memory the caller gives, packed in C
// order. The engine works on 32-bit pixels, so an RGB image is always
// converted once on its way in and once on its way out, and a mask once on
// its way in; nothing else is copied where the array's layout allows it.
class ArrayImage
{
public:
    // An array's memory: its first element, its shape and its strides in
    // bytes, for rows, columns and (for colour) channels.
    struct View
    {
        const uchar *data = nullptr;
        qint64 height = 0;
        qint64 width = 0;
        qint64 rowStride = 0;
        qint64 columnStride = 0;
        qint64 channelStride = 1;
    };

    // An H x W x 3 array of bytes (red, green, blue) as a QImage. Rows of
    // packed pixels, as in any C-ordered array or a crop of one, are read in
    // place (Format_RGB888 over the array's memory, which must outlive the
    // image); any other layout is packed into `storage` first. The sides
    // must fit in int.
    static QImage rgb(const View &view, std::vector<uchar> *storage);

    // An H x W array of bytes (bool or uint8) as a mask image: a non-zero
    // byte damaged, or known where `nonZeroKnown`. An ARGB32 image, opaque
    // white where damaged and transparent black where known, which both
    // ImageGenerator::loadMask (light and opaque: damaged) and ImageQuality
    // (alpha 255: damaged) read as meant, without converting it again. Null
    // where memory runs out.
    static QImage mask(const View &view, bool nonZeroKnown);

    // A one-bit image of the array's size whose index is 1 where the byte is
    // non-zero: the area that ImageGenerator::createInputImage admits
    // points in.
    static QImage area(const View &view);

    // Writes the red, green and blue of every pixel of an ARGB32 (or RGB32)
    // image into `rgb`, height x width x 3 bytes in C order.
    static void toRgb(const QImage &image, uchar *rgb);

    // Writes whether each pixel of a mask (alpha 255: damaged) is damaged
    // into `damaged`, height x width bytes of 0 or 1 in C order.
    static void toDamaged(const QImage &mask, uchar *damaged);

private:
    static const uchar *element(const View &view, qint64 y, qint64 x);
};

#endif // ARRAYIMAGE_H
