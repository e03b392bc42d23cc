#include "view/viewzoom.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace {

// One notch of a mouse wheel, in eighths of a degree.
constexpr int wheelNotch = 120;

QSize sizeOf(const QImage *image)
{
    return image ? image->size() : QSize(0, 0);
}

} // namespace

ViewZoom::ViewZoom(QWidget *zoomed)
    : view(zoomed)
{
}

QPoint ViewZoom::imageOffset(const QSize &imageSize) const
{
    const QSize size = current.toScreen(imageSize);
    return QPoint(view->width() / 2 - size.width() / 2, view->height() / 2 - size.height() / 2);
}

QScrollArea *ViewZoom::scrollArea() const
{
    // The form puts the view on the contents widget, on the viewport, on
    // the scroll area.
    for (QWidget *up = view->parentWidget(); up; up = up->parentWidget()) {
        if (auto *found = qobject_cast<QScrollArea *>(up))
            return found->widget() && found->widget()->isAncestorOf(view) ? found : nullptr;
    }
    return nullptr;
}

void ViewZoom::followScrollArea()
{
    if (scrollHost)
        return;
    scrollHost = scrollArea();
    if (scrollHost) {
        scrollViewport = scrollHost->viewport();
        scrollViewport->installEventFilter(view);
    }
}

bool ViewZoom::followsResize(const QObject *watched, const QEvent *event) const
{
    return event->type() == QEvent::Resize && watched && watched == scrollViewport
           && zoomMode != Mode::Fixed;
}

QSize ViewZoom::roomForImage() const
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

bool ViewZoom::applyMode(const QImage *image)
{
    if (zoomMode == Mode::Fixed || !image || image->isNull() || !scrollHost || !scrollHost->isVisible())
        return false;
    const QSize room = roomForImage();
    ViewScale zoom = ViewScale::fitting(image->size(), room);
    if (zoomMode == Mode::Automatic && !(zoom < ViewScale()))
        zoom = ViewScale();
    return setScale(zoom, view->rect().center(), image);
}

bool ViewZoom::setScale(const ViewScale &zoom, const QPoint &anchor, const QImage *image)
{
    if (zoom == current)
        return false;
    // The image position under the anchor, in image pixels with fractions.
    const QPoint offset = imageOffset(sizeOf(image));
    const QPointF anchored((anchor.x() - offset.x() + 0.5) / current.factor(),
                           (anchor.y() - offset.y() + 0.5) / current.factor());
    const QPoint inViewport = scrollHost ? view->mapTo(scrollHost->viewport(), anchor) : QPoint();

    current = zoom;
    fitMinimumSize(image);
    if (scrollHost && scrollHost->widget() && scrollHost->isVisible()) {
        // Let the scroll area lay out the new size now, so that the scroll
        // bars can be set to put the anchored pixel back under the anchor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QPoint newOffset = imageOffset(sizeOf(image));
        const QPoint target(qRound(newOffset.x() + anchored.x() * current.factor() - 0.5),
                            qRound(newOffset.y() + anchored.y() * current.factor() - 0.5));
        const QPoint inContents = view->mapTo(scrollHost->widget(), target);
        scrollHost->horizontalScrollBar()->setValue(inContents.x() - inViewport.x());
        scrollHost->verticalScrollBar()->setValue(inContents.y() - inViewport.y());
    }
    return true;
}

void ViewZoom::fitMinimumSize(const QImage *image)
{
    if (image)
        view->setMinimumSize(current.toScreen(image->size()) + QSize(2, 2));
}

ViewScale ViewZoom::turnWheel(int angleDelta)
{
    wheelRemainder += angleDelta;
    ViewScale zoom = current;
    for (; wheelRemainder >= wheelNotch; wheelRemainder -= wheelNotch)
        zoom = zoom.stepIn();
    for (; wheelRemainder <= -wheelNotch; wheelRemainder += wheelNotch)
        zoom = zoom.stepOut();
    return zoom;
}
