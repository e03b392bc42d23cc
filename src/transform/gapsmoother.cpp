#include "transform/gapsmoother.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// A pixel waiting for the next sweep carries this alpha in the image, so
// that it is queued once however many of its neighbours change; every pixel
// is opaque again when relaxing ends.
const int QueuedAlpha = 254;

class Relaxation
{
public:
    Relaxation(QImage *image, const QImage &mask)
        : width(image->width())
        , height(image->height())
        , pixels(reinterpret_cast<QRgb *>(image->bits()))
        , pixelStride(image->bytesPerLine() / 4)
        , missing(reinterpret_cast<const QRgb *>(mask.constBits()))
        , maskStride(mask.bytesPerLine() / 4)
    {
    }

    bool isMissing(int x, int y) const { return qAlpha(missing[qsizetype(y) * maskStride + x]) == 255; }
    QRgb &pixel(int x, int y) { return pixels[qsizetype(y) * pixelStride + x]; }

    // Queues (x, y) for the next sweep if it is a missing pixel not queued yet.
    void queue(int x, int y, std::vector<quint32> &list)
    {
        if (x < 0 || y < 0 || x >= width || y >= height || !isMissing(x, y))
            return;
        QRgb &p = pixel(x, y);
        if (qAlpha(p) == QueuedAlpha)
            return;
        p = (p & 0x00FFFFFFu) | (quint32(QueuedAlpha) << 24);
        list.push_back(quint32(qsizetype(y) * width + x));
    }

    // The first sweep visits the missing pixels next to a known one. Returns
    // how many pixels are missing.
    qint64 queueBorder(std::vector<quint32> &list)
    {
        qint64 missingPixels = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!isMissing(x, y))
                    continue;
                ++missingPixels;
                const bool border = (x > 0 && !isMissing(x - 1, y)) || (x + 1 < width && !isMissing(x + 1, y))
                    || (y > 0 && !isMissing(x, y - 1)) || (y + 1 < height && !isMissing(x, y + 1));
                if (border)
                    queue(x, y, list);
            }
        }
        return missingPixels;
    }

    // Gives each listed pixel from `first` on, before `end`, the rounded
    // mean of its neighbours, in list order, and queues the neighbours of
    // every pixel that changed.
    void sweep(const std::vector<quint32> &list, size_t first, size_t end, std::vector<quint32> &next)
    {
        for (size_t at = first; at < end; ++at) {
            const quint32 index = list[at];
            const int x = int(index % quint32(width));
            const int y = int(index / quint32(width));
            int red = 0, green = 0, blue = 0, count = 0;
            auto add = [&](int nx, int ny) {
                if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                    return;
                const QRgb p = pixel(nx, ny);
                red += qRed(p);
                green += qGreen(p);
                blue += qBlue(p);
                ++count;
            };
            add(x - 1, y);
            add(x + 1, y);
            add(x, y - 1);
            add(x, y + 1);
            QRgb &p = pixel(x, y);
            const QRgb before = p & 0x00FFFFFFu;
            const QRgb mean = count == 0 ? before
                : qRgb((red + count / 2) / count, (green + count / 2) / count, (blue + count / 2) / count)
                    & 0x00FFFFFFu;
            p = mean | 0xFF000000u;
            if (mean == before)
                continue;
            queue(x - 1, y, next);
            queue(x + 1, y, next);
            queue(x, y - 1, next);
            queue(x, y + 1, next);
            queue(x, y, next);
        }
    }

    void makeOpaque(const std::vector<quint32> &list)
    {
        for (const quint32 index : list)
            pixel(int(index % quint32(width)), int(index / quint32(width))) |= 0xFF000000u;
    }

private:
    int width;
    int height;
    QRgb *pixels;
    qsizetype pixelStride;
    const QRgb *missing;
    qsizetype maskStride;
};

} // namespace

void GapSmoother::relax(QImage *image, const QImage &mask, int sweeps,
                        const std::function<bool(qint64, qint64)> &progress)
{
    if (!image || image->isNull() || sweeps < 1 || mask.size() != image->size()
        || image->format() != QImage::Format_ARGB32 || mask.format() != QImage::Format_ARGB32)
        return;
    // Pixels are listed by their index in 32 bits.
    if (qint64(image->width()) * image->height() > qint64(std::numeric_limits<quint32>::max()))
        return;

    Relaxation relaxation(image, mask);
    std::vector<quint32> list, next;
    const qint64 pixels = qint64(image->width()) * image->height();
    const qint64 missing = relaxation.queueBorder(list);
    // Reported a slice of pixels at a time, so that a wide sweep moves the
    // bar and can be stopped within it. How many pixels the sweeps still
    // to come visit is not known; each is taken to visit every missing
    // pixel, as the sweeps over thin damage do, so that the bar slows
    // rather than stops before the end.
    const size_t slice = 1 << 16;
    qint64 done = pixels;
    const auto tell = [&](int sweep, size_t at) {
        const qint64 left = qint64(list.size() - at) + qint64(sweeps - sweep - 1) * missing;
        return !progress || progress(done, done + left);
    };
    if (!tell(0, 0))
        return;
    for (int i = 0; i < sweeps && !list.empty(); ++i) {
        next.clear();
        for (size_t first = 0; first < list.size(); first += slice) {
            const size_t end = std::min(list.size(), first + slice);
            relaxation.sweep(list, first, end, next);
            done += qint64(end - first);
            if (!tell(i, end))
                return;
        }
        list.swap(next);
    }
    relaxation.makeOpaque(list);
    if (progress)
        progress(done, done);
}
