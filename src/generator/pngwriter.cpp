#include "generator/pngwriter.h"

#include <QIODevice>
#include <QtEndian>

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "generator/workprogress.h"

namespace {

// The share of the progress bar the filtering fills; deflating, which cannot
// report from inside, fills the rest when it returns.
const double FilterShare = 0.3;
const int UpFilter = 2;

bool writeChunk(QIODevice *device, const char type[4], const uchar *data, size_t size)
{
    uchar header[8];
    qToBigEndian<quint32>(quint32(size), header);
    std::memcpy(header + 4, type, 4);
    quint32 crc = libdeflate_crc32(0, header + 4, 4);
    // With a null buffer libdeflate_crc32 starts over instead.
    if (size > 0)
        crc = libdeflate_crc32(crc, data, size);
    uchar trailer[4];
    qToBigEndian<quint32>(crc, trailer);
    return device->write(reinterpret_cast<const char *>(header), 8) == 8
           && (size == 0 || device->write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size))
           && device->write(reinterpret_cast<const char *>(trailer), 4) == 4;
}

bool allOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QRgb all = 0xFF000000;
        for (int x = 0, width = image.width(); x < width; ++x)
            all &= row[x];
        if (qAlpha(all) != 255)
            return false;
    }
    return true;
}

// Filters rows first..end-1 straight from the image into out: each row the
// filter type byte, then R, G, B (and A) of every pixel minus the same
// sample of the pixel above (0 above the first row).
template<int Channels>
void filterRows(const QImage &image, int first, int end, uchar *out)
{
    const int width = image.width();
    for (int y = first; y < end; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const auto *above = y > 0 ? reinterpret_cast<const QRgb *>(image.constScanLine(y - 1)) : nullptr;
        *out++ = UpFilter;
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            const QRgb q = above ? above[x] : 0;
            out[0] = uchar(qRed(p) - qRed(q));
            out[1] = uchar(qGreen(p) - qGreen(q));
            out[2] = uchar(qBlue(p) - qBlue(q));
            if (Channels == 4)
                out[3] = uchar(qAlpha(p) - qAlpha(q));
            out += Channels;
        }
    }
}

void filterBand(const QImage &image, int channels, int first, int end, uchar *out)
{
    if (channels == 4)
        filterRows<4>(image, first, end, out);
    else
        filterRows<3>(image, first, end, out);
}

} // namespace

bool PngWriter::write(const QImage &source, QIODevice *device, WorkProgress *progress)
{
    if (source.isNull() || !device)
        return false;
    const QImage image = source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32
        ? source
        : source.convertToFormat(QImage::Format_ARGB32);
    const int channels = image.hasAlphaChannel() && !allOpaque(image) ? 4 : 3;
    const int width = image.width();
    const int height = image.height();
    const size_t rowBytes = 1 + size_t(width) * channels;

    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)> compressor(
        libdeflate_alloc_compressor(1), libdeflate_free_compressor);
    if (!compressor)
        return false;
    // Left uninitialised: every byte is written before it is read.
    const size_t filteredSize = rowBytes * size_t(height);
    const size_t deflatedLimit = libdeflate_zlib_compress_bound(compressor.get(), filteredSize);
    std::unique_ptr<uchar[]> filtered(new (std::nothrow) uchar[filteredSize]);
    std::unique_ptr<uchar[]> deflated(new (std::nothrow) uchar[deflatedLimit]);
    if (!filtered || !deflated)
        return false;

    // Each thread filters its own band of rows, reading the row above from
    // the image; bands are small enough for progress to move smoothly.
    if (progress)
        progress->setSpan(0, FilterShare);
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    const int bandRows = std::max(1, int((4 << 20) / qint64(rowBytes)));
    for (int row = 0; row < height;) {
        if (progress && progress->isCancelled())
            return false;
        const int end = int(std::min<qint64>(height, row + qint64(bandRows) * threads));
        std::vector<std::thread> workers;
        int next = row;
        const int share = (end - row + threads - 1) / threads;
        for (int t = 1; t < threads && next + share < end; ++t) {
            next += share;
            const int from = next;
            const int to = std::min(end, from + share);
            try {
                workers.emplace_back(filterBand, std::cref(image), channels, from, to,
                                     filtered.get() + rowBytes * size_t(from));
            } catch (const std::system_error &) {
                // A thread the system refuses: this thread does its rows.
                filterBand(image, channels, from, to, filtered.get() + rowBytes * size_t(from));
            }
        }
        filterBand(image, channels, row, std::min(end, row + share), filtered.get() + rowBytes * size_t(row));
        for (std::thread &worker : workers)
            worker.join();
        row = end;
        if (progress)
            progress->report(row, height);
    }
    if (progress && progress->isCancelled())
        return false;

    const size_t size = libdeflate_zlib_compress(compressor.get(), filtered.get(), filteredSize,
                                                 deflated.get(), deflatedLimit);
    if (size == 0 || (progress && progress->isCancelled()))
        return false;
    filtered.reset();

    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uchar header[13];
    qToBigEndian<quint32>(quint32(width), header);
    qToBigEndian<quint32>(quint32(height), header + 4);
    header[8] = 8;                       // bits per sample
    header[9] = channels == 4 ? 6 : 2;   // RGBA or RGB
    header[10] = 0;                      // deflate
    header[11] = 0;                      // a filter type per row
    header[12] = 0;                      // not interlaced
    if (device->write(reinterpret_cast<const char *>(signature), 8) != 8 || !writeChunk(device, "IHDR", header, 13))
        return false;
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        uchar physical[9];
        qToBigEndian<quint32>(quint32(image.dotsPerMeterX()), physical);
        qToBigEndian<quint32>(quint32(image.dotsPerMeterY()), physical + 4);
        physical[8] = 1; // per metre
        if (!writeChunk(device, "pHYs", physical, 9))
            return false;
    }
    // Chunks of at most 1 GiB keep every length far within PNG's 2^31 - 1.
    const size_t chunkLimit = size_t(1) << 30;
    for (size_t done = 0; done < size; done += chunkLimit) {
        if (!writeChunk(device, "IDAT", deflated.get() + done, std::min(chunkLimit, size - done)))
            return false;
    }
    if (!writeChunk(device, "IEND", nullptr, 0))
        return false;
    if (progress) {
        progress->setSpan(FilterShare, 1);
        progress->report(1, 1);
    }
    return true;
}
