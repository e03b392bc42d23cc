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
//
// A mapped image, once freed, is kept for the next image of the same byte
// size (up to four of them, and 512 MiB or a sixteenth of the memory budget
// in all; none under an address-space limit), so that a step repeated on
// the same canvas writes to memory that is already there. Asking for
// another size unmaps every kept one first.
namespace CanvasImage {

// A width x height ARGB32 image whose pixels are yet to be written.
QImage create(int width, int height);

// The same with every pixel `value`.
QImage filled(int width, int height, QRgb value);

// Bytes held by freed images kept for reuse.
size_t spareBytes();

// Gives the memory of every freed image kept for reuse back to the system.
void releaseSpares();

} // namespace CanvasImage

#endif // CANVASIMAGE_H
