#ifndef COMPAREOVERLAY_H
#define COMPAREOVERLAY_H

#include <QImage>
#include <QObject>

#include "view/viewlayer.h"

class WidgetImageView;

// Before and after side by side in the image view, at its zoom and scroll:
// while shown, the view's own image (the repaired one) is drawn right of a
// divider and the image before the repair left of it, each pixel where it
// belongs, with "Before" and "After" written beside the divider at the top.
// Dragging anywhere over the view moves the divider to the mouse. The
// divider sits between two image columns, so it stays on the same pixels
// while the user zooms and scrolls.
class CompareOverlay : public QObject, public ViewLayer
{
    Q_OBJECT

public:
    // A child of `view`, painting over it for the view's whole life.
    explicit CompareOverlay(WidgetImageView *view);
    ~CompareOverlay() override;

    // The image left of the divider, lent: it must stay valid while shown
    // (the generator's output image).
    void setBefore(const QImage *before);
    void setShown(bool shown);
    bool isShown() const { return shown; }
    // The first image column right of the divider, from 0 (all after) to
    // the image's width (all before).
    void setDividerColumn(int column);
    int dividerColumn() const { return column; }

    void paintLayer(QPainter &painter, const QRect &exposed) override;

signals:
    void dividerMoved(int column);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int dividerX() const;
    void moveTo(int widgetX);
    int imageWidth() const;

    WidgetImageView *view;
    const QImage *before = nullptr;
    bool shown = false;
    bool dragging = false;
    // Placed in the middle on the first show.
    int column = -1;
};

#endif // COMPAREOVERLAY_H
