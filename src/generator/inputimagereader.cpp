#include "generator/inputimagereader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cerrno>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "generator/decodermessages.h"
#include "generator/imagedatacheck.h"
#include "generator/imagefile.h"
#include "generator/imagegenerator.h"
#include "generator/standarderrorcapture.h"

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("InputImageReader", text);
}

InputImageReader::Result failed(InputImageReader::Failure failure, const QString &problem,
                                const QSize &size = QSize())
{
    InputImageReader::Result result;
    result.failure = failure;
    result.problem = problem;
    result.size = size;
    return result;
}

// Why a file that could not be reached or opened was not, by the errno of
// the call that failed (0: it is not a regular file).
InputImageReader::Result unreachable(int errorNumber)
{
    using Failure = InputImageReader::Failure;
    switch (errorNumber) {
    case 0:
        return failed(Failure::Unreadable, tr("is not a regular file"));
    case ENOENT:
    case ENOTDIR:
        return failed(Failure::Missing, tr("does not exist"));
    case EACCES:
    case EPERM:
        return failed(Failure::Unreadable, tr("cannot be read: permission denied"));
    default:
        return failed(Failure::Unreadable, tr("cannot be read: %1").arg(qt_error_string(errorNumber)));
    }
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// The file's bytes, mapped for the structure check without moving the file's
// position, which the image reader owns.
class MappedFile
{
public:
    explicit MappedFile(QFile *mappedFile)
        : file(mappedFile)
        , length(mappedFile->size())
        , bytes(length > 0 ? mappedFile->map(0, length) : nullptr)
    {
    }
    ~MappedFile()
    {
        if (bytes)
            file->unmap(bytes);
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    QFile *file;
    qint64 length;
    uchar *bytes;
};

} // namespace

InputImageReader::Result InputImageReader::read(const QString &fileName, bool acceptDamaged, const SizeCheck &fits)
{
    const SizeCheck sizeFits = fits ? fits : [](const QSize &size, QImage::Format) {
        return ImageGenerator::canvasFits(size.width(), size.height());
    };
    if (fileName.isEmpty())
        return failed(Failure::Missing, tr("does not exist"));

#ifdef Q_OS_UNIX
    // stat tells a file that is not there from one on a path that may not
    // be searched, which QFileInfo reports alike as missing.
    struct stat status;
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        return unreachable(errno);
    if (!S_ISREG(status.st_mode))
        return unreachable(0);
#else
    const QFileInfo info(fileName);
    if (!info.exists())
        return unreachable(ENOENT);
    if (!info.isFile())
        return unreachable(0);
#endif
    QFile file;
    int openError = 0;
    if (!ImageFile::openRegularFile(fileName, &file, &openError))
        return unreachable(openError);

    // The data is checked before any decoder reads a byte of it: a chunk or
    // a marker that declares more bytes than the file holds would have the
    // decoder allocate them first, and a 69-byte PNG whose text chunk
    // declares 2 GB cost seconds and 1.6 GB in libpng's hands.
    ImageDataCheck::Verdict verdict;
    {
        const MappedFile mapped(&file);
        verdict = ImageDataCheck::check(mapped.bytes, mapped.length);
    }
    if (!verdict.damage.isEmpty() && !acceptDamaged) {
        if (verdict.size.isValid() && !verdict.size.isEmpty()
            && !sizeFits(verdict.size, QImage::Format_ARGB32))
            return failed(Failure::TooLarge,
                          tr("is %1 pixels, more than this machine can work on").arg(sizeText(verdict.size)),
                          verdict.size);
        return failed(Failure::Damaged, tr("is damaged (%1)").arg(verdict.damage), verdict.size);
    }

    // Caught from before the header is read: libpng speaks of ancillary
    // chunks, and may give up, as it reads the header.
    std::optional<StandardErrorCapture> printed;
    if (file.peek(8) == QByteArray("\x89PNG\r\n\x1a\n", 8))
        printed.emplace("libpng ");
    DecoderMessages messages;
    QStringList damage;
    // What told of damage so far, each once, in the order it was said.
    const auto gather = [&damage, &messages, &printed] {
        QStringList said = messages.damage();
        if (printed)
            said += printed->take();
        for (const QString &message : qAsConst(said)) {
            if (!damage.contains(message))
                damage.append(message);
        }
    };

    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const ImageFile::Declaration declared = ImageFile::declare(&file, &reader);
    if (declared.format.isEmpty())
        return failed(Failure::NotImage, tr("is not an image in a format that can be read"));
    if (!declared.trusted)
        return failed(Failure::NotImage, tr("is a %1 image, whose size cannot be known before decoding it; "
                                            "use a PNG or JPEG image")
                                             .arg(QString::fromLatin1(declared.format)));

    QSize size = declared.size;
    // Qt's readers refuse to report some sizes they will not decode; the
    // header's own tells that such a file is too large, not broken.
    if (!size.isValid())
        size = verdict.size;
    if (size.isValid() && !size.isEmpty() && !sizeFits(size, declared.imageFormat))
        return failed(Failure::TooLarge,
                      tr("is %1 pixels, more than this machine can work on").arg(sizeText(size)), size);
    if (!verdict.damage.isEmpty())
        damage.append(verdict.damage);
    gather();
    if (!damage.isEmpty() && !acceptDamaged)
        return failed(Failure::Damaged, tr("is damaged (%1)").arg(describe(damage)), size);
    if (!size.isValid() || size.isEmpty())
        return failed(Failure::NotImage, tr("does not declare a valid size"));

    QImage image;
    const bool decoded = reader.read(&image) && !image.isNull();
    gather();
    if (!decoded)
        return failed(Failure::Undecodable,
                      damage.isEmpty() ? tr("cannot be decoded: %1").arg(reader.errorString())
                                       : tr("cannot be decoded (%1)").arg(describe(damage)),
                      size);
    // A decoder is free to return another size than it declared.
    if (!sizeFits(image.size(), image.format()))
        return failed(Failure::TooLarge,
                      tr("is %1 pixels, more than this machine can work on").arg(sizeText(image.size())),
                      image.size());
    if (image.width() == 0 || image.height() == 0)
        return failed(Failure::NotImage, tr("holds no pixels"));
    if (!damage.isEmpty() && !acceptDamaged)
        return failed(Failure::Damaged, tr("is damaged (%1)").arg(describe(damage)), image.size());

    Result result;
    result.image = image;
    result.size = image.size();
    result.damage = damage;
    return result;
}

QString InputImageReader::describe(const QStringList &damage)
{
    // libjpeg may warn once per broken segment; the first few say enough.
    const int shown = 3;
    QStringList parts = damage.mid(0, shown);
    if (damage.size() > shown)
        parts.append(QCoreApplication::translate("InputImageReader", "%n more", nullptr, damage.size() - shown));
    return parts.join(QStringLiteral("; "));
}
