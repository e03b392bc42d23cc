#include "generator/imagefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <iterator>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "generator/imagegenerator.h"
#include "generator/pngwriter.h"
#include "generator/workprogress.h"

namespace {

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("ImageFile", text);
}

// The logical screen of a GIF file: the size of every image its decoder
// makes, whatever the frames declare.
QSize gifScreenSize(const QByteArray &head)
{
    if (head.size() < 10)
        return QSize();
    const auto byte = [&head](int i) { return int(uchar(head.at(i))); };
    return QSize(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8);
}

} // namespace

bool ImageFile::openRegularFile(const QString &fileName, QFile *file)
{
#ifdef Q_OS_UNIX
    // Without O_NONBLOCK a FIFO would block the open itself until a writer
    // comes; the descriptor is checked before QFile takes it.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    file->setFileName(fileName);
    return file->open(QIODevice::ReadOnly);
#endif
}

ImageFile::Declaration ImageFile::declare(QFile *file, QImageReader *reader)
{
    Declaration declaration;
    const QByteArray head = file->peek(16);
    reader->setDecideFormatFromContent(true);
    if (!reader->canRead())
        return declaration;
    declaration.format = reader->format().toLower();
    static const QByteArray trusted[] = { "png", "bmp", "pbm", "pgm", "ppm", "xbm", "xpm",
                                          "jpeg", "jpg", "gif" };
    declaration.trusted = std::find(std::begin(trusted), std::end(trusted), declaration.format)
        != std::end(trusted);
    if (!declaration.trusted)
        return declaration;
    declaration.size = reader->size();
    if (declaration.format == "gif")
        declaration.size = declaration.size.expandedTo(gifScreenSize(head));
    declaration.imageFormat = reader->imageFormat();
    return declaration;
}

QImage ImageFile::read(const QString &fileName, QString *error)
{
    const QString name = QFileInfo(fileName).fileName();
    if (fileName.isEmpty()) {
        fail(error, tr("No file name was given."));
        return QImage();
    }
    // Opening a FIFO would wait for a writer and a device could deliver
    // without end, so only regular files are opened at all.
    const QFileInfo info(fileName);
    if (!info.exists()) {
        fail(error, tr("\"%1\" does not exist.").arg(name));
        return QImage();
    }
    if (!info.isFile()) {
        fail(error, tr("\"%1\" is not a regular file.").arg(name));
        return QImage();
    }
    QFile file;
    if (!openRegularFile(fileName, &file)) {
        fail(error, tr("\"%1\" cannot be opened for reading.").arg(name));
        return QImage();
    }

    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const Declaration declared = declare(&file, &reader);
    if (declared.format.isEmpty()) {
        fail(error, tr("\"%1\" is not an image in a format that can be read.").arg(name));
        return QImage();
    }
    if (!declared.trusted) {
        fail(error, tr("\"%1\" is a %2 image, whose size cannot be known before decoding it; "
                       "use a PNG or JPEG image.")
                        .arg(name, QString::fromLatin1(declared.format)));
        return QImage();
    }
    // The header's size decides before the pixels are decoded, so a small
    // file that declares a huge image costs nothing.
    if (!declared.size.isValid()) {
        fail(error, tr("\"%1\" does not declare a valid size.").arg(name));
        return QImage();
    }
    if (!ImageGenerator::canvasFits(declared.size.width(), declared.size.height())) {
        fail(error, tr("\"%1\" is %2 x %3 pixels, more than this machine can work on.")
                        .arg(name).arg(declared.size.width()).arg(declared.size.height()));
        return QImage();
    }
    QImage image;
    if (!reader.read(&image)) {
        fail(error, tr("\"%1\" cannot be decoded: %2").arg(name, reader.errorString()));
        return QImage();
    }
    if (!ImageGenerator::canvasFits(image.width(), image.height())) {
        fail(error, tr("\"%1\" is %2 x %3 pixels, more than this machine can work on.")
                        .arg(name).arg(image.width()).arg(image.height()));
        return QImage();
    }
    if (image.width() == 0 || image.height() == 0) {
        fail(error, tr("\"%1\" holds no pixels.").arg(name));
        return QImage();
    }

    image = opaque(image);
    if (image.isNull())
        fail(error, tr("\"%1\" is too large to convert.").arg(name));
    return image;
}

// The tool reads red, green and blue only; alpha is dropped rather than
// blended, so every pixel keeps the colour the file stores for it.
QImage ImageFile::opaque(const QImage &image)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    return result;
}

bool ImageFile::write(const QImage &image, const QString &fileName, QString *error,
                      WorkProgress *progress)
{
    if (image.isNull())
        return fail(error, tr("There is no image to save."));
    if (fileName.isEmpty())
        return fail(error, tr("No file name was given."));
    const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format))
        return fail(error, tr("\"%1\" names no image format that can be written; use .png.")
                               .arg(QFileInfo(fileName).suffix()));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    if (format == "png") {
        if (!PngWriter::write(image, &file, progress)) {
            const QString reason = progress && progress->isCancelled()
                ? tr("Saving was cancelled.")
                : writeFailure(&file, tr("The image could not be encoded."));
            file.cancelWriting();
            return fail(error, reason);
        }
    } else {
        QImageWriter writer(&file, format);
        if (!writer.write(image)) {
            const QString reason = writeFailure(&file, writer.errorString());
            file.cancelWriting();
            return fail(error, reason);
        }
    }
    return commit(&file, error);
}

bool ImageFile::commit(QSaveFile *file, QString *error)
{
    // QSaveFile::commit() renames the temporary file over the named one even
    // when writing its last buffered bytes fails, so a full disk would leave a
    // truncated or empty file in place of the old one. Flushing first finds
    // the failure while the old file is still there.
    if (!file->flush() || file->error() != QFileDevice::NoError) {
        const QString reason = writeFailure(file, tr("The file could not be written."));
        file->cancelWriting();
        return fail(error, reason);
    }
    if (!file->commit())
        return fail(error, file->errorString());
    return true;
}

QString ImageFile::writeFailure(QSaveFile *file, const QString &otherwise)
{
    // A short write sets no reason, and a flush that wrote part of the buffer
    // sets an empty one. The file is discarded anyway, so one more byte is
    // written to it: that write fails with the reason the system gives,
    // such as a full disk.
    const QString unknown = QFile().errorString();
    if (file->error() == QFileDevice::NoError || file->errorString() == unknown) {
        file->write("", 1);
        file->flush();
    }
    if (file->error() != QFileDevice::NoError && file->errorString() != unknown)
        return file->errorString();
    return otherwise;
}
