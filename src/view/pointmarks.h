#ifndef POINTMARKS_H
#define POINTMARKS_H

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

#include "generator/inputpoint.h"
#include "view/discstamp.h"
#include "view/viewscale.h"

class PointPicker;
class QPainter;

// The marks the view draws on input points, each centred on the screen
// pixel that ViewScale gives its image pixel: every point as a disc of its
// colour, the grabbed point as a ring. Discs are stamped (DiscStamp) where
// painting is unscaled, which a hundred thousand of them need, and stroked
// otherwise; both give the same pixels.
class PointMarks
{
public:
    // The box around a mark centred at `centre` that its disc, or its ring
    // with the wide pen, can touch: repainting it is enough when the point
    // moves or is grabbed.
    static QRect markRect(const QPoint &centre);

    // Draws the discs of the points that can touch `exposed` (widget
    // coordinates), in list order, with the image's top left at `offset`;
    // `canvas` is the size of the image the points lie on.
    void paintDiscs(QPainter &painter, const QPoint &offset, const QRegion &exposed,
                    const ViewScale &scale, PointPicker &picker, const QSize &canvas) const;
    // Draws the ring of `point` around widget pixel `centre`.
    static void paintRing(QPainter &painter, const QPoint &centre, const InputPoint &point);

private:
    DiscStamp discStamp;
};

#endif // POINTMARKS_H
