#include "view/selectorfile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPixelFormat>

#include <limits>
#include <new>

#include "generator/inputimagereader.h"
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
    // Divided rather than multiplied: two sides near 2^31, as a file's
    // header may declare, make more pixels than four times fits in 64 bits.
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > std::numeric_limits<int>::max() / 4)
        return false;
    // Loading holds the decoded image, its 32-bit copy and the white overlay;
    // a pick then holds the copy, both overlays and the one-bit mask.
    const qint64 loading = pixels * (qMax(bytesPerPixel, 0) + 4 + 4);
    const qint64 picking = pixels * (4 + 4 + 4) + pixels / 8;
    return MemoryBudget::fits(qMax(loading, picking));
}

bool SelectorFile::read(const QString &fileName, QImage *image, QString *error)
{
    const QString name = QFileInfo(fileName).fileName();
    try {
        const InputImageReader::Result read = InputImageReader::read(
            fileName, false, [](const QSize &size, QImage::Format format) {
                return sizeFits(size, bytesPerPixelOf(format));
            });
        if (read.failure == InputImageReader::Failure::TooLarge)
            return fail(error, tr("The selector \"%1\" is %2 pixels, more than this machine can "
                                  "work with (at most a canvas's size, within %3 of memory).")
                                   .arg(name, sizeText(read.size), MemoryBudget::describe(MemoryBudget::bytes())));
        if (read.failure != InputImageReader::Failure::None)
            return fail(error, tr("The selector \"%1\" %2.").arg(name, read.problem));
        QImage converted = read.image.convertToFormat(QImage::Format_ARGB32);
        if (converted.isNull())
            return fail(error, tr("There is not enough memory for the selector \"%1\".").arg(name));
        image->swap(converted);
        return true;
    } catch (const std::bad_alloc &) {
        return fail(error, tr("There is not enough memory for the selector \"%1\".").arg(name));
    }
}
