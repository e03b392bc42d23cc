#include "view/pointmarks.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTransform>
#include <QVector>

#include "view/pointpicker.h"

namespace {

// Half the side of the box around a point that its disc, or its ring with the
// wide pen, can touch.
constexpr int markMargin = 12;
// The same for a disc alone, used to cull discs against the exposed area.
constexpr int discMargin = 8;

} // namespace

QRect PointMarks::markRect(const QPoint &centre)
{
    return QRect(centre.x() - markMargin, centre.y() - markMargin, 2 * markMargin + 1,
                 2 * markMargin + 1);
}

void PointMarks::paintDiscs(QPainter &painter, const QPoint &offset, const QRegion &exposed,
                            const ViewScale &scale, PointPicker &picker, const QSize &canvas) const
{
    // Read only once pointsNear found points: without a list it finds none.
    const QList<InputPoint> *points = picker.points();
    // Stamped pixels match stroked ellipses only when painting is not scaled.
    const bool unscaled = painter.deviceTransform().type() <= QTransform::TxTranslate;
    // Rectangle by rectangle: a hover repaints two small boxes that may lie
    // far apart, and culling by their bounding rectangle would draw all the
    // discs between them. The rectangles of a region never overlap, so each
    // keeps the list order on its own.
    for (const QRect &rect : exposed) {
        const QRect area = scale.toImage(rect.translated(-offset).adjusted(-discMargin, -discMargin,
                                                                           discMargin, discMargin));
        const QVector<int> shown = picker.pointsNear(area, canvas);
        if (shown.isEmpty())
            continue;
        QImage layer;
        if (unscaled)
            layer = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
        // Stroking needs no layer, so it is also the way when none can be had.
        if (!layer.isNull()) {
            layer.fill(0);
            const QPoint origin = offset - rect.topLeft();
            for (int index : shown) {
                const InputPoint &point = points->at(index);
                discStamp.stamp(layer, origin + scale.centre(QPoint(point.x, point.y)),
                                qRgb(point.red, point.green, point.blue));
            }
            painter.drawImage(rect.topLeft(), layer);
        } else {
            painter.save();
            painter.setClipRect(rect, Qt::IntersectClip);
            painter.setPen(QColor(0, 0, 0));
            for (int index : shown) {
                const InputPoint &point = points->at(index);
                painter.setBrush(QBrush(QColor(point.red, point.green, point.blue), Qt::SolidPattern));
                const QPoint centre = offset + scale.centre(QPoint(point.x, point.y));
                painter.drawEllipse(QRect(centre.x() - 7, centre.y() - 7, 14, 14));
            }
            painter.restore();
        }
    }
}

void PointMarks::paintRing(QPainter &painter, const QPoint &centre, const InputPoint &point)
{
    painter.setPen(QPen(QColor(255, 255, 255), 5, Qt::SolidLine));
    painter.setBrush(QBrush(QColor(point.red, point.green, point.blue), Qt::SolidPattern));
    painter.drawEllipse(QRect(centre.x() - 8, centre.y() - 8, 16, 16));
}
