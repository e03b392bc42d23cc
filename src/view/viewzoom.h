#ifndef VIEWZOOM_H
#define VIEWZOOM_H

#include <QPoint>
#include <QSize>

#include "view/viewscale.h"

class QEvent;
class QImage;
class QObject;
class QScrollArea;
class QWidget;

// The zoom of the image view and how it follows the scroll area the view
// sits in. The image is centred in the view, and the view's minimum size is
// the image at the zoom with its frame, which is what the scroll area
// scrolls. A change of zoom scrolls so that the image pixel under an anchor
// (the mouse, the middle of what is in sight) stays under it, and the zoom
// can follow the area's size: 100 %, or fitted where the image is larger (a
// new image size), or fitted whatever the size (until the user zooms).
class ViewZoom
{
public:
    // How the zoom follows the scroll area: kept as the user set it, 100 %
    // or fitted when the image is larger, or fitted.
    enum class Mode { Fixed, Automatic, Fit };

    // Zooms `zoomed`, whose minimum size and scroll position it sets.
    explicit ViewZoom(QWidget *zoomed);

    const ViewScale &scale() const { return current; }
    void setMode(Mode mode) { zoomMode = mode; }

    // Where the top-left pixel of an image of `imageSize` lies in the view:
    // centred, rounded down on each side.
    QPoint imageOffset(const QSize &imageSize) const;

    // Finds the scroll area whose contents hold the view, once it is there,
    // and has the view's eventFilter hear its viewport.
    void followScrollArea();
    // Whether `event` is a resize of the scroll area's viewport to which the
    // zoom must be fitted again. The viewport is compared by pointer only:
    // while the scroll area is being destroyed its viewport still sends
    // events, and the area must not be called then.
    bool followsResize(const QObject *watched, const QEvent *event) const;

    // Sets the zoom the mode asks for `image` in the scroll area; nothing
    // while the mode is Fixed, there is no image, or the area is not on
    // screen yet (its size means nothing before; its first resize comes
    // here again). True when the zoom changed.
    bool applyMode(const QImage *image);
    // Sets the zoom, keeping the image pixel under `anchor` (view
    // coordinates) under it when the view sits in a scroll area on screen;
    // the view's minimum size follows `image` at the new zoom. True when the
    // zoom changed.
    bool setScale(const ViewScale &zoom, const QPoint &anchor, const QImage *image);
    // Makes the view large enough for `image` at the zoom and its frame;
    // nothing without an image.
    void fitMinimumSize(const QImage *image);

    // Adds a turn of the mouse wheel, in eighths of a degree, and returns the
    // zoom one step in or out for each whole notch turned so far: the
    // fractions of a notch that fine-grained wheels send add up.
    ViewScale turnWheel(int angleDelta);

private:
    QScrollArea *scrollArea() const;
    QSize roomForImage() const;

    QWidget *view;
    ViewScale current;
    Mode zoomMode = Mode::Automatic;
    QScrollArea *scrollHost = nullptr;
    QObject *scrollViewport = nullptr;
    int wheelRemainder = 0;
};

#endif // VIEWZOOM_H
