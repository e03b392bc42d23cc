#ifndef POINTINDEX_H
#define POINTINDEX_H

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

#include <vector>

#include "generator/inputpoint.h"

// A uniform grid of square buckets over the image, each holding the indices
// of the input points that lie in it in ascending order. It lets the view find
// the point under the mouse and the points inside an exposed rectangle without
// walking a list of a million points, while keeping the list's order, which
// decides both which point wins the mouse and which disc lies on top.
class PointIndex
{
public:
    // Side in pixels of one bucket.
    static constexpr int cellSize = 16;

    // Files every point of `points` into the bucket of its position over an
    // area of the given size. Points outside the area go to the nearest edge
    // bucket, so queries stay correct for any coordinates.
    void rebuild(const QList<InputPoint> &points, const QSize &area);

    // True once rebuild() has run.
    bool isBuilt() const;

    // How many points the last rebuild() filed; a list whose size differs is
    // no longer described by the index.
    int pointCount() const;

    // Moves the point at `index` from position `from` to position `to`,
    // keeping its bucket sorted. `from` must be the position it was filed at.
    void movePoint(int index, const QPoint &from, const QPoint &to);

    // Returns the smallest index of a point whose x and y each differ from
    // `pos` by at most `reach`, or -1 if there is none. `points` must be the
    // list the index was built from.
    int firstWithinReach(const QList<InputPoint> &points, const QPoint &pos, int reach) const;

    // Returns, in ascending order, the indices of the points whose position
    // lies inside `area`. `points` must be the list the index was built from.
    QVector<int> pointsIn(const QList<InputPoint> &points, const QRect &area) const;

    // The straightforward scan from the start of the list that
    // firstWithinReach() must agree with; also the fast path for short lists.
    static int firstWithinReachLinear(const QList<InputPoint> &points, const QPoint &pos,
                                      int reach);

private:
    int columnOf(int x) const;
    int rowOf(int y) const;
    std::vector<int> &cellAt(const QPoint &pos);

    std::vector<std::vector<int>> cells;
    int columns = 0;
    int rows = 0;
    int count = 0;
    bool built = false;
};

#endif // POINTINDEX_H
