#include "view/widgetimageview.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QTransform>
#include <QWheelEvent>

#include <new>
#include <utility>

#include "generator/areapick.h"
#include "view/discstamp.h"
#include "view/pointindex.h"
#include "view/selectorfile.h"
#include "view/viewlayer.h"

namespace {

// Half the side of the box around a point that its disc, or its ring with the
// wide pen, can touch; repainting this box is enough when the point changes.
constexpr int markMargin = 12;
// The same for a disc alone, used to cull discs against the exposed area.
constexpr int discMargin = 8;
// One notch of a mouse wheel, in eighths of a degree.
constexpr int wheelNotch = 120;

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
    // The previous image may be gone already: the generator replaces its
    // images before handing them over, so only its remembered size counts.
    image = working;
    followScrollArea();
    // A canvas of another size opens at 100 %, or fitted if it is larger
    // than the room there is; the same canvas keeps the user's zoom.
    if (image && image->size() != canvasSize) {
        canvasSize = image->size();
        zoomMode = ZoomMode::Automatic;
        applyZoomMode();
    }
    updateMinimumSize();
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

void WidgetImageView::setDamageMask(const QImage &mask)
{
    damageMask = mask;
    if (!damageMask.isNull() && damageMask.format() != QImage::Format_ARGB32)
        damageMask = damageMask.convertToFormat(QImage::Format_ARGB32);
    damageSource = &damageMask;
    rebuildDamageLevels();
}

void WidgetImageView::lendDamageMask(const QImage *mask)
{
    if (!mask) {
        setDamageMask(QImage());
        return;
    }
    damageMask = QImage();
    damageSource = mask;
    rebuildDamageLevels();
}

void WidgetImageView::damageChanged(const QRect &imageRect)
{
    const QImage &mask = *damageSource;
    const QRect changed = imageRect & mask.rect();
    if (changed.isEmpty())
        return;
    if (damageLevels.empty() || damageLevels.front().width != (mask.width() + 1) / 2
        || damageLevels.front().height != (mask.height() + 1) / 2) {
        rebuildDamageLevels();
    } else {
        relevelDamage(changed);
    }
    update(screenRectOf(changed));
}

QRect WidgetImageView::screenRectOf(const QRect &imageRect) const
{
    return scale.toScreen(imageRect).translated(imageOffset());
}

void WidgetImageView::addLayer(ViewLayer *layer)
{
    if (layer && !layers.contains(layer))
        layers.append(layer);
}

void WidgetImageView::removeLayer(ViewLayer *layer)
{
    layers.removeAll(layer);
}

QRgb WidgetImageView::damageTint()
{
    return qRgba(255, 0, 200, 176);
}

void WidgetImageView::setDamageShown(bool state)
{
    showDamage = state;
    update();
}

void WidgetImageView::zoomIn()
{
    const QRect seen = visibleRegion().boundingRect();
    zoomAround(scale.stepIn(), seen.isEmpty() ? rect().center() : seen.center());
}

void WidgetImageView::zoomOut()
{
    const QRect seen = visibleRegion().boundingRect();
    zoomAround(scale.stepOut(), seen.isEmpty() ? rect().center() : seen.center());
}

void WidgetImageView::zoomReset()
{
    const QRect seen = visibleRegion().boundingRect();
    zoomAround(ViewScale(), seen.isEmpty() ? rect().center() : seen.center());
}

void WidgetImageView::zoomToFit()
{
    zoomMode = ZoomMode::Fit;
    applyZoomMode();
    update();
}

void WidgetImageView::zoomAround(const ViewScale &zoom, const QPoint &anchor)
{
    zoomMode = ZoomMode::Fixed;
    setScale(zoom.bounded(), anchor);
    update();
}

QPoint WidgetImageView::imagePixelAt(const QPoint &widgetPos) const
{
    return scale.toImage(widgetPos - imageOffset());
}

QPoint WidgetImageView::widgetPointOf(const QPoint &imagePos) const
{
    return imageOffset() + scale.centre(imagePos);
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
        pickArea(imagePixelAt(event->pos()));
    } else if (pixelGrabbed) {
        dragging = false;
        emit pixelsMoved();
    }
}

void WidgetImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!pixelMovement)
        return;
    const QPoint at = imagePixelAt(event->pos());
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

    const int found = pointWithinReach(at, event->pos());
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
        paintSelectorBackdrop(painter, offset, exposed);
        paintDisplayedImage(painter, offset, exposed);
        paintDamage(painter, offset, event->region());
        paintSelectorOverlays(painter, offset, exposed);
        paintPointDiscs(painter, offset, event->region());
        paintGrabbedRing(painter, offset);
        paintGrid(painter, offset, exposed);
        for (ViewLayer *layer : qAsConst(layers))
            layer->paintLayer(painter, exposed);
    } catch (const std::bad_alloc &) {
    }
}

void WidgetImageView::wheelEvent(QWheelEvent *event)
{
    // Without Ctrl the wheel scrolls, which the scroll area does.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    event->accept();
    // Fine-grained wheels send fractions of a notch; a step waits for a
    // whole one.
    wheelRemainder += event->angleDelta().y();
    ViewScale zoom = scale;
    for (; wheelRemainder >= wheelNotch; wheelRemainder -= wheelNotch)
        zoom = zoom.stepIn();
    for (; wheelRemainder <= -wheelNotch; wheelRemainder += wheelNotch)
        zoom = zoom.stepOut();
    if (zoom != scale)
        zoomAround(zoom, event->position().toPoint());
}

bool WidgetImageView::eventFilter(QObject *watched, QEvent *event)
{
    // Compared by pointer only: while the scroll area is being destroyed its
    // viewport still sends events, and the area must not be called then.
    if (event->type() == QEvent::Resize && watched && watched == scrollViewport
        && zoomMode != ZoomMode::Fixed) {
        applyZoomMode();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

QPoint WidgetImageView::imageOffset() const
{
    const QSize size = shownSize();
    return QPoint(width() / 2 - size.width() / 2, height() / 2 - size.height() / 2);
}

QSize WidgetImageView::shownSize() const
{
    return scale.toScreen(workingSize());
}

QScrollArea *WidgetImageView::scrollArea()
{
    // The form puts the view on the contents widget, on the viewport, on
    // the scroll area.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *found = qobject_cast<QScrollArea *>(up))
            return found->widget() && found->widget()->isAncestorOf(this) ? found : nullptr;
    }
    return nullptr;
}

void WidgetImageView::followScrollArea()
{
    if (scrollHost)
        return;
    scrollHost = scrollArea();
    if (scrollHost) {
        scrollViewport = scrollHost->viewport();
        scrollViewport->installEventFilter(this);
    }
}

QSize WidgetImageView::roomForImage()
{
    // The viewport without scroll bars, less the contents' margins and the
    // frame around the image.
    QSize room = scrollHost->maximumViewportSize() - QSize(2, 2);
    if (const QLayout *layout = scrollHost->widget()->layout()) {
        const QMargins margins = layout->contentsMargins();
        room -= QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    }
    return room;
}

void WidgetImageView::applyZoomMode()
{
    // Before the scroll area is on screen its size means nothing yet; its
    // first resize brings the zoom here again.
    if (zoomMode == ZoomMode::Fixed || !image || image->isNull() || !scrollHost || !scrollHost->isVisible())
        return;
    const QSize room = roomForImage();
    ViewScale zoom = ViewScale::fitting(image->size(), room);
    if (zoomMode == ZoomMode::Automatic && !(zoom < ViewScale()))
        zoom = ViewScale();
    setScale(zoom, rect().center());
}

void WidgetImageView::setScale(const ViewScale &zoom, const QPoint &anchor)
{
    if (zoom == scale)
        return;
    // The image position under the anchor, in image pixels with fractions.
    const QPoint offset = imageOffset();
    const QPointF anchored((anchor.x() - offset.x() + 0.5) / scale.factor(),
                           (anchor.y() - offset.y() + 0.5) / scale.factor());
    const QPoint inViewport = scrollHost ? mapTo(scrollHost->viewport(), anchor) : QPoint();

    scale = zoom;
    updateMinimumSize();
    if (scrollHost && scrollHost->widget() && scrollHost->isVisible()) {
        // Let the scroll area lay out the new size now, so that the scroll
        // bars can be set to put the anchored pixel back under the anchor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QPoint newOffset = imageOffset();
        const QPoint target(qRound(newOffset.x() + anchored.x() * scale.factor() - 0.5),
                            qRound(newOffset.y() + anchored.y() * scale.factor() - 0.5));
        const QPoint inContents = mapTo(scrollHost->widget(), target);
        scrollHost->horizontalScrollBar()->setValue(inContents.x() - inViewport.x());
        scrollHost->verticalScrollBar()->setValue(inContents.y() - inViewport.y());
    }
    emit zoomChanged();
}

void WidgetImageView::updateMinimumSize()
{
    if (image)
        setMinimumSize(shownSize() + QSize(2, 2));
}

void WidgetImageView::rebuildDamageLevels()
{
    damageLevels.clear();
    if (damageSource->isNull())
        return;
    // The levels only speed up tinting below 100 %; without memory for them
    // the tint reads the mask itself.
    try {
        buildDamageLevels();
    } catch (const std::bad_alloc &) {
        damageLevels.clear();
        damageLevels.shrink_to_fit();
    }
}

void WidgetImageView::buildDamageLevels()
{
    // Level 1 from the mask, each further level from the one before.
    const QImage &shownMask = *damageSource;
    DamageLevel first;
    first.width = (shownMask.width() + 1) / 2;
    first.height = (shownMask.height() + 1) / 2;
    first.blocks.assign(size_t(first.width) * size_t(first.height), 0);
    for (int y = 0; y < shownMask.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(shownMask.constScanLine(y));
        uchar *blocks = first.blocks.data() + size_t(y / 2) * size_t(first.width);
        for (int x = 0; x < shownMask.width(); ++x) {
            if (qAlpha(line[x]) == 255)
                blocks[x / 2] = 1;
        }
    }
    damageLevels.push_back(std::move(first));
    while (damageLevels.back().width > 1 || damageLevels.back().height > 1) {
        const DamageLevel &below = damageLevels.back();
        DamageLevel next;
        next.width = (below.width + 1) / 2;
        next.height = (below.height + 1) / 2;
        next.blocks.assign(size_t(next.width) * size_t(next.height), 0);
        for (int y = 0; y < below.height; ++y) {
            for (int x = 0; x < below.width; ++x) {
                if (below.blocks[size_t(y) * size_t(below.width) + size_t(x)])
                    next.blocks[size_t(y / 2) * size_t(next.width) + size_t(x / 2)] = 1;
            }
        }
        damageLevels.push_back(std::move(next));
    }
}

// Only the cells over the changed pixels are worked out again, level by
// level, so that a brush stroke on a large photo costs what it touches.
void WidgetImageView::relevelDamage(const QRect &imageRect)
{
    const QImage &mask = *damageSource;
    QRect cells(imageRect.left() / 2, imageRect.top() / 2, 0, 0);
    cells.setRight(imageRect.right() / 2);
    cells.setBottom(imageRect.bottom() / 2);
    DamageLevel &first = damageLevels.front();
    for (int cy = cells.top(); cy <= cells.bottom(); ++cy) {
        uchar *blocks = first.blocks.data() + size_t(cy) * size_t(first.width);
        for (int cx = cells.left(); cx <= cells.right(); ++cx) {
            uchar taken = 0;
            for (int y = 2 * cy; y < qMin(2 * cy + 2, mask.height()) && !taken; ++y) {
                const QRgb *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
                for (int x = 2 * cx; x < qMin(2 * cx + 2, mask.width()) && !taken; ++x)
                    taken = qAlpha(line[x]) == 255 ? 1 : 0;
            }
            blocks[cx] = taken;
        }
    }
    for (size_t level = 1; level < damageLevels.size(); ++level) {
        const DamageLevel &below = damageLevels[level - 1];
        DamageLevel &cellsHere = damageLevels[level];
        cells = QRect(QPoint(cells.left() / 2, cells.top() / 2), QPoint(cells.right() / 2, cells.bottom() / 2));
        for (int cy = cells.top(); cy <= cells.bottom(); ++cy) {
            for (int cx = cells.left(); cx <= cells.right(); ++cx) {
                uchar taken = 0;
                for (int y = 2 * cy; y < qMin(2 * cy + 2, below.height) && !taken; ++y) {
                    for (int x = 2 * cx; x < qMin(2 * cx + 2, below.width) && !taken; ++x)
                        taken = below.blocks[size_t(y) * size_t(below.width) + size_t(x)];
                }
                cellsHere.blocks[size_t(cy) * size_t(cellsHere.width) + size_t(cx)] = taken;
            }
        }
    }
}

QImage WidgetImageView::sampled(const QImage &source, const QRect &screenRect) const
{
    // Every screen pixel takes the image pixel that ViewScale puts under it;
    // pixels beyond the source stay transparent.
    const QImage pixels = source.depth() == 32 ? source : source.convertToFormat(QImage::Format_ARGB32);
    QImage layer(screenRect.size(), pixels.format());
    // Short of memory the part is left unpainted this time.
    if (pixels.isNull() || layer.isNull())
        return QImage();
    layer.fill(0);
    QVector<int> columns(screenRect.width());
    for (int x = 0; x < screenRect.width(); ++x) {
        const int column = scale.toImage(screenRect.left() + x);
        columns[x] = column >= 0 && column < pixels.width() ? column : -1;
    }
    for (int y = 0; y < screenRect.height(); ++y) {
        const int row = scale.toImage(screenRect.top() + y);
        if (row < 0 || row >= pixels.height())
            continue;
        const QRgb *from = reinterpret_cast<const QRgb *>(pixels.constScanLine(row));
        QRgb *to = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = 0; x < screenRect.width(); ++x) {
            if (columns[x] >= 0)
                to[x] = from[columns[x]];
        }
    }
    return layer;
}

QImage WidgetImageView::damageLayer(const QRect &screenRect) const
{
    QImage layer(screenRect.size(), QImage::Format_ARGB32);
    if (layer.isNull())
        return layer;
    layer.fill(0);
    const QRgb tint = damageTint();
    const QImage &shownMask = *damageSource;
    const int maskWidth = shownMask.width();
    const int maskHeight = shownMask.height();
    // Below 100 % a screen pixel stands for a block of image pixels and is
    // tinted when any of them was taken, so that thin strokes stay visible:
    // the block is looked up in the coarsest level whose cells are no wider
    // than the block, which takes at most 3 x 3 cells.
    int level = 0;
    while ((qint64(2) << level) * scale.numerator() <= scale.denominator()
           && level < int(damageLevels.size()))
        ++level;
    struct Span
    {
        int first = -1;
        int last = -1;
    };
    auto spanOf = [&](int screen, int limit) {
        Span span;
        const int from = scale.toImage(screen);
        const int to = qMax(from, scale.toImage(screen + 1) - 1);
        if (to < 0 || from >= limit)
            return span;
        span.first = qMax(0, from) >> level;
        span.last = qMin(limit - 1, to) >> level;
        return span;
    };
    QVector<Span> columns(screenRect.width());
    for (int x = 0; x < screenRect.width(); ++x)
        columns[x] = spanOf(screenRect.left() + x, maskWidth);
    for (int y = 0; y < screenRect.height(); ++y) {
        const Span rows = spanOf(screenRect.top() + y, maskHeight);
        if (rows.first < 0)
            continue;
        QRgb *to = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = 0; x < screenRect.width(); ++x) {
            const Span &cols = columns[x];
            if (cols.first < 0)
                continue;
            bool taken = false;
            for (int row = rows.first; row <= rows.last && !taken; ++row) {
                if (level == 0) {
                    const QRgb *line = reinterpret_cast<const QRgb *>(shownMask.constScanLine(row));
                    for (int column = cols.first; column <= cols.last && !taken; ++column)
                        taken = qAlpha(line[column]) == 255;
                } else {
                    const DamageLevel &cells = damageLevels[size_t(level - 1)];
                    const uchar *line = cells.blocks.data() + size_t(row) * size_t(cells.width);
                    for (int column = cols.first; column <= cols.last && !taken; ++column)
                        taken = line[column] != 0;
                }
            }
            if (taken)
                to[x] = tint;
        }
    }
    return layer;
}

QSize WidgetImageView::workingSize() const
{
    return image ? image->size() : QSize(0, 0);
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
    const QPoint centre = widgetPointOf(QPoint(point.x, point.y));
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

int WidgetImageView::pointWithinReach(const QPoint &imagePos, const QPoint &widgetPos)
{
    if (!inputPoints)
        return -1;
    if (!scale.isIdentity()) {
        // Zoomed, the reach is measured on the screen, from the mouse to the
        // pixel the point's mark is centred on, so that what is grabbed is
        // what is drawn under the mouse. Below 100 % an image pixel can
        // share its screen pixel with its neighbours, hence the wider search.
        const int spare = int(scale.denominator() / scale.numerator()) + 1;
        const QPoint offset = imageOffset();
        const QRect reachOnScreen(widgetPos - offset - QPoint(grabReach, grabReach),
                                  QSize(2 * grabReach + 1, 2 * grabReach + 1));
        const QRect candidates = scale.toImage(reachOnScreen).adjusted(-spare, -spare, spare, spare);
        for (int index : pointsNear(candidates)) {
            const InputPoint &point = inputPoints->at(index);
            const QPoint centre = widgetPointOf(QPoint(point.x, point.y));
            if (qAbs(centre.x() - widgetPos.x()) <= grabReach
                && qAbs(centre.y() - widgetPos.y()) <= grabReach)
                return index;
        }
        return -1;
    }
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
    // cannot hold leaves the previous one as it was. A selector smaller than
    // the image has no pixel under part of it; a click there picks nothing
    // rather than reading outside the selector. The area itself is
    // AreaPick's, as the command line's --area makes it.
    const QSize size = selectorImage.size();
    const bool onSelector = insideImage(imagePos) && selectorImage.rect().contains(imagePos);
    const QRgb picked = onSelector ? selectorImage.pixel(imagePos) : 0;
    QImage overlay(size, QImage::Format_ARGB32);
    QImage mask = onSelector ? AreaPick::pick(selectorImage, picked) : QImage(size, QImage::Format_Mono);
    if (!size.isEmpty() && (overlay.isNull() || mask.isNull())) {
        emit pickRefused(tr("There is not enough memory to pick an area of the %1 × %2 selector.")
                             .arg(size.width())
                             .arg(size.height()));
        return;
    }
    overlay.fill(0);
    if (!onSelector)
        mask.fill(0);

    // The picked pixels tinted with their colour.
    if (onSelector) {
        const QRgb mark = (picked & 0x00FFFFFF) | 0x3C000000;
        for (int y = 0; y < size.height(); ++y) {
            const uchar *maskLine = mask.constScanLine(y);
            QRgb *overlayLine = reinterpret_cast<QRgb *>(overlay.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                if (maskLine[x >> 3] & (0x80 >> (x & 7)))
                    overlayLine[x] = mark;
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
    const QSize size = shownSize();
    painter.setPen(QColor(0, 0, 0));
    painter.setBrush(QBrush(QColor(backgroundColor, backgroundColor, backgroundColor),
                            Qt::SolidPattern));
    painter.drawRect(QRect(offset.x() - 1, offset.y() - 1, size.width() + 1, size.height() + 1));
}

// The selector to pick from, faintly over the field and under the points,
// which the canvas of points is transparent around: the pick is not made
// blind. An output or final image hides it, as it hides the field.
void WidgetImageView::paintSelectorBackdrop(QPainter &painter, const QPoint &offset,
                                            const QRect &exposed) const
{
    if (!selectorShown || selectorImage.isNull() || displayMode != DisplayImage)
        return;
    painter.save();
    painter.setOpacity(SelectorOpacity);
    const QRect area = exposed.translated(-offset);
    if (scale.isIdentity()) {
        const QRect source = area & selectorImage.rect();
        if (!source.isEmpty())
            painter.drawImage(offset + source.topLeft(), selectorImage, source);
    } else {
        const QRect target = area & QRect(QPoint(0, 0), scale.toScreen(selectorImage.size()));
        if (!target.isEmpty())
            painter.drawImage(offset + target.topLeft(), sampled(selectorImage, target));
    }
    painter.restore();
}

void WidgetImageView::paintDisplayedImage(QPainter &painter, const QPoint &offset,
                                          const QRect &exposed) const
{
    const QImage *shown = displayedImage();
    if (!shown)
        return;
    // Only the exposed part is handed over: a 4K image is mostly off screen.
    if (scale.isIdentity()) {
        const QRect source = exposed.translated(-offset) & shown->rect();
        if (!source.isEmpty())
            painter.drawImage(offset + source.topLeft(), *shown, source);
        return;
    }
    const QRect target = exposed.translated(-offset) & QRect(QPoint(0, 0), scale.toScreen(shown->size()));
    if (!target.isEmpty())
        painter.drawImage(offset + target.topLeft(), sampled(*shown, target));
}

void WidgetImageView::paintDamage(QPainter &painter, const QPoint &offset,
                                  const QRegion &exposed) const
{
    // The damage is shown over the image it was done to.
    const QImage &shownMask = *damageSource;
    if (!showDamage || shownMask.isNull() || !outputImage || displayedImage() != outputImage)
        return;
    const QRect onScreen(QPoint(0, 0), scale.toScreen(shownMask.size()));
    for (const QRect &rect : exposed) {
        const QRect target = rect.translated(-offset) & onScreen;
        if (!target.isEmpty())
            painter.drawImage(offset + target.topLeft(), damageLayer(target));
    }
}

void WidgetImageView::paintSelectorOverlays(QPainter &painter, const QPoint &offset,
                                            const QRect &exposed) const
{
    const QRect area = exposed.translated(-offset);
    const QImage *overlays[] = {selectorShown ? &selectorOverlay : nullptr,
                                areaPicked ? &coveredOverlay : nullptr};
    for (const QImage *overlay : overlays) {
        if (!overlay)
            continue;
        if (scale.isIdentity()) {
            const QRect source = area & overlay->rect();
            if (!source.isEmpty())
                painter.drawImage(offset + source.topLeft(), *overlay, source);
        } else {
            const QRect target = area & QRect(QPoint(0, 0), scale.toScreen(overlay->size()));
            if (!target.isEmpty())
                painter.drawImage(offset + target.topLeft(), sampled(*overlay, target));
        }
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
        const QRect area = scale.toImage(rect.translated(-offset).adjusted(-discMargin, -discMargin,
                                                                           discMargin, discMargin));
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
                discStamp.stamp(layer, origin + scale.centre(QPoint(point.x, point.y)),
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
                const QPoint centre = offset + scale.centre(QPoint(point.x, point.y));
                painter.drawEllipse(QRect(centre.x() - 7, centre.y() - 7, 14, 14));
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
    const QPoint centre = offset + scale.centre(QPoint(point.x, point.y));
    painter.drawEllipse(QRect(centre.x() - 8, centre.y() - 8, 16, 16));
}

void WidgetImageView::paintGrid(QPainter &painter, const QPoint &offset,
                                const QRect &exposed) const
{
    // The radius spin box admits 0, and a step of 0 or less would never end.
    if (!basicGridShowed || radius <= 0)
        return;
    const QSize size = workingSize();
    const QSize shown = shownSize();
    const QRect area = exposed.translated(-offset);
    const QRect imageArea = scale.toImage(area);
    painter.setPen(QColor(0, 200, 0));
    // Start at the first multiple of the radius that can touch the exposed
    // area; 64-bit steps cannot overflow for any radius. Each line lies on
    // the first screen pixel of its image column or row; zoomed out, lines
    // that share a screen pixel are drawn once.
    const qint64 step = radius;
    int last = -1;
    for (qint64 k = qMax<qint64>(0, imageArea.left() / step * step); k < size.width(); k += step) {
        const int x = scale.toScreen(int(k));
        if (x > area.right())
            break;
        if (x == last)
            continue;
        last = x;
        painter.drawLine(offset.x() + x, offset.y(), offset.x() + x, offset.y() + shown.height());
    }
    last = -1;
    for (qint64 k = qMax<qint64>(0, imageArea.top() / step * step); k < size.height(); k += step) {
        const int y = scale.toScreen(int(k));
        if (y > area.bottom())
            break;
        if (y == last)
            continue;
        last = y;
        painter.drawLine(offset.x(), offset.y() + y, offset.x() + shown.width(), offset.y() + y);
    }
}
