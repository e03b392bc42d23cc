/*
 * Files point indices in a grid of square buckets, so that a search reads only the buckets near a
 * position. The buckets hold list positions, not coordinates, so the searches take the list again
 * for the exact test. After points are added, removed or reordered the index needs a rebuild; a
 * point that only moved needs movePoint. Buckets stay in ascending order, which movePoint and
 * firstWithinReach rely on.
 */
#include "view/pointindex.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>

void PointIndex::rebuild(const QList<InputPoint> &points, const QSize &area)
{
    // Rounded up, so a partly filled last column gets a bucket. At least one keeps the bounds in
    // columnOf and rowOf valid for an empty area.
    columns = qMax(1, (area.width() + cellSize - 1) / cellSize);
    rows = qMax(1, (area.height() + cellSize - 1) / cellSize);
    cells.assign(size_t(columns) * size_t(rows), std::vector<int>());
    count = points.size();
    // Filing in list order leaves every bucket sorted without a sort.
    for (int i = 0; i < count; ++i) {
        const InputPoint &point = points.at(i);
        cellAt(QPoint(point.x, point.y)).push_back(i);
    }
    built = true;
}

bool PointIndex::isBuilt() const
{
    return built;
}

int PointIndex::pointCount() const
{
    return count;
}

// Needs an earlier rebuild, and `from` must be the position the point was last filed under;
// otherwise its old entry stays behind and the index is filed twice.
void PointIndex::movePoint(int index, const QPoint &from, const QPoint &to)
{
    std::vector<int> &source = cellAt(from);
    std::vector<int> &target = cellAt(to);
    if (&source == &target)
        return;
    const auto found = std::lower_bound(source.begin(), source.end(), index);
    if (found != source.end() && *found == index)
        source.erase(found);
    target.insert(std::lower_bound(target.begin(), target.end(), index), index);
}

int PointIndex::firstWithinReach(const QList<InputPoint> &points, const QPoint &pos,
                                 int reach) const
{
    int best = -1;
    if (!built)
        return best;
    const int left = columnOf(pos.x() - reach);
    const int right = columnOf(pos.x() + reach);
    const int top = rowOf(pos.y() - reach);
    const int bottom = rowOf(pos.y() + reach);
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            // The lowest index wins across buckets: after a hit on 7, a bucket with 3 and 9 still
            // has 3 tested, but stops at 9.
            for (int index : cells[size_t(row) * size_t(columns) + size_t(column)]) {
                // Buckets are sorted, so nothing later in this one can win.
                if (best >= 0 && index > best)
                    break;
                const InputPoint &point = points.at(index);
                if (std::abs(point.x - pos.x()) <= reach && std::abs(point.y - pos.y()) <= reach) {
                    best = index;
                    break;
                }
            }
        }
    }
    return best;
}

QVector<int> PointIndex::pointsIn(const QList<InputPoint> &points, const QRect &area) const
{
    QVector<int> found;
    if (!built || area.isEmpty())
        return found;
    const int left = columnOf(area.left());
    const int right = columnOf(area.right());
    const int top = rowOf(area.top());
    const int bottom = rowOf(area.bottom());
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            for (int index : cells[size_t(row) * size_t(columns) + size_t(column)]) {
                const InputPoint &point = points.at(index);
                if (area.contains(point.x, point.y))
                    found.append(index);
            }
        }
    }
    // Each bucket is ascending, but their sequence is not: buckets 4, 9 and 2 would give 4, 9, 2.
    std::sort(found.begin(), found.end());
    return found;
}

// Needs no index: the same box test in list order, so the first hit is also the lowest index.
int PointIndex::firstWithinReachLinear(const QList<InputPoint> &points, const QPoint &pos,
                                       int reach)
{
    for (int i = 0; i < points.size(); ++i) {
        const InputPoint &point = points.at(i);
        if (std::abs(point.x - pos.x()) <= reach && std::abs(point.y - pos.y()) <= reach)
            return i;
    }
    return -1;
}

int PointIndex::columnOf(int x) const
{
    // Floor division, so that negative coordinates fall left of bucket 0.
    const int column = x >= 0 ? x / cellSize : -1;
    // A point outside the area is filed in the nearest edge bucket, and searches are clamped
    // alike, so they still find it.
    return qBound(0, column, columns - 1);
}

int PointIndex::rowOf(int y) const
{
    const int row = y >= 0 ? y / cellSize : -1;
    return qBound(0, row, rows - 1);
}

std::vector<int> &PointIndex::cellAt(const QPoint &pos)
{
    return cells[size_t(rowOf(pos.y())) * size_t(columns) + size_t(columnOf(pos.x()))];
}
