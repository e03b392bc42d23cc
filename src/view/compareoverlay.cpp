/*
 * Lays an earlier image over the left part of a view, up to a divider that the user drags, so that
 * the two states can be compared in place. The divider is kept as a column of the image and turned
 * into a widget position when painting, so it keeps its place in the picture when the view's scale
 * changes. Mouse events caught by the filter move that column, which requests a repaint and emits
 * a signal. Painting and dragging both need the overlay shown and an earlier image set.
 */
#include "view/compareoverlay.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include "view/widgetimageview.h"

CompareOverlay::CompareOverlay(WidgetImageView *imageView)
    : QObject(imageView), view(imageView)
{
    view->installEventFilter(this);
    view->addLayer(this);
}

// A child of the view, it goes while the view is being destroyed, when the
// view's list of layers is gone already.
CompareOverlay::~CompareOverlay() = default;

// Keeps the pointer and no copy, so the image must outlive its use here; null turns painting and
// mouse handling off.
void CompareOverlay::setBefore(const QImage *image)
{
    before = image;
    view->update();
}

void CompareOverlay::setShown(bool state)
{
    shown = state;
    // A drag cut short by hiding must not resume at the next showing.
    dragging = false;
    if (shown && (column < 0 || column > imageWidth()))
        column = imageWidth() / 2;
    if (shown)
        view->setCursor(Qt::SplitHCursor);
    else
        view->unsetCursor();
    view->update();
}

// The column is a boundary between pixels, so the image's width is a valid value: 100 pixels give
// 0 to 100, where 100 shows the earlier image whole. An unchanged value returns early, without
// repaint or signal.
void CompareOverlay::setDividerColumn(int value)
{
    value = qBound(0, value, imageWidth());
    if (value == column)
        return;
    column = value;
    view->update();
    emit dividerMoved(column);
}

int CompareOverlay::imageWidth() const
{
    return before ? before->width() : 0;
}

int CompareOverlay::dividerX() const
{
    return view->screenRectOf(QRect(column, 0, 1, 1)).left();
}

// The divider goes to the column boundary nearest the mouse.
void CompareOverlay::moveTo(int widgetX)
{
    const QRect origin = view->screenRectOf(QRect(0, 0, 1, 1));
    const double factor = view->viewScale().factor();
    // Divides the distance from the image's left edge by the scale: with the edge at 10 and a
    // factor of 4, a mouse at 31 gives 5.25, so column 5, and one at 33 gives 5.75, so column 6.
    setDividerColumn(qRound((widgetX - origin.left()) / factor));
}

bool CompareOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != view || !shown || !before)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a quick pair as a double click, which has to start a drag too.
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            dragging = true;
            moveTo(mouse->pos().x());
        }
        // Other buttons are swallowed as well, so the view's own mouse handling stays idle while
        // the overlay is shown.
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Checking the held buttons too keeps the divider still if the release never arrived.
        if (dragging && (mouse->buttons() & Qt::LeftButton))
            moveTo(mouse->pos().x());
        return true;
    }
    case QEvent::MouseButtonRelease:
        dragging = false;
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CompareOverlay::paintLayer(QPainter &painter, const QRect &exposed)
{
    if (!shown || !before || before->isNull())
        return;
    const QRect whole = view->screenRectOf(before->rect());
    const int x = dividerX();
    // The image before, left of the divider, as the view draws its own.
    const QRect left = QRect(whole.topLeft(), QPoint(x - 1, whole.bottom())) & exposed;
    if (!left.isEmpty()) {
        // The view is asked for just the exposed part, in scaled pixels counted from the image's
        // top left corner on screen.
        const QImage part = view->sampled(*before, left.translated(-whole.topLeft()));
        if (!part.isNull())
            painter.drawImage(left.topLeft(), part);
    }

    painter.save();
    // The divider: a white line edged in black, with a handle in the middle
    // of what is seen, so that it reads as something to drag.
    painter.setPen(QPen(QColor(0, 0, 0), 3));
    painter.drawLine(x, whole.top(), x, whole.bottom());
    painter.setPen(QPen(QColor(255, 255, 255), 1));
    painter.drawLine(x, whole.top(), x, whole.bottom());
    const QRect seen = view->visibleRegion().boundingRect() & whole;
    const int middle = seen.isEmpty() ? whole.center().y() : seen.center().y();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QColor(255, 255, 255));
    painter.setPen(QPen(QColor(0, 0, 0), 1.5));
    // The half pixel centres the handle on the one pixel wide line, as whole coordinates are pixel
    // edges when antialiased.
    painter.drawEllipse(QPointF(x + 0.5, middle + 0.5), 11, 11);
    painter.setBrush(QColor(0, 0, 0));
    painter.setPen(Qt::NoPen);
    const QPointF leftArrow[] = {{x - 7.5, middle + 0.5}, {x - 2.5, middle - 4.5}, {x - 2.5, middle + 5.5}};
    const QPointF rightArrow[] = {{x + 8.5, middle + 0.5}, {x + 3.5, middle - 4.5}, {x + 3.5, middle + 5.5}};
    painter.drawPolygon(leftArrow, 3);
    painter.drawPolygon(rightArrow, 3);

    // The labels, at the top of what is seen.
    const int top = (seen.isEmpty() ? whole.top() : seen.top()) + 8;
    const QFontMetrics metrics(painter.font());
    const QString beforeText = tr("Before");
    const QString afterText = tr("After");
    const int pad = 4;
    // The box ends 8 pixels left of the divider: a text 40 wide gives a box of 48 starting at x -
    // 56.
    const QRect beforeBox(x - 8 - metrics.horizontalAdvance(beforeText) - 2 * pad, top,
                          metrics.horizontalAdvance(beforeText) + 2 * pad, metrics.height() + 2 * pad);
    const QRect afterBox(x + 8, top, metrics.horizontalAdvance(afterText) + 2 * pad, metrics.height() + 2 * pad);
    for (const auto &label : {qMakePair(beforeBox, beforeText), qMakePair(afterBox, afterText)}) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 170));
        painter.drawRoundedRect(label.first, 3, 3);
        painter.setPen(QColor(255, 255, 255));
        painter.drawText(label.first, Qt::AlignCenter, label.second);
    }
    painter.restore();
}
