#ifndef POINTPICKER_H
#define POINTPICKER_H

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

#include "generator/inputpoint.h"
#include "view/pointindex.h"
#include "view/viewscale.h"

// The input points as the view reaches them: the generator's list, lent
// for the generator's life, the points near the mouse or in a repainted
// area, and the point grabbed and dragged. Short lists are scanned; a list
// of more than linearScanLimit points goes through a PointIndex, rebuilt
// when the list may have changed and moved along with a dragged point. The
// index is only a shortcut: without memory for it the list is scanned.
class PointPicker
{
public:
    // How far in x and in y from the mouse a point can be grabbed, in
    // screen pixels.
    static constexpr int grabReach = 6;
    // Lists up to this size are scanned directly; longer ones go through the
    // index.
    static constexpr int linearScanLimit = 4096;

    // Lends the list, which is read and, while a point is dragged, written.
    void setPoints(QList<InputPoint> *lent);
    QList<InputPoint> *points() const { return pointList; }
    // The list may have changed behind the picker's back (a new canvas, a
    // step): the index is rebuilt when next needed.
    void listChanged() { indexStale = true; }

    // The first point in list order whose mark is within grabReach of the
    // mouse: at 100 % measured in image pixels from `imagePos`, zoomed on
    // the screen from `widgetPos` to the pixel the point's mark is centred
    // on, with the image's top left at `imageOffset`, so that what is
    // grabbed is what is drawn under the mouse. -1 when there is none.
    // `canvas` is the size of the image the points lie on.
    int pointWithinReach(const QPoint &imagePos, const QPoint &widgetPos, const ViewScale &scale,
                         const QPoint &imageOffset, const QSize &canvas);
    // The points whose position lies in `imageArea`, in list order.
    QVector<int> pointsNear(const QRect &imageArea, const QSize &canvas);

    // Grabs the point at `index`; the grab outlives a release of the mouse.
    void grab(int at);
    void letGo() { grabbed = false; }
    bool isGrabbed() const { return grabbed; }
    int grabbedIndex() const { return grabbedAt; }
    // Whether the grabbed point is still in the list: the generator may
    // shorten the list (a new image, a clear) while a point is grabbed, and
    // an index past its end names no point.
    bool grabbedValid() const;
    const InputPoint &grabbedPoint() const { return pointList->at(grabbedAt); }

    void setDragging(bool state) { dragging = state; }
    bool isDragging() const { return dragging; }
    // Moves the grabbed point, which must be valid, to image pixel `to`.
    void moveGrabbed(const QPoint &to);

private:
    bool usesIndex() const;
    bool ensureIndex(const QSize &canvas);

    QList<InputPoint> *pointList = nullptr;
    PointIndex index;
    bool indexStale = true;
    int grabbedAt = 0;
    bool grabbed = false;
    bool dragging = false;
};

#endif // POINTPICKER_H
