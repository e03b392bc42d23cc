#ifndef IMAGEFILE_H
#define IMAGEFILE_H

#include <QImage>
#include <QString>

class WorkProgress;

// Reads photos from files and writes images to files safely: a photo is
// checked before it is decoded, and a write goes through a temporary file that
// replaces the named one only once it is complete, so a failed write never
// leaves a partial file nor destroys an existing one.
class ImageFile
{
public:
    // Reads an image in any format Qt reads (PNG, JPEG, ...), turned upright
    // as its metadata asks, and returns it as an opaque ARGB32 image: every
    // pixel keeps its stored red, green and blue, and its alpha becomes 255.
    // Only a regular, readable file is opened, so a FIFO or a device never
    // blocks the caller, and its declared size is checked against
    // ImageGenerator::canvasFits before any pixel is decoded. Returns a null
    // image, with a sentence for the user in *error when error is not null,
    // for a missing, unreadable or non-regular file, data no image format
    // recognises, a size canvasFits refuses, an empty image, or pixels that
    // fail to decode.
    static QImage read(const QString &fileName, QString *error = nullptr);

    // The image in QImage::Format_ARGB32 with every alpha at 255 and red,
    // green and blue as stored (not blended): how a photo enters the tool.
    static QImage opaque(const QImage &image);

    // Writes image to fileName in the format its suffix names. Returns false,
    // with a sentence for the user in *error when error is not null, for a
    // null image, an empty name, a suffix naming no format Qt writes, or a
    // file that cannot be opened, written or committed. PNG files go
    // through PngWriter, which reports to progress and stops when it is
    // cancelled (false, and the named file is left as it was).
    static bool write(const QImage &image, const QString &fileName, QString *error = nullptr,
                      WorkProgress *progress = nullptr);
};

#endif // IMAGEFILE_H
