/*
 * Turns a file name into a key that is equal for names of one file: the constructor follows links
 * and asks the system for device and inode, and key() falls back to the resolved path where that
 * pair was not obtained.
 */
#include "generator/fileidentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

FileIdentity::FileIdentity(const QString &fileName)
{
    QFileInfo info(fileName);
    // A chain of links is followed as the system follows it, with the same
    // bound, so that a loop ends.
    for (int hops = 0; info.isSymLink() && hops < 40; ++hops)
        info = QFileInfo(info.symLinkTarget());
    // Only the folder is made canonical, since canonicalFilePath is empty for a file that does not
    // exist yet; if the folder is missing too, the cleaned absolute path serves.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    resolved = folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                                : QDir(folder).filePath(info.fileName());
#ifdef Q_OS_UNIX
    struct stat status;
    if (::stat(QFile::encodeName(resolved).constData(), &status) == 0) {
        exists = true;
        device = quint64(status.st_dev);
        inode = quint64(status.st_ino);
    }
#endif
}

QString FileIdentity::key() const
{
    return exists ? QStringLiteral("file %1 %2").arg(device).arg(inode) : QStringLiteral("name ") + resolved;
}

QString FileIdentity::absentKey(const QString &canonicalFolder, const QString &fileName)
{
    // Must build the same text as key() does for an absent file.
    return QStringLiteral("name ") + QDir(canonicalFolder).filePath(fileName);
}

bool FileIdentity::operator==(const FileIdentity &other) const
{
    return key() == other.key();
}
