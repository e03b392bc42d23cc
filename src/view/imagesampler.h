#ifndef IMAGESAMPLER_H
#define IMAGESAMPLER_H

#include <QImage>
#include <QPoint>
#include <QRect>

#include "view/viewscale.h"

class QPainter;

// Images as the view draws them at a zoom: every screen pixel takes the
// image pixel that ViewScale puts under it, unsmoothed, so that the pixel
// seen is the pixel the mouse hovers, grabs and marks. Every image the view
// draws (the one shown, the selector, the overlays, the compare view's
// image before) goes through here, so they all line up pixel for pixel.
class ImageSampler
{
public:
    // The part `screenRect` (counted from the image's top left on screen)
    // of `source` at `scale`; pixels beyond the source stay transparent.
    // Null when memory cannot hold it.
    static QImage sampled(const QImage &source, const QRect &screenRect, const ViewScale &scale);

    // Draws `image` at `scale` with its top left at `offset`, only the part
    // within `area` (counted from the image's top left on screen): a 4K
    // image is mostly off screen. At 100 % the image's own pixels are
    // handed over; otherwise that part is sampled, and left unpainted when
    // memory cannot hold it.
    static void draw(QPainter &painter, const QPoint &offset, const QRect &area, const QImage &image,
                     const ViewScale &scale);
};

#endif // IMAGESAMPLER_H
