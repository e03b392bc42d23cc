#include "generator/pointscatter.h"

#include <QColor>

#include <algorithm>
#include <memory>
#include <vector>

#include "generator/randomsequence.h"

namespace {

// Draws per point before placement falls back to the index of allowed pixels.
// With an area covering a fraction p of the canvas the fallback is needed with
// probability (1 - p)^32, so ordinary areas never pay for building the index.
const int RejectionAttempts = 32;

// Columns per block of the allowed-pixel index: the finest step the index
// resolves to; the rest is a short scan.
const int IndexBlockWidth = 64;

// Reads one row of a covered area; the one-bit formats are read straight from
// the scan line, which the index does for every pixel of the canvas.
class AreaRow
{
public:
    AreaRow(const QImage &image, int row)
        : area(image)
        , y(row)
        , line(row < image.height() ? image.constScanLine(row) : nullptr)
    {
    }

    bool allowed(int x) const
    {
        // Checked here so that positions outside the area are rejected
        // without QImage warning about each of them.
        if (!line || x >= area.width())
            return false;
        switch (area.format()) {
        case QImage::Format_Mono:
            return (line[x >> 3] >> (7 - (x & 7))) & 1;
        case QImage::Format_MonoLSB:
            return (line[x >> 3] >> (x & 7)) & 1;
        default:
            return area.pixelIndex(x, y) == 1;
        }
    }

private:
    const QImage &area;
    int y = 0;
    const uchar *line = nullptr;
};

bool isAllowed(const QImage &area, int x, int y)
{
    return AreaRow(area, y).allowed(x);
}

// The allowed pixels of canvas and area together, numbered row by row, with
// the k-th one found by two binary searches and a scan of at most one block.
// Memory is one 64-bit start per row and one 32-bit running count per block:
// about 9 MB for a 12000 x 12000 canvas.
class AllowedPixels
{
public:
    AllowedPixels(const QImage &image, int canvasWidth, int canvasHeight)
        : area(image)
        , width(std::min(canvasWidth, image.width()))
        , height(std::min(canvasHeight, image.height()))
    {
        if (width <= 0 || height <= 0) {
            width = height = 0;
            rowStart.assign(1, 0);
            return;
        }
        blocksPerRow = (width + IndexBlockWidth - 1) / IndexBlockWidth;
        rowStart.reserve(size_t(height) + 1);
        blockEnd.resize(size_t(height) * blocksPerRow);
        qint64 total = 0;
        for (int y = 0; y < height; ++y) {
            rowStart.push_back(total);
            const AreaRow areaRow(area, y);
            quint32 inRow = 0;
            for (int b = 0; b < blocksPerRow; ++b) {
                const int end = std::min(width, (b + 1) * IndexBlockWidth);
                for (int x = b * IndexBlockWidth; x < end; ++x)
                    inRow += areaRow.allowed(x);
                blockEnd[size_t(y) * blocksPerRow + b] = inRow;
            }
            total += inRow;
        }
        rowStart.push_back(total);
    }

    qint64 count() const { return rowStart.back(); }

    // k in [0, count()).
    void find(qint64 k, int *x, int *y) const
    {
        const auto row = std::upper_bound(rowStart.begin(), rowStart.end(), k) - 1;
        *y = int(row - rowStart.begin());
        const quint32 inRow = quint32(k - *row);
        const auto blocks = blockEnd.begin() + ptrdiff_t(*y) * blocksPerRow;
        const auto block = std::upper_bound(blocks, blocks + blocksPerRow, inRow);
        const int b = int(block - blocks);
        quint32 seen = b > 0 ? *(block - 1) : 0;
        const int end = std::min(width, (b + 1) * IndexBlockWidth);
        const AreaRow areaRow(area, *y);
        for (int column = b * IndexBlockWidth; column < end; ++column) {
            if (!areaRow.allowed(column))
                continue;
            if (seen == inRow) {
                *x = column;
                return;
            }
            ++seen;
        }
        *x = end - 1; // not reached: the block's count says the pixel is there
    }

private:
    const QImage &area;
    int width = 0;
    int height = 0;
    int blocksPerRow = 0;
    std::vector<qint64> rowStart;
    std::vector<quint32> blockEnd;
};

// The first channel of a colour. A wrapped hue takes one draw like any other
// range, so that the points after it are where they would be without it; an
// ordinary range is drawn exactly as before.
int firstChannel(const ColorRange &colors)
{
    if (!colors.hueWraps())
        return RandomSequence::inRange(colors.from1, colors.to1);
    const int span = ColorRange::HueCount - colors.from1 + colors.to1 + 1;
    return (colors.from1 + RandomSequence::next() % span) % ColorRange::HueCount;
}

} // namespace

// Positions are uniform over the allowed pixels. Each point first tries a few
// plain draws over the whole canvas and keeps the first allowed one; when all
// of them miss, the area is small beside the canvas, so an index of its
// allowed pixels is built once and this and every later point of the batch
// pick one of them directly. Both ways are exactly uniform over the allowed
// pixels, so their mixture is too, and the batch costs at most one pass over
// the canvas plus a bounded number of draws per point.
void PointScatter::scatter(QList<InputPoint> *points, int width, int height, int count,
                           const ColorRange &colors, const QImage *area, const QImage *photo)
{
    if (count <= 0 || width <= 0 || height <= 0)
        return;

    std::unique_ptr<AllowedPixels> allowed;
    for (int placed = 0; placed < count; ++placed) {
        InputPoint point;
        bool found = false;
        for (int attempt = 0; !allowed && !found && attempt < RejectionAttempts; ++attempt) {
            point.x = RandomSequence::next() % width;
            point.y = RandomSequence::next() % height;
            found = !area || isAllowed(*area, point.x, point.y);
        }
        if (!found) {
            if (!allowed)
                allowed.reset(new AllowedPixels(*area, width, height));
            if (allowed->count() == 0)
                return;
            allowed->find(RandomSequence::index(allowed->count()), &point.x, &point.y);
        }

        // Separate statements: the three channels are drawn in this order.
        // They are drawn even when a photo gives the colour, so that a seed
        // places the points where it does without one.
        const int first = firstChannel(colors);
        const int second = RandomSequence::inRange(colors.from2, colors.to2);
        const int third = RandomSequence::inRange(colors.from3, colors.to3);
        if (colors.model == ColorModel::Hsv) {
            const QColor colour = QColor::fromHsv(first, second, third, 255);
            point.red = colour.red();
            point.green = colour.green();
            point.blue = colour.blue();
        } else {
            point.red = first;
            point.green = second;
            point.blue = third;
        }
        if (photo && photo->valid(point.x, point.y)) {
            const QRgb sample = photo->pixel(point.x, point.y);
            point.red = qRed(sample);
            point.green = qGreen(sample);
            point.blue = qBlue(sample);
        }
        points->append(point);
    }
}
