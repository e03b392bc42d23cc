#include "generator/canvasimage.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

#ifdef Q_OS_LINUX
const size_t HugePage = size_t(2) << 20;
// Below this an image is a few pages and QImage's own allocation does.
const qsizetype SmallestMapped = qsizetype(4) << 20;

struct Mapping
{
    void *base;
    size_t length;
};

void unmap(void *info)
{
    Mapping *mapping = static_cast<Mapping *>(info);
    munmap(mapping->base, mapping->length);
    delete mapping;
}

// An image on a mapping of its own, starting on a huge-page boundary so that
// all of it can be held in huge pages; null where the system refuses.
QImage mappedImage(int width, int height)
{
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(height);
    const size_t length = bytes + HugePage;
    void *base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return QImage();
    Mapping *mapping = new (std::nothrow) Mapping{ base, length };
    if (!mapping) {
        munmap(base, length);
        return QImage();
    }
    const quintptr start = (quintptr(base) + HugePage - 1) & ~quintptr(HugePage - 1);
    uchar *data = reinterpret_cast<uchar *>(start);
    // Only advice: without transparent huge pages the image is as good.
    madvise(data, bytes, MADV_HUGEPAGE);
    QImage image(data, width, height, bytesPerLine, QImage::Format_ARGB32, unmap, mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}
#endif

// Fills rows first to end - 1 of an image's pixels.
void fillRows(uchar *bits, qsizetype bytesPerLine, int width, int first, int end, QRgb value)
{
    for (int y = first; y < end; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(bits + y * bytesPerLine);
        std::fill(line, line + width, value);
    }
}

} // namespace

QImage CanvasImage::create(int width, int height)
{
#ifdef Q_OS_LINUX
    if (width > 0 && height > 0 && qint64(width) * height * 4 >= SmallestMapped) {
        const QImage image = mappedImage(width, height);
        if (!image.isNull())
            return image;
    }
#endif
    return QImage(width, height, QImage::Format_ARGB32);
}

QImage CanvasImage::filled(int width, int height, QRgb value)
{
    QImage image = create(width, height);
    if (image.isNull())
        return image;
    const int threads = int(std::min<qint64>(std::max(1u, std::thread::hardware_concurrency()),
                                             qint64(width) * height / (1 << 18) + 1));
    // The threads share the pixels, never the image object.
    uchar *bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) {
        const int first = int(qint64(height) * t / threads);
        const int end = int(qint64(height) * (t + 1) / threads);
        try {
            workers.emplace_back(fillRows, bits, bytesPerLine, width, first, end, value);
        } catch (const std::system_error &) {
            fillRows(bits, bytesPerLine, width, first, end, value);
        }
    }
    fillRows(bits, bytesPerLine, width, 0, int(qint64(height) / threads), value);
    for (std::thread &worker : workers)
        worker.join();
    return image;
}
