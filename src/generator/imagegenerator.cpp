#include "generator/imagegenerator.h"

#include <QColor>
#include <QFileInfo>
#include <QImageWriter>
#include <QLine>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QSaveFile>
#include <QTime>
#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "transform/ftransformation.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Memory one canvas pixel costs while the tool works on it: four ARGB32
// images (input, mask, output, final) and at most 8 bytes of the transform's
// working data.
const qint64 BytesPerCanvasPixel = 4 * 4 + 8;

// Writes through a temporary file that replaces fileName only when complete.
void writeImage(const QImage *image, const QString &fileName)
{
    if (!image || image->isNull() || fileName.isEmpty())
        return;
    const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format))
        return;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (image->save(&file, format.constData()))
        file.commit();
    else
        file.cancelWriting();
}

// Draws per point before placement falls back to the index of allowed pixels.
// With an area covering a fraction p of the canvas the fallback is needed with
// probability (1 - p)^32, so ordinary areas never pay for building the index.
const int RejectionAttempts = 32;

// Columns per block of the allowed-pixel index: the finest step the index
// resolves to; the rest is a short scan.
const int IndexBlockWidth = 64;

// The one place the deprecated shared generator is drawn from.
int nextRandom()
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return qrand();
    QT_WARNING_POP
}

// The seed is only the millisecond part of the time, so two generations in
// the same millisecond of different seconds repeat each other.
void seedFromClock()
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(uint(QTime::currentTime().msec()));
    QT_WARNING_POP
}

// Inclusive range with a reversed pair swapped; the span is formed in 64 bits
// so that no pair of ints can make it zero or negative.
int drawInRange(int from, int to)
{
    if (to < from)
        std::swap(from, to);
    const qint64 span = qint64(to) - qint64(from) + 1;
    return int(qint64(from) + nextRandom() % span);
}

// Uniform in [0, bound) like a single draw taken mod bound; bounds beyond the
// range of one draw combine two.
qint64 drawIndex(qint64 bound)
{
    const qint64 drawRange = qint64(RAND_MAX) + 1;
    if (bound <= drawRange)
        return nextRandom() % bound;
    const qint64 high = nextRandom();
    const qint64 low = nextRandom();
    return (high * drawRange + low) % bound;
}

// Reads one row of a covered area; the one-bit formats are read straight from
// the scan line, which the index does for every pixel of the canvas.
class AreaRow
{
public:
    AreaRow(const QImage &area, int y)
        : area(area)
        , y(y)
        , line(y < area.height() ? area.constScanLine(y) : nullptr)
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
    AllowedPixels(const QImage &area, int canvasWidth, int canvasHeight)
        : area(area)
        , width(std::min(canvasWidth, area.width()))
        , height(std::min(canvasHeight, area.height()))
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

void drawCurve(QPainter &painter, int sx, int sy, int c1x, int c1y, int c2x, int c2y, int ex,
               int ey)
{
    QPainterPath path;
    path.moveTo(QPointF(sx, sy));
    path.cubicTo(QPointF(c1x, c1y), QPointF(c2x, c2y), QPointF(ex, ey));
    painter.drawPath(path);
}

} // namespace

ImageGenerator::ImageGenerator()
    : inputPoints(new QList<InputPoint>)
    , transformation(new FTransformation)
{
}

ImageGenerator::~ImageGenerator()
{
    delete maskImage;
    delete outputImage;
    delete finalImage;
    delete inputImage;
    delete transformation;
    delete inputPoints;
}

void ImageGenerator::setRadius(int radius)
{
    this->radius = radius;
}

int ImageGenerator::randomInRange(int from, int to)
{
    return drawInRange(from, to);
}

QImage *ImageGenerator::getInputImage()
{
    return inputImage;
}

QImage *ImageGenerator::getOutputImage()
{
    return outputImage;
}

QImage *ImageGenerator::getFinalImage()
{
    return finalImage;
}

QList<InputPoint> *ImageGenerator::getInputPoints()
{
    return inputPoints;
}

bool ImageGenerator::createInputImage(int width, int height, int count, int colorModel,
                                      int from1, int to1, int from2, int to2, int from3,
                                      int to3, const QImage *area)
{
    if (!canvasFits(width, height))
        return false;
    std::unique_ptr<QImage> newInput(new QImage(width, height, QImage::Format_ARGB32));
    std::unique_ptr<QImage> newOutput(new QImage(width, height, QImage::Format_ARGB32));
    std::unique_ptr<QImage> newFinal(new QImage(width, height, QImage::Format_ARGB32));
    const bool empty = width == 0 || height == 0;
    if (!empty && (newInput->isNull() || newOutput->isNull() || newFinal->isNull()))
        return false;

    seedFromClock();
    inputPoints->clear();
    delete inputImage;
    delete outputImage;
    delete finalImage;
    inputImage = newInput.release();
    inputImage->fill(uint(0x00000000));
    outputImage = newOutput.release();
    finalImage = newFinal.release();
    generatePoints(count, colorModel, from1, to1, from2, to2, from3, to3, area);
    paintInputPoints();
    return true;
}

bool ImageGenerator::canvasFits(int width, int height)
{
    if (width < 0 || height < 0)
        return false;
    const qint64 pixels = qint64(width) * height;
    if (pixels * 4 > std::numeric_limits<int>::max())
        return false;
#ifdef Q_OS_UNIX
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0 && pixels * BytesPerCanvasPixel > qint64(pages) * pageSize)
        return false;
#endif
    return true;
}

void ImageGenerator::addInputPoints(int count, int colorModel, int from1, int to1, int from2,
                                    int to2, int from3, int to3, const QImage *area)
{
    seedFromClock();
    generatePoints(count, colorModel, from1, to1, from2, to2, from3, to3, area);
    paintInputPoints();
}

// Positions are uniform over the allowed pixels. Each point first tries a few
// plain draws over the whole canvas and keeps the first allowed one; when all
// of them miss, the area is small beside the canvas, so an index of its
// allowed pixels is built once and this and every later point of the batch
// pick one of them directly. Both ways are exactly uniform over the allowed
// pixels, so their mixture is too, and the batch costs at most one pass over
// the canvas plus a bounded number of draws per point.
void ImageGenerator::generatePoints(int count, int colorModel, int from1, int to1, int from2,
                                    int to2, int from3, int to3, const QImage *area)
{
    // The image's own size, not the arguments: an allocation that failed
    // leaves a null image with no pixel to place a point on.
    const int width = inputImage ? inputImage->width() : 0;
    const int height = inputImage ? inputImage->height() : 0;
    if (count <= 0 || width <= 0 || height <= 0)
        return;

    std::unique_ptr<AllowedPixels> allowed;
    for (int placed = 0; placed < count; ++placed) {
        InputPoint point;
        bool found = false;
        for (int attempt = 0; !allowed && !found && attempt < RejectionAttempts; ++attempt) {
            point.x = nextRandom() % width;
            point.y = nextRandom() % height;
            found = !area || isAllowed(*area, point.x, point.y);
        }
        if (!found) {
            if (!allowed)
                allowed.reset(new AllowedPixels(*area, width, height));
            if (allowed->count() == 0)
                return;
            allowed->find(drawIndex(allowed->count()), &point.x, &point.y);
        }

        // Separate statements: the three channels are drawn in this order.
        const int first = drawInRange(from1, to1);
        const int second = drawInRange(from2, to2);
        const int third = drawInRange(from3, to3);
        if (colorModel == 1) {
            const QColor colour = QColor::fromHsv(first, second, third, 255);
            point.red = colour.red();
            point.green = colour.green();
            point.blue = colour.blue();
        } else {
            point.red = first;
            point.green = second;
            point.blue = third;
        }
        inputPoints->append(point);
    }
}

void ImageGenerator::paintInputPoints()
{
    for (const InputPoint &point : qAsConst(*inputPoints))
        inputImage->setPixel(point.x, point.y, qRgb(point.red, point.green, point.blue));
}

void ImageGenerator::createMask(int distortion, int countX, int countY)
{
    delete maskImage;
    maskImage = new QImage(inputImage->size(), QImage::Format_ARGB32);

    if (distortion == 0) {
        maskImage->fill(uint(0xFF000000));
        for (const InputPoint &point : qAsConst(*inputPoints))
            maskImage->setPixel(point.x, point.y, 0x00FFFFFF);
        return;
    }

    maskImage->fill(uint(0x00000000));
    // No bound for the random positions on an empty canvas, and nothing to
    // draw on.
    if (distortion < 1 || distortion > 4 || maskImage->width() <= 0 || maskImage->height() <= 0)
        return;
    for (int i = 0; i < countX; ++i)
        drawFigure(distortion, true);
    for (int i = 0; i < countY; ++i)
        drawFigure(distortion, false);
}

// Every random value is its own statement because the draws must come in the
// listed order, which function arguments would not fix.
void ImageGenerator::drawFigure(int distortion, bool xFamily)
{
    const int w = maskImage->width();
    const int h = maskImage->height();
    // A painter per figure, in its default state: a one-pixel black pen, no
    // brush, no antialiasing.
    QPainter painter(maskImage);

    if (distortion == 1) {
        if (xFamily) {
            const int x = nextRandom() % w;
            painter.drawLine(QLine(x, 0, x, h));
        } else {
            const int y = nextRandom() % h;
            painter.drawLine(QLine(0, y, w, y));
        }
    } else if (distortion == 2) {
        if (xFamily) {
            const int x1 = nextRandom() % w;
            const int x2 = nextRandom() % w;
            painter.drawLine(QLine(x1, 0, x2, h));
        } else {
            const int y1 = nextRandom() % h;
            const int y2 = nextRandom() % h;
            painter.drawLine(QLine(0, y1, w, y2));
        }
    } else if (distortion == 3) {
        if (xFamily) {
            const int half = (h - 1) / 2;
            const int sx = nextRandom() % w;
            const int c1x = nextRandom() % w;
            const int c1y = nextRandom() % (half + 1);
            const int c2x = nextRandom() % w;
            const int c2y = half + nextRandom() % (half + 1);
            const int ex = nextRandom() % w;
            drawCurve(painter, sx, 0, c1x, c1y, c2x, c2y, ex, h);
        } else {
            const int half = (w - 1) / 2;
            const int sy = nextRandom() % h;
            const int c1x = nextRandom() % (half + 1);
            const int c1y = nextRandom() % h;
            const int c2x = half + nextRandom() % (half + 1);
            const int c2y = nextRandom() % h;
            const int ey = nextRandom() % h;
            drawCurve(painter, 0, sy, c1x, c1y, c2x, c2y, w, ey);
        }
    } else if (distortion == 4) {
        // The X family reaches 50 pixels beyond every edge, so its scratches
        // may enter and leave the canvas anywhere.
        const int margin = xFamily ? 50 : 0;
        const int boundX = w + 2 * margin + (xFamily ? 1 : 0);
        const int boundY = h + 2 * margin + (xFamily ? 1 : 0);
        const int sx = nextRandom() % boundX - margin;
        const int sy = nextRandom() % boundY - margin;
        const int c1x = nextRandom() % boundX - margin;
        const int c1y = nextRandom() % boundY - margin;
        const int c2x = nextRandom() % boundX - margin;
        const int c2y = nextRandom() % boundY - margin;
        const int ex = nextRandom() % boundX - margin;
        const int ey = nextRandom() % boundY - margin;
        drawCurve(painter, sx, sy, c1x, c1y, c2x, c2y, ex, ey);
    }
}

// The reconstruction itself waits for buildResultImage, which writes the
// result straight into its image: no pixel lists and no image in between.
// The copies taken here are what the pixel lists would have held.
void ImageGenerator::computePixels(int source, bool convergence)
{
    transformation->createNodes(radius, inputImage->width(), inputImage->height());

    const QImage *image = source == 0 ? inputImage
        : source == 1 ? outputImage
        : source == 2 ? finalImage
        : nullptr;
    // Any other source keeps the previous one, as it keeps the pixel list.
    if (image) {
        pendingSource = *image;
        pendingMask = maskImage ? *maskImage : QImage();
    }
    pendingConvergence = convergence;
    pendingRadius = radius;
}

void ImageGenerator::buildResultImage(int target, bool keepKnownPixels)
{
    QImage *image = target == 1 ? outputImage : target == 2 ? finalImage : nullptr;
    if (!image || pendingSource.isNull())
        return;

    // Without nodes (radius below 1) no pixel can be reconstructed; the result
    // is then the same as for a node without data: every channel undefined.
    if (pendingRadius < 1) {
        image->fill(qRgb(-1, -1, -1));
        if (keepKnownPixels)
            copyKnownPixels(pendingSource, image);
        return;
    }

    // The pixels to keep follow the mask of this call; the reconstruction
    // follows the mask of computePixels. They are one and the same except
    // after a createMask in between.
    const bool sameMask = maskImage && maskImage->cacheKey() == pendingMask.cacheKey();
    transformation->reconstructImage(pendingSource, pendingMask, image, pendingConvergence,
                                     keepKnownPixels && sameMask);
    if (keepKnownPixels && !sameMask)
        copyKnownPixels(pendingSource, image);
}

// Gives every pixel that the current mask calls known the colour of source.
void ImageGenerator::copyKnownPixels(const QImage &source, QImage *image) const
{
    const bool masked = maskImage && !maskImage->isNull();
    const int width = std::min(source.width(), image->width());
    const int height = std::min(source.height(), image->height());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (masked && qAlpha(maskImage->pixel(x, y)) == 255)
                continue;
            const QRgb p = source.pixel(x, y);
            image->setPixel(x, y, qRgb(qRed(p), qGreen(p), qBlue(p)));
        }
    }
}

void ImageGenerator::rebuildInputImage()
{
    const QSize size = inputImage->size();
    delete inputImage;
    inputImage = new QImage(size, QImage::Format_ARGB32);
    inputImage->fill(uint(0x00000000));
    paintInputPoints();
    createMask(0, 0, 0);
}

void ImageGenerator::writeOutputImage(const QString &fileName)
{
    writeImage(outputImage, fileName);
}

void ImageGenerator::writeFinalImage(const QString &fileName)
{
    writeImage(finalImage, fileName);
}
