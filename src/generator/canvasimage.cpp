#include "generator/canvasimage.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "generator/memorybudget.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <sys/resource.h>
#endif

namespace {

#ifdef Q_OS_LINUX
const size_t HugePage = size_t(2) << 20;
// Below this an image is a few pages and QImage's own allocation does.
const qsizetype SmallestMapped = qsizetype(4) << 20;

// The most that freed images may hold while they wait to be used again: the
// images of a few 4K canvases.
const size_t MostSpareBytes = size_t(512) << 20;
const size_t MostSpares = 4;

struct Mapping
{
    void *base;
    size_t length;
};

// How many bytes freed images may keep now. None where the address space is
// limited (ulimit -v): there, memory kept for images would be refused to
// every other allocation, which cannot take it back. Otherwise a small share
// of the memory the tool may plan with.
size_t mostSpareBytes()
{
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY)
        return 0;
    const qint64 budget = MemoryBudget::bytes();
    return budget > 0 ? std::min(MostSpareBytes, size_t(budget / 16)) : MostSpareBytes;
}

// Mappings of freed images, kept to be handed to the next image of the same
// size: a step builds its result beside the old image and drops the old one,
// so the next click of the same step finds memory that is already faulted
// in, as a plain memory pass over warm buffers does. Images are freed on
// whichever thread drops the last copy, so the list is shared under a lock.
class SpareMappings
{
public:
    // A spare of exactly length bytes, removed from the list; {nullptr, 0}
    // when there is none, and then every spare is unmapped, so that a new
    // mapping of another size has their address space and memory.
    Mapping take(size_t length)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (size_t i = 0; i < spares.size(); ++i) {
                if (spares[i].length == length) {
                    const Mapping found = spares[i];
                    spares.erase(spares.begin() + std::ptrdiff_t(i));
                    bytes -= length;
                    return found;
                }
            }
        }
        release();
        return Mapping{ nullptr, 0 };
    }

    // Unmaps every spare.
    void release()
    {
        std::vector<Mapping> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex);
            dropped.swap(spares);
            bytes = 0;
        }
        for (const Mapping &mapping : dropped)
            munmap(mapping.base, mapping.length);
    }

    // Keeps a freed image's mapping while the spares stay within their
    // limits, otherwise unmaps it.
    void give(const Mapping &mapping)
    {
        const size_t most = mostSpareBytes();
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (spares.size() < MostSpares && bytes + mapping.length <= most) {
                try {
                    spares.push_back(mapping);
                    bytes += mapping.length;
                    return;
                } catch (const std::bad_alloc &) {
                }
            }
        }
        munmap(mapping.base, mapping.length);
    }

    size_t spareBytes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bytes;
    }

private:
    std::mutex mutex;
    std::vector<Mapping> spares;
    size_t bytes = 0;
};

// Never destroyed: an image may be freed after static destructors have run.
SpareMappings &spareMappings()
{
    static SpareMappings *spares = new SpareMappings;
    return *spares;
}

void giveBack(void *info)
{
    Mapping *mapping = static_cast<Mapping *>(info);
    spareMappings().give(*mapping);
    delete mapping;
}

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
    // Whole huge pages from an aligned start: a tail shorter than a huge page
    // would otherwise be faulted in one small page at a time, which in a
    // virtual machine costs more than all the huge pages before it.
    const size_t bytes = (size_t(bytesPerLine) * size_t(height) + HugePage - 1) & ~(HugePage - 1);
    const size_t length = bytes + HugePage;
    void *base = spareMappings().take(length).base;
    const bool fresh = !base;
    if (fresh) {
        base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return QImage();
    }
    Mapping *mapping = new (std::nothrow) Mapping{ base, length };
    if (!mapping) {
        munmap(base, length);
        return QImage();
    }
    const quintptr start = (quintptr(base) + HugePage - 1) & ~quintptr(HugePage - 1);
    uchar *data = reinterpret_cast<uchar *>(start);
    // Only advice: without transparent huge pages the image is as good.
    if (fresh)
        madvise(data, bytes, MADV_HUGEPAGE);
    QImage image(data, width, height, bytesPerLine, QImage::Format_ARGB32, giveBack, mapping);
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

size_t CanvasImage::spareBytes()
{
#ifdef Q_OS_LINUX
    return spareMappings().spareBytes();
#else
    return 0;
#endif
}

void CanvasImage::releaseSpares()
{
#ifdef Q_OS_LINUX
    spareMappings().release();
#endif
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
