#ifndef IMAGEFILE_H
#define IMAGEFILE_H

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QFile;
class QImageReader;
class QSaveFile;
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
    // The file goes through InputImageReader, whose checks it passes or
    // fails with: a missing, unreadable or non-regular file, data no trusted
    // format recognises, a size ImageGenerator::canvasFits refuses (known
    // before any pixel is decoded), data too short for its declared size, a
    // decoder's warning of damage, or pixels that fail to decode. Returns a
    // null image then, with a sentence for the user in *error when error is
    // not null.
    static QImage read(const QString &fileName, QString *error = nullptr);

    // Opens fileName for reading, into *file, only if it is a regular file
    // at the moment of opening: it is opened without waiting for a writer,
    // so a FIFO swapped in after a QFileInfo check never blocks the caller.
    // On failure *errorNumber, when given, is the errno of the call that
    // failed, or 0 for a file that is not regular.
    static bool openRegularFile(const QString &fileName, QFile *file, int *errorNumber = nullptr);

    // What an image file tells of itself before any pixel is decoded.
    struct Declaration
    {
        // The format the reader found in the content, in lower case; empty
        // when no format Qt reads recognises it.
        QByteArray format;
        // Whether the format's decoder allocates the size its header
        // declares: PNG, JPEG, BMP, the PNM family, XBM, XPM, and GIF, whose
        // decoder makes every frame at the size of its logical screen,
        // which is read from the file's header. An icon may hold a PNG of
        // any size, and other formats are not known well enough.
        bool trusted = false;
        // The size the decoder will allocate, for a trusted format;
        // invalid when the header declares none.
        QSize size;
        // The pixel format the decoder declares (Format_Invalid if none).
        QImage::Format imageFormat = QImage::Format_Invalid;
    };
    // Reads the declaration of the image in *file (open, at its start) with
    // *reader, which must read from *file; decodes nothing and leaves the
    // reader ready to read the image.
    static Declaration declare(QFile *file, QImageReader *reader);

    // The image in QImage::Format_ARGB32 with every alpha at 255 and red,
    // green and blue as stored (not blended): how a photo enters the tool.
    static QImage opaque(const QImage &image);

    // The quality a JPEG file is written with.
    static constexpr int JpegQuality = 95;

    // Writes image to fileName in the format its suffix names (JPEG at
    // JpegQuality). Returns false,
    // with a sentence for the user in *error when error is not null, for a
    // null image, an empty name, a suffix naming no format Qt writes, or a
    // file that cannot be opened, written or committed. PNG files go
    // through PngWriter, which reports to progress and stops when it is
    // cancelled (false, and the named file is left as it was).
    static bool write(const QImage &image, const QString &fileName, QString *error = nullptr,
                      WorkProgress *progress = nullptr);

    // Replaces the named file with what was written to *file (open, for
    // writing) only if every byte of it reached the disk; otherwise discards
    // it, leaves the named file as it was and returns false, with the
    // system's reason ("No space left on device") in *error when error is
    // not null. Every file this tool writes goes through it.
    static bool commit(QSaveFile *file, QString *error = nullptr);

    // The reason a write to *file failed, or otherwise when the system gives
    // none. Writes to the file, which the caller then discards.
    static QString writeFailure(QSaveFile *file, const QString &otherwise);
};

#endif // IMAGEFILE_H
