/*
 * Answers which input points lie under the mouse or inside an image rectangle, and moves the
 * grabbed one, on a list it only borrows. Long lists are searched through an index that
 * ensureIndex refills on demand; short ones, or a long one when memory runs out, are scanned
 * instead. A drag writes list and index together, so it normally forces no rebuild.
 */
#include "view/pointpicker.h"

#include <new>

void PointPicker::setPoints(QList<InputPoint> *lent)
{
    pointList = lent;
    indexStale = true;
}

int PointPicker::pointWithinReach(const QPoint &imagePos, const QPoint &widgetPos,
                                  const ViewScale &scale, const QPoint &imageOffset,
                                  const QSize &canvas)
{
    if (!pointList)
        return -1;
    if (!scale.isIdentity()) {
        // Below 100 % an image pixel can share its screen pixel with its
        // neighbours, hence the wider search.
        const int spare = int(scale.denominator() / scale.numerator()) + 1;
        const QRect reachOnScreen(widgetPos - imageOffset - QPoint(grabReach, grabReach),
                                  QSize(2 * grabReach + 1, 2 * grabReach + 1));
        const QRect candidates = scale.toImage(reachOnScreen).adjusted(-spare, -spare, spare, spare);
        // Candidates come in list order, so the first to pass the exact test wins; the widened
        // rectangle also holds points whose mark is out of reach.
        for (int found : pointsNear(candidates, canvas)) {
            const InputPoint &point = pointList->at(found);
            const QPoint centre = imageOffset + scale.centre(QPoint(point.x, point.y));
            if (qAbs(centre.x() - widgetPos.x()) <= grabReach
                && qAbs(centre.y() - widgetPos.y()) <= grabReach)
                return found;
        }
        return -1;
    }
    if (!usesIndex() || !ensureIndex(canvas))
        return PointIndex::firstWithinReachLinear(*pointList, imagePos, grabReach);
    return index.firstWithinReach(*pointList, imagePos, grabReach);
}

QVector<int> PointPicker::pointsNear(const QRect &imageArea, const QSize &canvas)
{
    QVector<int> found;
    if (!pointList)
        return found;
    if (usesIndex() && ensureIndex(canvas))
        return index.pointsIn(*pointList, imageArea);
    for (int i = 0; i < pointList->size(); ++i) {
        const InputPoint &point = pointList->at(i);
        if (imageArea.contains(point.x, point.y))
            found.append(i);
    }
    return found;
}

void PointPicker::grab(int at)
{
    grabbedAt = at;
    grabbed = true;
}

bool PointPicker::grabbedValid() const
{
    return grabbed && pointList && grabbedAt >= 0 && grabbedAt < pointList->size();
}

void PointPicker::moveGrabbed(const QPoint &to)
{
    InputPoint &point = (*pointList)[grabbedAt];
    // Kept before the overwrite, since the index finds the bucket by the old position.
    const QPoint from(point.x, point.y);
    point.x = to.x();
    point.y = to.y();
    // A stale index is skipped: its rebuild reads the new position from the list.
    if (!indexStale && index.isBuilt()) {
        try {
            index.movePoint(grabbedAt, from, to);
        } catch (const std::bad_alloc &) {
            // Rebuilt, or replaced by a plain scan, when next needed.
            indexStale = true;
        }
    }
}

bool PointPicker::usesIndex() const
{
    return pointList && pointList->size() > linearScanLimit;
}

bool PointPicker::ensureIndex(const QSize &canvas)
{
    // The count reveals a list that grew or shrank unannounced; a change that keeps the size shows
    // only through indexStale.
    if (indexStale || !index.isBuilt() || index.pointCount() != pointList->size()) {
        try {
            index.rebuild(*pointList, canvas);
        } catch (const std::bad_alloc &) {
            // Drops whatever was half filed; an unbuilt index makes the next call try again.
            index = PointIndex();
            return false;
        }
        indexStale = false;
    }
    return true;
}
