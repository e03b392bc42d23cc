#include "generator/imagefile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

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

} // namespace

bool ImageFile::write(const QImage &image, const QString &fileName, QString *error)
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
    QImageWriter writer(&file, format);
    if (!writer.write(image)) {
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                                    : writer.errorString();
        file.cancelWriting();
        return fail(error, reason);
    }
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}
