#ifndef SELECTORPICK_H
#define SELECTORPICK_H

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>

#include "view/viewscale.h"

class QPainter;

// The selector the view shows while "Partial" picks the area new points may
// land on, and the area last picked from it: the selector faintly under the
// canvas of points, its pure white pixels on top, and the picked pixels
// tinted with their colour. The area itself is AreaPick's, as the command
// line's --area makes it; this class keeps it, as the one-bit mask handed
// out, and shows it.
class SelectorPick
{
public:
    // How strongly the selector shows under the canvas of points: enough to
    // aim at, little enough that the points stand out.
    static constexpr qreal BackdropOpacity = 0.35;

    // The pure white pixels of `image` (32 bits) as opaque white, the rest
    // transparent; null when memory cannot hold it.
    static QImage whitePixels(const QImage &image);

    // Shows `selector` (ARGB32, the values QImage::pixel gives for the
    // file's own format) with its `whiteOverlay` from whitePixels. The last
    // pick is kept until the next one.
    void setSelector(QImage selector, QImage whiteOverlay);
    // Shows no selector at all, as for a file that could not be read: a
    // pick then admits no point.
    void setEmpty();
    // Hides the selector and the picked area; the images and the last mask
    // stay.
    void hide();
    bool isShown() const { return shown; }
    QSize size() const { return image.size(); }
    // The one-bit mask of the last pick: null before the first pick, then
    // valid until the next pick or this object's end.
    QImage *coveredMask() { return mask.get(); }

    // Picks the pixels of the selector's colour at image pixel `imagePos`;
    // `onCanvas` says whether that pixel lies on the canvas. A pixel off the
    // canvas or off the selector picks nothing rather than reading outside
    // the selector. False, with the previous pick kept, when memory cannot
    // hold the new one.
    bool pick(const QPoint &imagePos, bool onCanvas);

    // Draws the selector faintly, within `area` (counted from the image's
    // top left on screen), with the image's top left at `offset`.
    void paintBackdrop(QPainter &painter, const QPoint &offset, const QRect &area,
                       const ViewScale &scale) const;
    // Draws the white pixels while the selector is shown and the picked
    // area once picked, likewise.
    void paintOverlays(QPainter &painter, const QPoint &offset, const QRect &area,
                       const ViewScale &scale) const;

private:
    // The selector as loaded (null before the first load or after a failed
    // one), its white pixels, and the picked area as shown.
    QImage image;
    QImage white;
    QImage pickedOverlay;
    std::unique_ptr<QImage> mask;
    bool shown = false;
    bool picked = false;
};

#endif // SELECTORPICK_H
