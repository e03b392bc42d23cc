/*
 * Maps pixels between screen and image with a reduced integer fraction, and picks zoom levels from
 * a fixed table. The scalar toImage and toScreen hold the rounding rules, which the other
 * overloads and centre apply per axis. Stepping and bounding compare fractions exactly.
 */
#include "view/viewscale.h"

#include <QVector>

#include <numeric>

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    // b > 0 throughout.
    qint64 q = a / b;
    // Division truncates toward zero, so -1 / 2 gives 0 where the floor is -1; positions left of
    // or above the image need this.
    if ((a % b != 0) && (a < 0))
        --q;
    return q;
}

qint64 ceilDiv(qint64 a, qint64 b)
{
    return -floorDiv(-a, b);
}

const QVector<ViewScale> &steps()
{
    // Must stay ascending: the first and last entries are the limits, and both step searches stop
    // at their first match.
    static const QVector<ViewScale> list = {
        {1, 64}, {1, 32}, {1, 16}, {1, 8}, {1, 6}, {1, 4}, {1, 3}, {1, 2}, {2, 3}, {1, 1},
        {3, 2}, {2, 1}, {3, 1}, {4, 1}, {6, 1}, {8, 1}, {12, 1}, {16, 1}, {24, 1}, {32, 1},
    };
    return list;
}

} // namespace

ViewScale::ViewScale(qint64 numerator, qint64 denominator)
    : num(qMax<qint64>(1, numerator)), den(qMax<qint64>(1, denominator))
{
    const qint64 common = std::gcd(num, den);
    num /= common;
    den /= common;
}

int ViewScale::toImage(int s) const
{
    // At 3/2, screen pixels 0 to 3 give 2/6, 6/6, 10/6 and 14/6, so they show image pixels 0, 1, 1
    // and 2.
    return int(floorDiv((2 * qint64(s) + 1) * den, 2 * num));
}

QPoint ViewScale::toImage(const QPoint &screen) const
{
    return QPoint(toImage(screen.x()), toImage(screen.y()));
}

int ViewScale::toScreen(int i) const
{
    // The smallest s with (2s + 1) * den >= 2 * num * i.
    return int(ceilDiv(2 * num * qint64(i) - den, 2 * den));
}

QPoint ViewScale::toScreen(const QPoint &image) const
{
    return QPoint(toScreen(image.x()), toScreen(image.y()));
}

int ViewScale::centre(int i) const
{
    const int first = toScreen(i);
    // At 4/1 pixel 0 spans 4 and is centred on 1; at 1/4 pixel 1 spans none and falls on 0.
    const int span = toScreen(i + 1) - first;
    return span > 0 ? first + (span - 1) / 2 : first;
}

QPoint ViewScale::centre(const QPoint &image) const
{
    return QPoint(centre(image.x()), centre(image.y()));
}

QSize ViewScale::toScreen(const QSize &size) const
{
    return QSize(toScreen(size.width()), toScreen(size.height()));
}

QRect ViewScale::toScreen(const QRect &image) const
{
    const QPoint topLeft = toScreen(image.topLeft());
    // QRect corners are inclusive, so the end is taken one pixel on and stepped back; at 2/1, 0 to
    // 1 becomes 0 to 3.
    const QPoint end = toScreen(image.bottomRight() + QPoint(1, 1));
    return QRect(topLeft, end - QPoint(1, 1));
}

QRect ViewScale::toImage(const QRect &screen) const
{
    return QRect(toImage(screen.topLeft()), toImage(screen.bottomRight()));
}

const ViewScale &ViewScale::minimum()
{
    return steps().first();
}

const ViewScale &ViewScale::maximum()
{
    return steps().last();
}

ViewScale ViewScale::stepIn() const
{
    for (const ViewScale &step : steps()) {
        if (*this < step)
            return step;
    }
    return maximum();
}

ViewScale ViewScale::stepOut() const
{
    for (int i = steps().size() - 1; i >= 0; --i) {
        if (steps().at(i) < *this)
            return steps().at(i);
    }
    return minimum();
}

ViewScale ViewScale::fitting(const QSize &image, const QSize &room)
{
    const ViewScale across(qMax(1, room.width()), qMax(1, image.width()));
    // The tighter axis decides: 100 by 50 in 200 by 200 gives 2 and 4, hence 2.
    const ViewScale down(qMax(1, room.height()), qMax(1, image.height()));
    // At room / image the last image pixel ends exactly at the room's edge.
    return (down < across ? down : across).bounded();
}

ViewScale ViewScale::bounded() const
{
    if (*this < minimum())
        return minimum();
    if (maximum() < *this)
        return maximum();
    return *this;
}
