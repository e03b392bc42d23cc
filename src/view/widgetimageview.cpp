#include "view/widgetimageview.h"

#include <QBrush>
#include <QColor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QTransform>

#include <new>
#include <utility>

#include "view/discstamp.h"
#include "view/pointindex.h"
#include "view/selectorfile.h"

namespace {

// Half the side of the box around a point that its disc, or its ring with the
// wide pen, can touch; repainting this box is enough when the point changes.
constexpr int markMargin = 12;
// The same for a disc alone, used to cull discs against the exposed area.
constexpr int discMargin = 8;

} // namespace

WidgetImageView::WidgetImageView(QWidget *parent)
    : QWidget(parent)
{
}

WidgetImageView::~WidgetImageView() = default;

// Lends the working image, whose size places everything the view draws, and
// makes the widget large enough for the image and its frame.
void WidgetImageView::setImage(QImage *working)
{
    image = working;
    if (image)
        setMinimumSize(image->width() + 2, image->height() + 2);
    // The main window hands over a new image after every change of the
    // points, which is the moment the index may have gone out of date.
    pointIndexStale = true;
}

// Lends the image drawn in DisplayOutput.
void WidgetImageView::setOutputImage(QImage *output)
{
    outputImage = output;
}

// Lends the image drawn in DisplayFinal.
void WidgetImageView::setFinalImage(QImage *final)
{
    finalImage = final;
}

// Chooses which image is drawn; a mode other than 0, 1 or 2 draws none.
void WidgetImageView::setDisplayMode(int mode)
{
    displayMode = mode;
    pointIndexStale = true;
}

// Lends the generator's list of input points, which the view reads and, while
// a point is dragged, writes.
void WidgetImageView::setInputPoints(QList<InputPoint> *points)
{
    inputPoints = points;
    pointIndexStale = true;
}

// Sets the spacing of the grid lines, the radius of the basic functions.
void WidgetImageView::setRadius(int value)
{
    radius = value;
}

void WidgetImageView::loadSelector(const QString &fileName)
{
    if (loadSelector(fileName, nullptr))
        return;
    selectorImage = QImage();
    selectorOverlay = QImage();
    selectorShown = true;
}

bool WidgetImageView::loadSelector(const QString &fileName, QString *error)
{
    Selector selector;
    if (!readSelector(fileName, &selector, error))
        return false;
    setSelector(std::move(selector));
    return true;
}

bool WidgetImageView::readSelector(const QString &fileName, Selector *selector, QString *error)
{
    QImage image;
    if (!SelectorFile::read(fileName, &image, error))
        return false;
    QImage overlay(image.size(), QImage::Format_ARGB32);
    if (overlay.isNull()) {
        if (error)
            *error = tr("There is not enough memory to show the selector.");
        return false;
    }
    overlay.fill(0);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *source = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QRgb *target = reinterpret_cast<QRgb *>(overlay.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(source[x]) == 255)
                target[x] = 0xFFFFFFFF;
        }
    }
    selector->image = std::move(image);
    selector->overlay = std::move(overlay);
    return true;
}

// Held in 32 bits from here on, so that a pick compares the values
// QImage::pixel gives for the file's own format without converting again.
void WidgetImageView::setSelector(Selector selector)
{
    selectorImage = std::move(selector.image);
    selectorOverlay = std::move(selector.overlay);
    selectorShown = true;
}

// Hides the selector and the picked area; the images and the last mask stay.
void WidgetImageView::clearSelector()
{
    selectorShown = false;
    areaPicked = false;
}

// Returns the one-bit mask of the last pick, owned by the view: null before
// the first pick, then valid until the next pick or the view's end.
QImage *WidgetImageView::coveredMask()
{
    return coveredMaskImage.get();
}

// Shows or hides every input point as a disc of its colour.
void WidgetImageView::setPixelHighlighted(bool state)
{
    pixelHighlighted = state;
    repaint();
}

// Allows or forbids grabbing and dragging points. Tracking stays on either
// way, so that hovering alone can grab a point once movement is allowed.
// The grab itself is kept, but its ring shows only while movement is on: a
// ring promises a point the mouse can move.
void WidgetImageView::setPixelMovement(bool state)
{
    const bool ringChanges = pixelMovement != state && grabbedPointValid();
    pixelMovement = state;
    setMouseTracking(true);
    if (ringChanges)
        update(pointMarkRect(grabbedIndex));
}

// Shows or hides the grid of the basic functions.
void WidgetImageView::setBasicGridShowed(bool state)
{
    basicGridShowed = state;
    repaint();
}

// Sets the grey level, 0 to 255, of the field behind the image.
void WidgetImageView::setBackgroundColor(int color)
{
    backgroundColor = color;
    repaint();
}

void WidgetImageView::mousePressEvent(QMouseEvent *)
{
    if (pixelGrabbed)
        dragging = true;
}

void WidgetImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (selectorShown) {
        pickArea(toImage(event->pos()));
    } else if (pixelGrabbed) {
        dragging = false;
        emit pixelsMoved();
    }
}

void WidgetImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!pixelMovement)
        return;
    const QPoint at = toImage(event->pos());
    if (!insideImage(at))
        return;

    if (dragging) {
        if (!grabbedPointValid())
            return;
        InputPoint &point = (*inputPoints)[grabbedIndex];
        const QPoint from(point.x, point.y);
        const QRect before = pointMarkRect(grabbedIndex);
        point.x = at.x();
        point.y = at.y();
        if (!pointIndexStale && pointIndex.isBuilt()) {
            try {
                pointIndex.movePoint(grabbedIndex, from, at);
            } catch (const std::bad_alloc &) {
                // Rebuilt, or replaced by a plain scan, when next needed.
                pointIndexStale = true;
            }
        }
        repaint(QRegion(before) + pointMarkRect(grabbedIndex));
        return;
    }

    const int found = pointWithinReach(at);
    if (found >= 0) {
        QRegion changed = pointMarkRect(found);
        if (grabbedPointValid())
            changed += pointMarkRect(grabbedIndex);
        grabbedIndex = found;
        pixelGrabbed = true;
        repaint(changed);
    } else if (pixelGrabbed) {
        const QRegion changed = grabbedPointValid() ? QRegion(pointMarkRect(grabbedIndex))
                                                    : QRegion(rect());
        pixelGrabbed = false;
        repaint(changed);
    }
}

void WidgetImageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QPoint offset = imageOffset();
    const QRect exposed = event->rect();

    paintField(painter, offset);
    if (!image)
        return;
    // A repaint that cannot get the memory for its lists of points shows
    // what it has drawn so far; the next repaint tries again.
    try {
        paintDisplayedImage(painter, offset, exposed);
        paintSelectorOverlays(painter, offset, exposed);
        paintPointDiscs(painter, offset, event->region());
        paintGrabbedRing(painter, offset);
        paintGrid(painter, offset, exposed);
    } catch (const std::bad_alloc &) {
    }
}

QPoint WidgetImageView::imageOffset() const
{
    const QSize size = workingSize();
    return QPoint(width() / 2 - size.width() / 2, height() / 2 - size.height() / 2);
}

QSize WidgetImageView::workingSize() const
{
    return image ? image->size() : QSize(0, 0);
}

QPoint WidgetImageView::toImage(const QPoint &widgetPos) const
{
    return widgetPos - imageOffset();
}

bool WidgetImageView::insideImage(const QPoint &imagePos) const
{
    // Column 0 and row 0 count as outside, like everything from W and H on.
    const QSize size = workingSize();
    return imagePos.x() > 0 && imagePos.x() < size.width() && imagePos.y() > 0
           && imagePos.y() < size.height();
}

const QImage *WidgetImageView::displayedImage() const
{
    switch (displayMode) {
    case DisplayImage:
        return image;
    case DisplayOutput:
        return outputImage;
    case DisplayFinal:
        return finalImage;
    default:
        return nullptr;
    }
}

bool WidgetImageView::grabbedPointValid() const
{
    // The generator may shorten the list (a new image, a clear) while a
    // point is grabbed; an index past its end names no point.
    return pixelGrabbed && inputPoints && grabbedIndex >= 0 && grabbedIndex < inputPoints->size();
}

QRect WidgetImageView::pointMarkRect(int index) const
{
    const InputPoint &point = inputPoints->at(index);
    const QPoint centre = imageOffset() + QPoint(point.x, point.y);
    return QRect(centre.x() - markMargin, centre.y() - markMargin, 2 * markMargin + 1,
                 2 * markMargin + 1);
}

bool WidgetImageView::usesIndex() const
{
    return inputPoints && inputPoints->size() > linearScanLimit;
}

bool WidgetImageView::ensureIndex()
{
    if (pointIndexStale || !pointIndex.isBuilt() || pointIndex.pointCount() != inputPoints->size()) {
        try {
            pointIndex.rebuild(*inputPoints, workingSize());
        } catch (const std::bad_alloc &) {
            // The index is only a shortcut: without memory for it the list
            // is scanned as a short one is.
            pointIndex = PointIndex();
            return false;
        }
        pointIndexStale = false;
    }
    return true;
}

int WidgetImageView::pointWithinReach(const QPoint &imagePos)
{
    if (!inputPoints)
        return -1;
    if (!usesIndex() || !ensureIndex())
        return PointIndex::firstWithinReachLinear(*inputPoints, imagePos, grabReach);
    return pointIndex.firstWithinReach(*inputPoints, imagePos, grabReach);
}

QVector<int> WidgetImageView::pointsNear(const QRect &imageArea)
{
    QVector<int> found;
    if (!inputPoints)
        return found;
    if (usesIndex() && ensureIndex())
        return pointIndex.pointsIn(*inputPoints, imageArea);
    for (int i = 0; i < inputPoints->size(); ++i) {
        const InputPoint &point = inputPoints->at(i);
        if (imageArea.contains(point.x, point.y))
            found.append(i);
    }
    return found;
}

void WidgetImageView::pickArea(const QPoint &imagePos)
{
    // Both images are made before the old ones go, so that a pick the memory
    // cannot hold leaves the previous one as it was.
    const QSize size = selectorImage.size();
    QImage overlay(size, QImage::Format_ARGB32);
    QImage mask(size, QImage::Format_Mono);
    if (!size.isEmpty() && (overlay.isNull() || mask.isNull())) {
        emit pickRefused(tr("There is not enough memory to pick an area of the %1 × %2 selector.")
                             .arg(size.width())
                             .arg(size.height()));
        return;
    }
    overlay.fill(0);
    mask.fill(0);

    // A selector smaller than the image has no pixel under part of it; a
    // click there picks nothing rather than reading outside the selector.
    if (insideImage(imagePos) && selectorImage.rect().contains(imagePos)) {
        const QImage &selector = selectorImage;
        const QRgb picked = selector.pixel(imagePos);
        const QRgb mark = (picked & 0x00FFFFFF) | 0x3C000000;
        for (int y = 0; y < selector.height(); ++y) {
            const QRgb *source = reinterpret_cast<const QRgb *>(selector.constScanLine(y));
            QRgb *overlayLine = reinterpret_cast<QRgb *>(overlay.scanLine(y));
            uchar *maskLine = mask.scanLine(y);
            for (int x = 0; x < selector.width(); ++x) {
                if (source[x] == picked) {
                    overlayLine[x] = mark;
                    // Format_Mono keeps the leftmost pixel in the top bit.
                    maskLine[x >> 3] |= uchar(0x80 >> (x & 7));
                }
            }
        }
    }
    // An unreadable selector still gives a mask, an empty one that admits
    // no point: a partial area never stands for the whole canvas.
    areaPicked = true;
    coveredOverlay = std::move(overlay);
    coveredMaskImage.reset(new QImage(std::move(mask)));
    repaint();
}

void WidgetImageView::paintField(QPainter &painter, const QPoint &offset) const
{
    const QSize size = workingSize();
    painter.setPen(QColor(0, 0, 0));
    painter.setBrush(QBrush(QColor(backgroundColor, backgroundColor, backgroundColor),
                            Qt::SolidPattern));
    painter.drawRect(QRect(offset.x() - 1, offset.y() - 1, size.width() + 1, size.height() + 1));
}

void WidgetImageView::paintDisplayedImage(QPainter &painter, const QPoint &offset,
                                          const QRect &exposed) const
{
    const QImage *shown = displayedImage();
    if (!shown)
        return;
    // Only the exposed part is handed over: a 4K image is mostly off screen.
    const QRect source = exposed.translated(-offset) & shown->rect();
    if (!source.isEmpty())
        painter.drawImage(offset + source.topLeft(), *shown, source);
}

void WidgetImageView::paintSelectorOverlays(QPainter &painter, const QPoint &offset,
                                            const QRect &exposed) const
{
    const QRect area = exposed.translated(-offset);
    if (selectorShown) {
        const QRect source = area & selectorOverlay.rect();
        if (!source.isEmpty())
            painter.drawImage(offset + source.topLeft(), selectorOverlay, source);
    }
    if (areaPicked) {
        const QRect source = area & coveredOverlay.rect();
        if (!source.isEmpty())
            painter.drawImage(offset + source.topLeft(), coveredOverlay, source);
    }
}

void WidgetImageView::paintPointDiscs(QPainter &painter, const QPoint &offset,
                                      const QRegion &exposed)
{
    if (!pixelHighlighted)
        return;
    // Stamped pixels match stroked ellipses only when painting is not scaled.
    const bool unscaled = painter.deviceTransform().type() <= QTransform::TxTranslate;
    // Rectangle by rectangle: a hover repaints two small boxes that may lie
    // far apart, and culling by their bounding rectangle would draw all the
    // discs between them. The rectangles of a region never overlap, so each
    // keeps the list order on its own.
    for (const QRect &rect : exposed) {
        const QRect area = rect.translated(-offset).adjusted(-discMargin, -discMargin,
                                                             discMargin, discMargin);
        const QVector<int> shown = pointsNear(area);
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
                const InputPoint &point = inputPoints->at(index);
                discStamp.stamp(layer, origin + QPoint(point.x, point.y),
                                qRgb(point.red, point.green, point.blue));
            }
            painter.drawImage(rect.topLeft(), layer);
        } else {
            painter.save();
            painter.setClipRect(rect, Qt::IntersectClip);
            painter.setPen(QColor(0, 0, 0));
            for (int index : shown) {
                const InputPoint &point = inputPoints->at(index);
                painter.setBrush(QBrush(QColor(point.red, point.green, point.blue), Qt::SolidPattern));
                painter.drawEllipse(QRect(offset.x() + point.x - 7, offset.y() + point.y - 7, 14, 14));
            }
            painter.restore();
        }
    }
}

void WidgetImageView::paintGrabbedRing(QPainter &painter, const QPoint &offset) const
{
    if (!pixelMovement || !grabbedPointValid())
        return;
    const InputPoint &point = inputPoints->at(grabbedIndex);
    painter.setPen(QPen(QColor(255, 255, 255), 5, Qt::SolidLine));
    painter.setBrush(QBrush(QColor(point.red, point.green, point.blue), Qt::SolidPattern));
    painter.drawEllipse(QRect(offset.x() + point.x - 8, offset.y() + point.y - 8, 16, 16));
}

void WidgetImageView::paintGrid(QPainter &painter, const QPoint &offset,
                                const QRect &exposed) const
{
    // The radius spin box admits 0, and a step of 0 or less would never end.
    if (!basicGridShowed || radius <= 0)
        return;
    const QSize size = workingSize();
    const QRect area = exposed.translated(-offset);
    painter.setPen(QColor(0, 200, 0));
    // Start at the first multiple of the radius that can touch the exposed
    // area; 64-bit steps cannot overflow for any radius.
    const qint64 step = radius;
    for (qint64 k = qMax<qint64>(0, area.left() / step * step); k < size.width() && k <= area.right();
         k += step) {
        painter.drawLine(offset.x() + int(k), offset.y(), offset.x() + int(k),
                         offset.y() + size.height());
    }
    for (qint64 k = qMax<qint64>(0, area.top() / step * step); k < size.height() && k <= area.bottom();
         k += step) {
        painter.drawLine(offset.x(), offset.y() + int(k), offset.x() + size.width(),
                         offset.y() + int(k));
    }
}
