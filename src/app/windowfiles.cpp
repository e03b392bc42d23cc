/*
 * Asks for file names through Qt's dialogs and refuses a save onto a file that was read. Both
 * dialogs start in the remembered folder and store the new one once a name is chosen. The refusal
 * knows only the names handed to addRead(), so each image read has to be reported there before a
 * save is checked.
 */
#include "app/windowfiles.h"

#include <QByteArray>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>

#include "app/windowsettings.h"
#include "generator/fileidentity.h"

WindowFiles::WindowFiles(QWidget *parentWidget)
    : parent(parentWidget)
{
}

QString WindowFiles::pngFilter()
{
    return tr("PNG Images (*.png)");
}

QString WindowFiles::photoSaveFilter()
{
    return pngFilter() + QStringLiteral(";;") + tr("JPEG Images (*.jpg *.jpeg)");
}

QString WindowFiles::photoFilter()
{
    QStringList patterns;
    // Qt gives bare format names: "png" becomes "*.png", and spaces join the patterns into one
    // filter.
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return tr("Images (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

QString WindowFiles::asSentence(const QString &reason)
{
    // An empty reason stays empty instead of turning into a lone stop.
    if (reason.isEmpty() || reason.endsWith(QLatin1Char('.')))
        return reason;
    return reason + QLatin1Char('.');
}

QString WindowFiles::askOpenFileName(const QString &caption, const QString &filter) const
{
    const QString fileName = QFileDialog::getOpenFileName(parent, caption, WindowSettings::startFolder(),
                                                          filter.isEmpty() ? photoFilter() : filter);
    if (!fileName.isEmpty())
        WindowSettings::rememberFolder(fileName);
    return fileName;
}

QString WindowFiles::askSaveFileName(const QString &caption, const QString &filter) const
{
    // A cancelled dialog gives an empty name, for which nothing is written.
    // The dialog offers PNG first, so a name typed without a suffix means a
    // PNG file; left as it is, it would name no format and save nothing.
    QString fileName = QFileDialog::getSaveFileName(parent, caption, WindowSettings::startFolder(),
                                                    filter.isEmpty() ? pngFilter() : filter);
    if (fileName.isEmpty())
        return fileName;
    WindowSettings::rememberFolder(fileName);
    // Only the part after the last dot counts: "scan" becomes "scan.png", while "scan.v2" has the
    // suffix "v2" and is left alone.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".png");
    return fileName;
}

void WindowFiles::addRead(const QString &fileName)
{
    readFiles.append(fileName);
}

QString WindowFiles::refusal(const QString &fileName) const
{
    const FileIdentity target(fileName);
    for (const QString &read : readFiles) {
        // Identities are made at each call, as addRead() keeps names only. The first match
        // decides, so a name added twice does no harm.
        if (FileIdentity(read) == target) {
            return tr("%1 is the file %2 was read from; nothing was written. Save under another "
                      "name so that the original stays as it is.")
                .arg(QDir::toNativeSeparators(fileName), QFileInfo(read).fileName());
        }
    }
    return QString();
}
