#ifndef SMALLDISK_H
#define SMALLDISK_H

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

// A small file system of its own, mounted over a temporary folder, so that a
// disk can be filled without touching the machine's. Mounting needs root;
// where it fails, isValid() is false and the test says so and skips.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes)
    {
        if (!folder.isValid() || geteuid() != 0)
            return;
        mounted = QProcess::execute(QStringLiteral("mount"),
                                    { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                      QStringLiteral("size=%1").arg(bytes), QStringLiteral("tmpfs"),
                                      folder.path() })
            == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), { QStringLiteral("-l"), folder.path() });
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isValid() const { return mounted; }
    QString filePath(const QString &name) const { return folder.filePath(name); }

    // Fills the disk until `free` bytes are left.
    bool fill(qint64 free) const
    {
        QStorageInfo storage(folder.path());
        storage.refresh();
        const qint64 size = storage.bytesAvailable() - free;
        QFile filler(filePath(QStringLiteral("filler")));
        return size >= 0 && filler.open(QIODevice::WriteOnly) && filler.write(QByteArray(int(size), 'x')) == size
            && filler.flush();
    }

private:
    QTemporaryDir folder;
    bool mounted = false;
};

#endif // SMALLDISK_H
