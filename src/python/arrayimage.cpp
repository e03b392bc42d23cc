/*
 * Converts between strided byte arrays and the QImages the engine works on. On the way in, rgb may
 * return an image that merely points at the array or at the caller's storage, so both must outlive
 * it, whereas mask and area fill new images. On the way out, toRgb and toDamaged unpack 32-bit
 * pixels into packed bytes. Sides are cast to int unchecked, so a View must be validated first. No
 * Python object is touched, so the work can run without the GIL.
 */
#include "python/arrayimage.h"

#include <limits>

#include "generator/canvasimage.h"

namespace {

const QRgb Damaged = 0xFFFFFFFFu;
const QRgb Known = 0x00000000u;

bool fitsInt(qint64 value)
{
    return value >= 0 && value <= std::numeric_limits<int>::max();
}

} // namespace

const uchar *ArrayImage::element(const View &view, qint64 y, qint64 x)
{
    // The data pointer is the first element, not the lowest address, so a negative stride steps
    // back correctly.
    return view.data + y * view.rowStride + x * view.columnStride;
}

QImage ArrayImage::rgb(const View &view, std::vector<uchar> *storage)
{
    const int width = int(view.width);
    const int height = int(view.height);
    const qint64 packedRow = 3 * view.width;
    // A side of one element may carry any stride: it is never stepped over.
    const bool packedPixels = (view.width <= 1 || view.columnStride == 3) && view.channelStride == 1;
    const qint64 rowStride = view.height <= 1 ? packedRow : view.rowStride;
    // A crop 4 pixels wide from a 100-pixel-wide array has packedRow 12 and rowStride 300, and is
    // read in place. Flipped rows (stride -300) or broadcast rows (stride 0) fall below packedRow
    // and are copied.
    if (packedPixels && rowStride >= packedRow && fitsInt(rowStride))
        return QImage(view.data, width, height, int(rowStride), QImage::Format_RGB888);

    storage->resize(size_t(packedRow * view.height));
    for (qint64 y = 0; y < view.height; ++y) {
        uchar *out = storage->data() + y * packedRow;
        for (qint64 x = 0; x < view.width; ++x) {
            const uchar *pixel = element(view, y, x);
            for (int c = 0; c < 3; ++c)
                *out++ = pixel[c * view.channelStride];
        }
    }
    return QImage(storage->data(), width, height, int(packedRow), QImage::Format_RGB888);
}

QImage ArrayImage::mask(const View &view, bool nonZeroKnown)
{
    // A canvas image, as the generator's own masks are: faulted in by huge
    // pages, where a first write to a plain allocation of this size costs
    // more than the conversion itself.
    QImage image = CanvasImage::create(int(view.width), int(view.height));
    if (image.isNull())
        return image;
    // Any byte other than 0 counts, as NumPy's truth of a uint8 does.
    const QRgb zero = nonZeroKnown ? Damaged : Known;
    const QRgb nonZero = nonZeroKnown ? Known : Damaged;
    for (qint64 y = 0; y < view.height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        const uchar *in = view.data + y * view.rowStride;
        if (view.columnStride == 1) {
            for (qint64 x = 0; x < view.width; ++x)
                line[x] = in[x] ? nonZero : zero;
        } else {
            for (qint64 x = 0; x < view.width; ++x)
                line[x] = in[x * view.columnStride] ? nonZero : zero;
        }
    }
    return image;
}

QImage ArrayImage::area(const View &view)
{
    QImage image(int(view.width), int(view.height), QImage::Format_Mono);
    if (image.isNull())
        return image;
    // A new QImage holds uninitialised memory, and the loop below only sets bits.
    image.fill(0);
    for (qint64 y = 0; y < view.height; ++y) {
        uchar *line = image.scanLine(int(y));
        // Format_Mono keeps the leftmost pixel in the highest bit: x = 10 goes to byte 1, bit 0x80
        // >> 2 = 0x20.
        for (qint64 x = 0; x < view.width; ++x) {
            if (*element(view, y, x))
                line[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    return image;
}

void ArrayImage::toRgb(const QImage &image, uchar *rgb)
{
    const qint64 packedRow = 3 * qint64(image.width());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *out = rgb + y * packedRow;
        for (int x = 0, width = image.width(); x < width; ++x) {
            *out++ = uchar(qRed(line[x]));
            *out++ = uchar(qGreen(line[x]));
            *out++ = uchar(qBlue(line[x]));
        }
    }
}

void ArrayImage::toDamaged(const QImage &mask, uchar *damaged)
{
    // Only alpha decides, so the colour of a mask pixel has no effect here.
    for (int y = 0; y < mask.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        uchar *out = damaged + qint64(y) * mask.width();
        for (int x = 0, width = mask.width(); x < width; ++x)
            out[x] = qAlpha(line[x]) == 255;
    }
}
