#include "view/widgetimageview.h"

#include <QBrush>
#include <QColor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QVector>
#include <QWheelEvent>

#include <utility>

#include "view/imagesampler.h"
#include "view/selectorfile.h"
#include "view/viewlayer.h"

namespace {

// The screen positions, counted from the image's edge, of the grid lines at
// the multiples of `step` among `length` image columns (or rows), from the
// first that can touch the exposed part, which starts at image pixel
// `firstExposed`, to the last on screen pixel `lastExposed` or before. Each line
// lies on the first screen pixel of its column; zoomed out, lines that share
// a screen pixel are listed once. 64-bit steps cannot overflow for any step.
QVector<int> gridLines(const ViewScale &scale, qint64 step, int firstExposed, int lastExposed,
                       int length)
{
    QVector<int> lines;
    int last = -1;
    for (qint64 k = qMax<qint64>(0, firstExposed / step * step); k < length; k += step) {
        const int at = scale.toScreen(int(k));
        if (at > lastExposed)
            break;
        if (at == last)
            continue;
        last = at;
        lines.append(at);
    }
    return lines;
}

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
    viewZoom.followScrollArea();
    // A canvas of another size opens at 100 %, or fitted if it is larger
    // than the room there is; the same canvas keeps the user's zoom.
    if (image && image->size() != canvasSize) {
        canvasSize = image->size();
        viewZoom.setMode(ViewZoom::Mode::Automatic);
        applyZoomMode();
    }
    viewZoom.fitMinimumSize(image);
    // The main window hands over a new image after every change of the
    // points, which is the moment the index may have gone out of date.
    picker.listChanged();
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
    picker.listChanged();
}

// Lends the generator's list of input points, which the view reads and, while
// a point is dragged, writes.
void WidgetImageView::setInputPoints(QList<InputPoint> *points)
{
    picker.setPoints(points);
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
    selectorPick.setEmpty();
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
    QImage overlay = SelectorPick::whitePixels(image);
    if (overlay.isNull()) {
        if (error)
            *error = tr("There is not enough memory to show the selector.");
        return false;
    }
    selector->image = std::move(image);
    selector->overlay = std::move(overlay);
    return true;
}

// Held in 32 bits from here on, so that a pick compares the values
// QImage::pixel gives for the file's own format without converting again.
void WidgetImageView::setSelector(Selector selector)
{
    selectorPick.setSelector(std::move(selector.image), std::move(selector.overlay));
}

// Hides the selector and the picked area; the images and the last mask stay.
void WidgetImageView::clearSelector()
{
    selectorPick.hide();
}

// Returns the one-bit mask of the last pick, owned by the view: null before
// the first pick, then valid until the next pick or the view's end.
QImage *WidgetImageView::coveredMask()
{
    return selectorPick.coveredMask();
}

void WidgetImageView::setDamageMask(const QImage &mask)
{
    damage.setMask(mask);
}

void WidgetImageView::lendDamageMask(const QImage *mask)
{
    damage.lendMask(mask);
}

void WidgetImageView::damageChanged(const QRect &imageRect)
{
    const QRect changed = damage.maskChanged(imageRect);
    if (!changed.isEmpty())
        update(screenRectOf(changed));
}

QRect WidgetImageView::screenRectOf(const QRect &imageRect) const
{
    return viewScale().toScreen(imageRect).translated(imageOffset());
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
    return DamageTint::tint();
}

void WidgetImageView::setDamageShown(bool state)
{
    showDamage = state;
    update();
}

// Zoom steps keep what is in sight in sight.
QPoint WidgetImageView::seenCentre() const
{
    const QRect seen = visibleRegion().boundingRect();
    return seen.isEmpty() ? rect().center() : seen.center();
}

void WidgetImageView::zoomIn()
{
    zoomAround(viewScale().stepIn(), seenCentre());
}

void WidgetImageView::zoomOut()
{
    zoomAround(viewScale().stepOut(), seenCentre());
}

void WidgetImageView::zoomReset()
{
    zoomAround(ViewScale(), seenCentre());
}

void WidgetImageView::zoomToFit()
{
    viewZoom.setMode(ViewZoom::Mode::Fit);
    applyZoomMode();
    update();
}

void WidgetImageView::zoomAround(const ViewScale &zoom, const QPoint &anchor)
{
    viewZoom.setMode(ViewZoom::Mode::Fixed);
    setScale(zoom.bounded(), anchor);
    update();
}

QPoint WidgetImageView::imagePixelAt(const QPoint &widgetPos) const
{
    return viewScale().toImage(widgetPos - imageOffset());
}

QPoint WidgetImageView::widgetPointOf(const QPoint &imagePos) const
{
    return imageOffset() + viewScale().centre(imagePos);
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
    const bool ringChanges = pixelMovement != state && picker.grabbedValid();
    pixelMovement = state;
    setMouseTracking(true);
    if (ringChanges)
        update(pointMarkRect(picker.grabbedIndex()));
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
    if (picker.isGrabbed())
        picker.setDragging(true);
}

void WidgetImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (selectorPick.isShown()) {
        pickArea(imagePixelAt(event->pos()));
    } else if (picker.isGrabbed()) {
        picker.setDragging(false);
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

    if (picker.isDragging()) {
        if (!picker.grabbedValid())
            return;
        const QRect before = pointMarkRect(picker.grabbedIndex());
        picker.moveGrabbed(at);
        repaint(QRegion(before) + pointMarkRect(picker.grabbedIndex()));
        return;
    }

    const int found = picker.pointWithinReach(at, event->pos(), viewScale(), imageOffset(), workingSize());
    if (found >= 0) {
        QRegion changed = pointMarkRect(found);
        if (picker.grabbedValid())
            changed += pointMarkRect(picker.grabbedIndex());
        picker.grab(found);
        repaint(changed);
    } else if (picker.isGrabbed()) {
        const QRegion changed = picker.grabbedValid() ? QRegion(pointMarkRect(picker.grabbedIndex()))
                                                      : QRegion(rect());
        picker.letGo();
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
    const ViewScale zoom = viewZoom.turnWheel(event->angleDelta().y());
    if (zoom != viewScale())
        zoomAround(zoom, event->position().toPoint());
}

bool WidgetImageView::eventFilter(QObject *watched, QEvent *event)
{
    if (viewZoom.followsResize(watched, event)) {
        applyZoomMode();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

QPoint WidgetImageView::imageOffset() const
{
    return viewZoom.imageOffset(workingSize());
}

QSize WidgetImageView::shownSize() const
{
    return viewScale().toScreen(workingSize());
}

void WidgetImageView::applyZoomMode()
{
    if (viewZoom.applyMode(image))
        emit zoomChanged();
}

void WidgetImageView::setScale(const ViewScale &zoom, const QPoint &anchor)
{
    if (viewZoom.setScale(zoom, anchor, image))
        emit zoomChanged();
}

QImage WidgetImageView::sampled(const QImage &source, const QRect &screenRect) const
{
    return ImageSampler::sampled(source, screenRect, viewScale());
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

QRect WidgetImageView::pointMarkRect(int index) const
{
    const InputPoint &point = picker.points()->at(index);
    return PointMarks::markRect(widgetPointOf(QPoint(point.x, point.y)));
}

void WidgetImageView::pickArea(const QPoint &imagePos)
{
    if (!selectorPick.pick(imagePos, insideImage(imagePos))) {
        const QSize size = selectorPick.size();
        emit pickRefused(tr("There is not enough memory to pick an area of the %1 × %2 selector.")
                             .arg(size.width())
                             .arg(size.height()));
        return;
    }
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

// The selector to pick from, faintly over the field and under the points.
// An output or final image hides it, as it hides the field.
void WidgetImageView::paintSelectorBackdrop(QPainter &painter, const QPoint &offset,
                                            const QRect &exposed) const
{
    if (displayMode == DisplayImage)
        selectorPick.paintBackdrop(painter, offset, exposed.translated(-offset), viewScale());
}

void WidgetImageView::paintDisplayedImage(QPainter &painter, const QPoint &offset,
                                          const QRect &exposed) const
{
    if (const QImage *shown = displayedImage())
        ImageSampler::draw(painter, offset, exposed.translated(-offset), *shown, viewScale());
}

void WidgetImageView::paintDamage(QPainter &painter, const QPoint &offset,
                                  const QRegion &exposed) const
{
    // The damage is shown over the image it was done to.
    if (!showDamage || damage.mask().isNull() || !outputImage || displayedImage() != outputImage)
        return;
    damage.paint(painter, offset, exposed, viewScale());
}

void WidgetImageView::paintSelectorOverlays(QPainter &painter, const QPoint &offset,
                                            const QRect &exposed) const
{
    selectorPick.paintOverlays(painter, offset, exposed.translated(-offset), viewScale());
}

void WidgetImageView::paintPointDiscs(QPainter &painter, const QPoint &offset,
                                      const QRegion &exposed)
{
    if (pixelHighlighted)
        marks.paintDiscs(painter, offset, exposed, viewScale(), picker, workingSize());
}

void WidgetImageView::paintGrabbedRing(QPainter &painter, const QPoint &offset) const
{
    if (!pixelMovement || !picker.grabbedValid())
        return;
    const InputPoint &point = picker.grabbedPoint();
    PointMarks::paintRing(painter, offset + viewScale().centre(QPoint(point.x, point.y)), point);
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
    const QRect imageArea = viewScale().toImage(area);
    painter.setPen(QColor(0, 200, 0));
    for (int x : gridLines(viewScale(), radius, imageArea.left(), area.right(), size.width()))
        painter.drawLine(offset.x() + x, offset.y(), offset.x() + x, offset.y() + shown.height());
    for (int y : gridLines(viewScale(), radius, imageArea.top(), area.bottom(), size.height()))
        painter.drawLine(offset.x(), offset.y() + y, offset.x() + shown.width(), offset.y() + y);
}
