#ifndef SELECTORFILE_H
#define SELECTORFILE_H

#include <QImage>
#include <QSize>
#include <QString>

// Reads a selector image chosen by the user, treating the file as untrusted,
// through InputImageReader: only a regular, readable file is opened (never a
// FIFO, a device or a folder, whose open or read could block forever), its
// declared size is read before anything is decoded, a size beyond what the
// view can hold is refused before a byte of pixel memory is taken, and so is
// a file cut short or that its decoder finds corrupt.
class SelectorFile
{
public:
    // Reads fileName into *image as Format_ARGB32 (the 32-bit values that
    // QImage::pixel gives for the file's own format). Returns false and says
    // why in *error (if given), leaving *image unchanged, for a name that is
    // not a regular readable file, content that is no image Qt reads, that
    // is damaged or that fails to decode, a size that does not fit
    // (sizeFits), and memory that cannot be had.
    static bool read(const QString &fileName, QImage *image, QString *error);

    // Whether the view can hold a selector of `size` whose decoded pixels take
    // `bytesPerPixel` bytes each: no image larger than the largest canvas
    // (every 32-bit image within 2 GB, as for canvases), and the decoded image,
    // its 32-bit copy and the overlays of a pick within the memory budget.
    static bool sizeFits(const QSize &size, int bytesPerPixel);
};

#endif // SELECTORFILE_H
