#include "generator/imagefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <iterator>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "generator/inputimagereader.h"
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

bool ImageFile::openRegularFile(const QString &fileName, QFile *file, int *errorNumber)
{
    const auto failWith = [errorNumber](int number) {
        if (errorNumber)
            *errorNumber = number;
        return false;
    };
#ifdef Q_OS_UNIX
    // Without O_NONBLOCK a FIFO would block the open itself until a writer
    // comes; the descriptor is checked before QFile takes it.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failWith(errno);
    struct stat status;
    if (fstat(fd, &status) != 0) {
        const int number = errno;
        ::close(fd);
        return failWith(number);
    }
    if (!S_ISREG(status.st_mode) || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failWith(S_ISREG(status.st_mode) ? EIO : 0);
    }
    return true;
#else
    file->setFileName(fileName);
    if (!QFileInfo(fileName).isFile())
        return failWith(0);
    return file->open(QIODevice::ReadOnly) || failWith(EACCES);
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
    // A reader that could not read its header may answer with a value it
    // never set; only a format QImage knows is taken.
    const int imageFormat = int(reader->imageFormat());
    declaration.imageFormat = imageFormat > QImage::Format_Invalid && imageFormat < QImage::NImageFormats
        ? QImage::Format(imageFormat) : QImage::Format_Invalid;
    return declaration;
}

QImage ImageFile::read(const QString &fileName, QString *error)
{
    if (fileName.isEmpty()) {
        fail(error, tr("No file name was given."));
        return QImage();
    }
    const InputImageReader::Result read = InputImageReader::read(fileName);
    if (read.failure != InputImageReader::Failure::None) {
        fail(error, tr("\"%1\" %2.").arg(QFileInfo(fileName).fileName(), read.problem));
        return QImage();
    }
    const QImage image = opaque(read.image);
    if (image.isNull())
        fail(error, tr("\"%1\" is too large to convert.").arg(QFileInfo(fileName).fileName()));
    return image;
}

// The tool reads red, green and blue only; alpha is dropped rather than
// blended, so every pixel keeps the colour the file stores for it.
QImage ImageFile::opaque(const QImage &image)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0, width = result.width(); x < width; ++x)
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
        // Qt's own JPEG default (75) leaves visible blocks around a repaired
        // scratch; 95 keeps a restored photo close to what was repaired.
        if (format == "jpg" || format == "jpeg")
            writer.setQuality(JpegQuality);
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
