#ifndef AREAPICK_H
#define AREAPICK_H

#include <QImage>
#include <QSize>
#include <QtGlobal>

// The area new points may land on, picked from a selector image by colour:
// the "Partial" area of the window, where a click on the selector picks the
// colour under it, and morvex-cli's --area with --area-color. Both make it
// here, so that one selector and one colour admit the same pixels.
class AreaPick
{
public:
    // The pixels of selector whose colour, as QImage::pixel gives it for the
    // selector in Format_ARGB32 (alpha included), is exactly `colour`: a
    // one-bit image (Format_Mono) of the selector's size with index 1 there
    // and 0 elsewhere, the area that createInputImage and addInputPoints
    // take. A null image for an empty selector, and where memory cannot
    // hold the mask or the selector's 32-bit form.
    static QImage pick(const QImage &selector, QRgb colour);

    // The pixels of area (a one-bit image as pick makes it, Format_Mono,
    // index 1) that lie on a canvas of `canvas` size laid over it from the
    // top left; 0 for a null area.
    static qint64 pixelsOn(const QImage &area, const QSize &canvas);
};

#endif // AREAPICK_H
