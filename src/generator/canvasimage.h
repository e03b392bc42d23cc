#ifndef CANVASIMAGE_H
#define CANVASIMAGE_H

#include <QImage>

// The canvas's large ARGB32 images. The first write to a freshly allocated
// image of tens of megabytes costs the system one page fault per 4 KiB page,
// which on a new canvas takes longer than the transform writing it. So an
// image of a few megabytes or more is mapped on its own, in huge pages where
// the system allows them (MADV_HUGEPAGE: 2 MiB per fault), and a filled one
// is filled on every core, so that its pages are faulted in side by side.
// Smaller images are QImage's own. Either way the result is an ordinary
// QImage, copied on write like any other; a null image where memory runs out.
namespace CanvasImage {

// A width x height ARGB32 image whose pixels are yet to be written.
QImage create(int width, int height);

// The same with every pixel `value`.
QImage filled(int width, int height, QRgb value);

} // namespace CanvasImage

#endif // CANVASIMAGE_H
