#include "view/selectorfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPixelFormat>

#include <limits>
#include <new>

#include "generator/imagefile.h"
#include "generator/memorybudget.h"

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("WidgetImageView", text);
}

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

int bytesPerPixelOf(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 8; // the widest a PNG decodes to, 16 bits per channel
    return qMax(1, int((QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8));
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}

} // namespace

bool SelectorFile::sizeFits(const QSize &size, int bytesPerPixel)
{
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels * 4 > std::numeric_limits<int>::max())
        return false;
    // Loading holds the decoded image, its 32-bit copy and the white overlay;
    // a pick then holds the copy, both overlays and the one-bit mask.
    const qint64 loading = pixels * (qMax(bytesPerPixel, 0) + 4 + 4);
    const qint64 picking = pixels * (4 + 4 + 4) + pixels / 8;
    return MemoryBudget::fits(qMax(loading, picking));
}

bool SelectorFile::read(const QString &fileName, QImage *image, QString *error)
{
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    if (!info.exists())
        return fail(error, tr("The selector \"%1\" does not exist.").arg(name));
    if (!info.isFile())
        return fail(error, tr("The selector \"%1\" is not a regular file.").arg(name));
    if (!info.isReadable())
        return fail(error, tr("The selector \"%1\" cannot be read.").arg(name));

    QFile file;
    if (!ImageFile::openRegularFile(fileName, &file))
        return fail(error, tr("The selector \"%1\" cannot be opened as a regular file.").arg(name));

    try {
        QImageReader reader(&file);
        // Only formats whose decoders allocate the size they declare.
        const ImageFile::Declaration declaration = ImageFile::declare(&file, &reader);
        if (declaration.format.isEmpty())
            return fail(error, tr("The selector \"%1\" is not an image that can be read.").arg(name));
        if (!declaration.trusted)
            return fail(error, tr("The selector \"%1\" is a %2 image, whose size cannot be "
                                  "known before decoding it; use a PNG image.")
                                   .arg(name, QString::fromLatin1(declaration.format)));
        const QSize declared = declaration.size;
        if (!declared.isValid() || declared.isEmpty())
            return fail(error, tr("The selector \"%1\" does not declare a valid size.").arg(name));
        if (!sizeFits(declared, bytesPerPixelOf(declaration.imageFormat)))
            return fail(error, tr("The selector \"%1\" is %2 pixels, more than this machine can "
                                  "work with (at most a canvas's size, within %3 of memory).")
                                   .arg(name, sizeText(declared),
                                        MemoryBudget::describe(MemoryBudget::bytes())));

        QImage decoded;
        if (!reader.read(&decoded) || decoded.isNull())
            return fail(error, tr("The selector \"%1\" could not be decoded: %2.")
                                   .arg(name, reader.errorString()));
        // A decoder is free to return another size than it declared.
        if (!sizeFits(decoded.size(), bytesPerPixelOf(decoded.format())))
            return fail(error, tr("The selector \"%1\" is %2 pixels, more than this machine can "
                                  "work with.").arg(name, sizeText(decoded.size())));
        QImage converted = decoded.convertToFormat(QImage::Format_ARGB32);
        if (converted.isNull())
            return fail(error, tr("There is not enough memory for the selector \"%1\".").arg(name));
        image->swap(converted);
        return true;
    } catch (const std::bad_alloc &) {
        return fail(error, tr("There is not enough memory for the selector \"%1\".").arg(name));
    }
}
