#ifndef VIEWSCALE_H
#define VIEWSCALE_H

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGlobal>

// The zoom of the image view as an exact fraction, and the one mapping
// between screen pixels and image pixels that painting and the mouse share.
//
// A screen pixel s (counted from the image's left or top edge on screen)
// shows the image pixel whose span contains the screen pixel's centre:
// floor((s + 0.5) / zoom). Everything else is derived from that rule, in
// integers, so that the pixel a point is drawn on, the pixel the mouse
// hovers and the pixel a dragged point is dropped on always agree. At 100 %
// screen pixel s shows image pixel s.
class ViewScale
{
public:
    // 100 %.
    ViewScale() = default;
    // numerator / denominator; both are made at least 1.
    ViewScale(qint64 numerator, qint64 denominator);

    qint64 numerator() const { return num; }
    qint64 denominator() const { return den; }
    double factor() const { return double(num) / double(den); }
    bool isIdentity() const { return num == den; }
    bool operator==(const ViewScale &other) const { return num * other.den == other.num * den; }
    bool operator!=(const ViewScale &other) const { return !(*this == other); }
    bool operator<(const ViewScale &other) const { return num * other.den < other.num * den; }

    // The image pixel shown by screen pixel s; any s, also outside the image.
    int toImage(int s) const;
    QPoint toImage(const QPoint &screen) const;
    // The first screen pixel that shows image pixel i or a later one; the
    // screen pixels of image pixel i are [toScreen(i), toScreen(i + 1)).
    int toScreen(int i) const;
    QPoint toScreen(const QPoint &image) const;
    // The screen pixel a mark for image pixel i is centred on: the middle of
    // its span, or, when the pixel has no screen pixel of its own (zoom below
    // 100 %), the screen pixel that shows the next one.
    int centre(int i) const;
    QPoint centre(const QPoint &image) const;
    // How many screen pixels an image of `size` covers.
    QSize toScreen(const QSize &size) const;
    // The screen rectangle covering the image pixels of `image`.
    QRect toScreen(const QRect &image) const;
    // The image pixels shown by the screen pixels of `screen`.
    QRect toImage(const QRect &screen) const;

    // The zoom steps of zoom in and zoom out, from 1/64 to 32.
    static const ViewScale &minimum();
    static const ViewScale &maximum();
    // The first step above this zoom, or the maximum.
    ViewScale stepIn() const;
    // The last step below this zoom, or the minimum.
    ViewScale stepOut() const;
    // The largest zoom at which `image` fits into `room`, bounded by the
    // minimum and maximum steps; `image` must not be empty.
    static ViewScale fitting(const QSize &image, const QSize &room);
    // This zoom bounded by the minimum and maximum steps.
    ViewScale bounded() const;

private:
    qint64 num = 1;
    qint64 den = 1;
};

#endif // VIEWSCALE_H
