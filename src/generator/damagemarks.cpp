/*
 * Keeps damage marks as an ARGB32 image in which a pixel is either Marked or Unmarked, and edits,
 * counts and converts them. Brush strokes go through one path: footprint turns a brush size into
 * row spans, and stampSpans writes them, clipped, around a centre, once for a stamp and repeatedly
 * for a line. The editing functions first check that the image is there and has the right format,
 * and leave it alone otherwise. Marks are exchanged with the outside as black and white damage
 * images.
 */
#include "generator/damagemarks.h"

#include <QtGlobal>

#include <cstdlib>
#include <new>

#include "generator/canvasimage.h"

namespace {

// scanLine detaches a shared image, so writing through this pointer leaves other copies unchanged,
// at the cost of a possible deep copy on the first call.
QRgb *rowOf(QImage *image, int y)
{
    return reinterpret_cast<QRgb *>(image->scanLine(y));
}

// constScanLine does not detach, so reading the marks costs no copy.
const QRgb *constLine(const QImage &image, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y));
}

bool usable(const QImage *marks)
{
    return marks && !marks->isNull() && marks->format() == QImage::Format_ARGB32;
}

} // namespace

// Returns a null image when memory runs out, which callers must tell apart from an image without
// marks.
QImage DamageMarks::blank(const QSize &size)
{
    try {
        // A canvas's image: the marks of a large one are as large as its
        // output, and filled as fast.
        return CanvasImage::filled(size.width(), size.height(), Unmarked);
    } catch (const std::bad_alloc &) {
        return QImage();
    }
}

// Rows are read as 32-bit pixels without a format check, so the caller must pass such an image. A
// null image has no rows and gives false.
bool DamageMarks::any(const QImage &marks)
{
    for (int y = 0; y < marks.height(); ++y) {
        const QRgb *pixels = constLine(marks, y);
        for (int x = 0, width = marks.width(); x < width; ++x) {
            if (isMarked(pixels[x]))
                return true;
        }
    }
    return false;
}

qint64 DamageMarks::count(const QImage &marks)
{
    qint64 marked = 0;
    for (int y = 0; y < marks.height(); ++y) {
        const QRgb *pixels = constLine(marks, y);
        for (int x = 0, width = marks.width(); x < width; ++x)
            marked += isMarked(pixels[x]) ? 1 : 0;
    }
    return marked;
}

// Worked in half pixels, so that every centre is a whole number: pixel x
// has its centre at 2x + 1, and the brush its centre at 1 (odd sizes) or 2
// (even sizes) for the pixel at 0; a pixel is in when its centre lies within
// `size` half pixels of the brush's.
QVector<DamageMarks::Span> DamageMarks::footprint(int size)
{
    // An out-of-range size is drawn as the nearest allowed one. If 4 is allowed, its reach is 16
    // and the offsets are odd: 9 + 1 is inside, 9 + 9 is not. That gives rows -1 to 2 of 2, 4, 4
    // and 2 pixels, a square with its corners cut, lying one pixel further right and down than
    // left and up.
    size = qBound(MinimumBrush, size, MaximumBrush);
    const int centre = size % 2 == 1 ? 1 : 2;
    const qint64 reach = qint64(size) * size;
    QVector<Span> spans;
    for (int dy = -size; dy <= size; ++dy) {
        const qint64 rowOffset = 2 * dy + 1 - centre;
        // Starts empty, with left above right. Starting at 1 and 0 is sound because a row with any
        // pixel in reach includes column 0, and for even sizes column 1 as well, so the minimum
        // and maximum end on real pixels.
        Span span{dy, 1, 0};
        for (int dx = -size; dx <= size; ++dx) {
            const qint64 columnOffset = 2 * dx + 1 - centre;
            if (rowOffset * rowOffset + columnOffset * columnOffset > reach)
                continue;
            span.left = qMin(span.left, dx);
            span.right = qMax(span.right, dx);
        }
        if (span.left <= span.right)
            spans.append(span);
    }
    return spans;
}

namespace {

// Returns the bounding rectangle of the pixels written, including those that already had the
// value; it is empty if the brush misses the image.
QRect stampSpans(QImage *marks, const QVector<DamageMarks::Span> &spans, const QPoint &centre, bool mark)
{
    const QRgb value = mark ? DamageMarks::Marked : DamageMarks::Unmarked;
    QRect changed;
    for (const DamageMarks::Span &span : spans) {
        const int y = centre.y() + span.dy;
        if (y < 0 || y >= marks->height())
            continue;
        // Clipped to the image: a span of -1 to 1 around x = 0 writes columns 0 and 1. Rows are
        // fetched after clipping, so a stamp wholly outside does not detach the image.
        const int left = qMax(0, centre.x() + span.left);
        const int right = qMin(marks->width() - 1, centre.x() + span.right);
        if (left > right)
            continue;
        QRgb *pixels = rowOf(marks, y);
        for (int x = left; x <= right; ++x)
            pixels[x] = value;
        changed |= QRect(left, y, right - left + 1, 1);
    }
    return changed;
}

} // namespace

QRect DamageMarks::stamp(QImage *marks, const QPoint &centre, int size, bool mark)
{
    if (!usable(marks))
        return QRect();
    return stampSpans(marks, footprint(size), centre, mark);
}

// Stamps the brush at one centre per step along the longer axis, so neighbouring centres are at
// most one pixel apart in each direction and the stroke has no gaps. The footprint is worked out
// once for the whole line.
QRect DamageMarks::line(QImage *marks, const QPoint &from, const QPoint &to, int size, bool mark)
{
    if (!usable(marks))
        return QRect();
    const QVector<Span> spans = footprint(size);
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    const int steps = qMax(std::abs(dx), std::abs(dy));
    QRect changed;
    // Differs from the start point, so the first step is stamped even when both ends coincide.
    QPoint last(from.x() - 1, from.y() - 1);
    for (int step = 0; step <= steps; ++step) {
        // Rounded to the nearest pixel, halves away from the start.
        const auto along = [steps](qint64 numerator) {
            // A line of a single point has no steps, and the division below would be by zero.
            if (steps == 0)
                return 0;
            // For dx = 4 and dy = 2 the y offsets are 0, 1, 1, 2, 2: at step 1, (2 * 2 + 4) / 8
            // gives 1. Negative values are mirrored because integer division cuts towards zero, so
            // dy = -2 gives 0, -1, -1, -2, -2.
            return numerator >= 0 ? int((2 * numerator + steps) / (2 * steps))
                                  : -int((-2 * numerator + steps) / (2 * steps));
        };
        // Widened before multiplying, since the product of two long distances can exceed 32 bits.
        const qint64 numeratorX = qint64(dx) * step;
        const qint64 numeratorY = qint64(dy) * step;
        const QPoint at(from.x() + along(numeratorX), from.y() + along(numeratorY));
        if (at == last)
            continue;
        last = at;
        changed |= stampSpans(marks, spans, at, mark);
    }
    return changed;
}

// Marks matching pixels all over the photo, whether or not they touch the picked one, and keeps
// existing marks. The photo and the marks must be equal in size, as one pair of coordinates
// indexes both.
bool DamageMarks::selectColour(QImage *marks, const QImage &photo, const QPoint &at, int tolerance)
{
    if (!usable(marks) || photo.isNull() || marks->size() != photo.size() || !photo.rect().contains(at))
        return false;
    tolerance = qBound(0, tolerance, 255);
    QImage pixels;
    try {
        // RGB32 is used without conversion because alpha plays no part in the comparison.
        pixels = photo.format() == QImage::Format_ARGB32 || photo.format() == QImage::Format_RGB32
            ? photo
            : photo.convertToFormat(QImage::Format_ARGB32);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (pixels.isNull())
        return false;
    const QRgb picked = constLine(pixels, at.y())[at.x()];
    const int red = qRed(picked);
    const int green = qGreen(picked);
    const int blue = qBlue(picked);
    for (int y = 0; y < pixels.height(); ++y) {
        const QRgb *from = constLine(pixels, y);
        QRgb *to = rowOf(marks, y);
        for (int x = 0, width = pixels.width(); x < width; ++x) {
            const QRgb pixel = from[x];
            // Each channel is compared separately. With 100, 50, 20 picked and a tolerance of 10,
            // the colour 110, 40, 30 matches and 111, 50, 20 does not.
            if (std::abs(qRed(pixel) - red) <= tolerance && std::abs(qGreen(pixel) - green) <= tolerance
                && std::abs(qBlue(pixel) - blue) <= tolerance)
                to[x] = Marked;
        }
    }
    return true;
}

// Forms the union: pixels unmarked in `more` leave the marks as they are.
bool DamageMarks::add(QImage *marks, const QImage &more)
{
    if (!usable(marks) || more.size() != marks->size())
        return false;
    const QImage source = more.format() == QImage::Format_ARGB32 ? more : more.convertToFormat(QImage::Format_ARGB32);
    if (source.isNull())
        return false;
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *from = constLine(source, y);
        QRgb *to = rowOf(marks, y);
        for (int x = 0, width = source.width(); x < width; ++x) {
            if (isMarked(from[x]))
                to[x] = Marked;
        }
    }
    return true;
}

void DamageMarks::invert(QImage *marks)
{
    if (!usable(marks))
        return;
    for (int y = 0; y < marks->height(); ++y) {
        QRgb *pixels = rowOf(marks, y);
        // Each pixel is written as exactly Marked or Unmarked, whatever value it held before.
        for (int x = 0, width = marks->width(); x < width; ++x)
            pixels[x] = isMarked(pixels[x]) ? Unmarked : Marked;
    }
}

void DamageMarks::clear(QImage *marks)
{
    if (usable(marks))
        marks->fill(Unmarked);
}

// Marked pixels become white and the others black. A null result means null marks or too little
// memory, not an absence of damage.
QImage DamageMarks::toDamageImage(const QImage &marks)
{
    if (marks.isNull())
        return QImage();
    try {
        QImage damage(marks.size(), QImage::Format_RGB32);
        if (damage.isNull())
            return damage;
        const QImage source = marks.format() == QImage::Format_ARGB32 ? marks : marks.convertToFormat(QImage::Format_ARGB32);
        if (source.isNull())
            return QImage();
        for (int y = 0; y < source.height(); ++y) {
            const QRgb *from = constLine(source, y);
            QRgb *to = rowOf(&damage, y);
            for (int x = 0, width = source.width(); x < width; ++x)
                to[x] = isMarked(from[x]) ? 0xFFFFFFFFu : 0xFF000000u;
        }
        return damage;
    } catch (const std::bad_alloc &) {
        return QImage();
    }
}

QImage DamageMarks::fromDamageImage(const QImage &damage)
{
    if (damage.isNull())
        return QImage();
    try {
        // Converted first so that each pixel can be read as 32 bits whatever the format of the
        // given image.
        const QImage source = damage.convertToFormat(QImage::Format_ARGB32);
        QImage marks(damage.size(), QImage::Format_ARGB32);
        if (source.isNull() || marks.isNull())
            return QImage();
        for (int y = 0; y < source.height(); ++y) {
            const QRgb *from = constLine(source, y);
            QRgb *to = rowOf(&marks, y);
            // Judged by marksDamage rather than isMarked, since these pixels are a damage image's
            // colours and not mark values.
            for (int x = 0, width = source.width(); x < width; ++x)
                to[x] = marksDamage(from[x]) ? Marked : Unmarked;
        }
        return marks;
    } catch (const std::bad_alloc &) {
        return QImage();
    }
}
