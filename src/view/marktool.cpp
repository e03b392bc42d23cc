#include "view/marktool.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include "generator/damagemarks.h"
#include "view/widgetimageview.h"

MarkTool::MarkTool(WidgetImageView *imageView)
    : QObject(imageView), view(imageView)
{
    view->installEventFilter(this);
    view->addLayer(this);
    // The outline follows the mouse without a button held.
    view->setMouseTracking(true);
}

// A child of the view, it goes while the view is being destroyed, when the
// view's list of layers is gone already.
MarkTool::~MarkTool() = default;

void MarkTool::setMarks(const QImage &marks)
{
    stroking = false;
    markImage = marks;
    if (!markImage.isNull() && markImage.format() != QImage::Format_ARGB32)
        markImage = markImage.convertToFormat(QImage::Format_ARGB32);
    view->lendDamageMask(markImage.isNull() ? nullptr : &markImage);
    view->update();
}

void MarkTool::setMode(Mode mode)
{
    currentMode = mode;
    if (takesMouse()) {
        view->setCursor(Qt::CrossCursor);
    } else {
        hideOutline();
        view->unsetCursor();
    }
}

void MarkTool::setActive(bool state)
{
    active = state;
    if (!active)
        stroking = false;
    setMode(currentMode);
}

void MarkTool::setBrushSize(int value)
{
    value = qBound(DamageMarks::MinimumBrush, value, DamageMarks::MaximumBrush);
    if (value == size)
        return;
    const QRect before = outlineRect();
    size = value;
    if (outlineShown)
        view->update(before | outlineRect());
    emit brushSizeChanged(size);
}

bool MarkTool::takesMouse() const
{
    return active && currentMode != Mode::None && !markImage.isNull();
}

bool MarkTool::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != view || !takesMouse())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return true;
        const QPoint pixel = view->imagePixelAt(mouse->pos());
        if (currentMode == Mode::Colour) {
            if (markImage.rect().contains(pixel))
                emit colourPicked(pixel);
            return true;
        }
        stroking = true;
        lastPixel = pixel;
        emit strokeStarted();
        strokeTo(pixel);
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        moveOutline(mouse->pos());
        if (stroking && (mouse->buttons() & Qt::LeftButton))
            strokeTo(view->imagePixelAt(mouse->pos()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && stroking) {
            strokeTo(view->imagePixelAt(mouse->pos()));
            stroking = false;
            emit strokeFinished();
        }
        return true;
    }
    case QEvent::Leave:
        hideOutline();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void MarkTool::strokeTo(const QPoint &pixel)
{
    const bool mark = currentMode == Mode::Brush;
    const QRect changed = DamageMarks::line(&markImage, lastPixel, pixel, size, mark);
    lastPixel = pixel;
    // Painting may have copied the marks away from an image shared with the
    // history: the view is lent the same object, so it sees the copy.
    if (!changed.isEmpty())
        view->damageChanged(changed);
}

void MarkTool::moveOutline(const QPoint &widgetPos)
{
    const QRect before = outlineShown ? outlineRect() : QRect();
    cursor = widgetPos;
    outlineShown = currentMode == Mode::Brush || currentMode == Mode::Eraser;
    view->update(before | outlineRect());
}

void MarkTool::hideOutline()
{
    if (!outlineShown)
        return;
    outlineShown = false;
    view->update(outlineRect());
}

// The disc's outline on screen: the brush's centre is the pixel under the
// cursor's centre (odd sizes) or its lower right corner (even sizes), and
// its diameter is the brush size at the current zoom.
QRect MarkTool::outlineRect() const
{
    const QPoint pixel = view->imagePixelAt(cursor);
    const int half = size / 2 + 1;
    const QRect image(pixel - QPoint(half, half), pixel + QPoint(half, half));
    return view->screenRectOf(image).adjusted(-2, -2, 2, 2);
}

void MarkTool::paintLayer(QPainter &painter, const QRect &exposed)
{
    if (!outlineShown || !takesMouse() || !exposed.intersects(outlineRect()))
        return;
    const QPoint pixel = view->imagePixelAt(cursor);
    const double factor = view->viewScale().factor();
    const double centreOffset = size % 2 == 1 ? 0.5 : 1.0;
    const QRect origin = view->screenRectOf(QRect(0, 0, 1, 1));
    const QPointF centre(origin.left() + (pixel.x() + centreOffset) * factor,
                         origin.top() + (pixel.y() + centreOffset) * factor);
    const double radius = qMax(1.0, size * factor / 2.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // Black under white dashes: the outline shows on light and dark photos.
    painter.setPen(QPen(QColor(0, 0, 0), 1.0));
    painter.drawEllipse(centre, radius, radius);
    QPen dashes(QColor(255, 255, 255), 1.0, Qt::DashLine);
    painter.setPen(dashes);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}
