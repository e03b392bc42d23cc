#ifndef FILEIDENTITY_H
#define FILEIDENTITY_H

#include <QString>
#include <QtGlobal>

// Which file a name leads to, so that a write can be refused before it
// replaces a file that the same run reads or writes under another name: a
// symbolic link, "..", "./" or a second hard link all lead to the same file.
class FileIdentity
{
public:
    // The file fileName leads to. Symbolic links are followed, as a save
    // through one writes to its target; a name whose file does not exist yet
    // is told apart by its folder's canonical path and its own name.
    explicit FileIdentity(const QString &fileName);

    // The path the name resolves to, for a message.
    QString path() const { return resolved; }

    // Equal for two names of one file, and for two names of one file yet to
    // be written; for a set of the files a run touches.
    QString key() const;

    // The key of fileName in canonicalFolder, a folder that holds no entry
    // of that name: for the many names of a batch, without asking the system
    // about each.
    static QString absentKey(const QString &canonicalFolder, const QString &fileName);

    bool operator==(const FileIdentity &other) const;
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }

private:
    QString resolved;
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
};

#endif // FILEIDENTITY_H
