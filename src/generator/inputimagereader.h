#ifndef INPUTIMAGEREADER_H
#define INPUTIMAGEREADER_H

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

// Reads an image file the user gave as input (a photo, a damage mask, a
// selector), treating it as untrusted, with every check in one place for the
// window and morvex-cli alike. In order:
// - only a regular file is opened (ImageFile::openRegularFile), and a file
//   that is missing or cannot be reached is told apart from one that exists
//   but may not be read (a folder on its path that cannot be entered);
// - only formats whose decoders allocate the size their headers declare
//   (ImageFile::declare), and that size, read by Qt or from the header
//   itself (ImageDataCheck), must fit before a pixel is decoded;
// - the data must be able to hold that image (ImageDataCheck), so that a
//   file cut short costs no decoding of the rows it lacks;
// - what the decoder says while it works is caught (DecoderMessages): a
//   warning of damage refuses the image, a harmless one is dropped, and none
//   reaches standard error.
// A damaged file may be let through on request, with what was wrong with it.
class InputImageReader
{
public:
    enum class Failure {
        None,
        Missing,     // no such file, or no name
        Unreadable,  // not a regular file, or not to be read (permission, I/O)
        NotImage,    // no format that is read, a format not trusted, no valid size
        Damaged,     // truncated or corrupt; may be let through on request
        Undecodable, // passed every check but the decoder failed
        TooLarge,    // the declared or decoded size does not fit
    };

    struct Result
    {
        // The image as decoded, turned upright as its metadata asks, in the
        // decoder's format; null on failure.
        QImage image;
        Failure failure = Failure::None;
        // What is wrong, as a phrase that follows the file's name in quotes:
        // "does not exist", "cannot be read: permission denied",
        // "is damaged (Premature end of JPEG file)".
        QString problem;
        // The size the file declares (or decoded to), when one is known.
        QSize size;
        // What told of damage in an image let through (describe() joins it);
        // empty for a sound image.
        QStringList damage;
    };

    // Whether an image of `size` whose decoder produces `format` may be
    // decoded and held.
    using SizeCheck = std::function<bool(const QSize &size, QImage::Format format)>;

    // Reads fileName. A damaged image is refused unless acceptDamaged; then
    // it is returned with what told of its damage. fits decides the size
    // (ImageGenerator::canvasFits when none is given).
    static Result read(const QString &fileName, bool acceptDamaged = false, const SizeCheck &fits = SizeCheck());

    // What told of damage, as one parenthesis's content: the first few
    // messages, joined.
    static QString describe(const QStringList &damage);
};

#endif // INPUTIMAGEREADER_H
