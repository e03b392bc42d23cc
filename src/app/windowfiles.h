#ifndef WINDOWFILES_H
#define WINDOWFILES_H

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class QWidget;

// The files the window reads and writes: the dialogs that ask for them,
// opened where WindowSettings says and remembering the folder chosen, the
// types each may be, and the files the window has read its images from (the
// opened photo, the photo points take their colours from, the selector, a
// mask), which a save never replaces.
class WindowFiles
{
    Q_DECLARE_TR_FUNCTIONS(WindowFiles)

public:
    // The dialogs are modal to parent.
    explicit WindowFiles(QWidget *parent);

    static QString pngFilter();
    // A repaired photo may be saved as JPEG too; PNG stays the first choice.
    static QString photoSaveFilter();
    // Every format Qt reads; the reader itself looks at the content, not
    // the name.
    static QString photoFilter();
    // A reason as the end of a sentence: Qt's file errors come without a
    // stop.
    static QString asSentence(const QString &reason);

    // The name of a file to read, or nothing when the dialog is cancelled;
    // `filter` is photoFilter() when empty.
    QString askOpenFileName(const QString &caption, const QString &filter = QString()) const;
    // The name to save under, or nothing when the dialog is cancelled;
    // `filter` is the dialog's list of types, PNG alone when empty. A name
    // without a suffix is a PNG file's.
    QString askSaveFileName(const QString &caption, const QString &filter = QString()) const;

    // An image was read from fileName.
    void addRead(const QString &fileName);
    // Why nothing may be written to fileName (it leads to a file an image
    // was read from), or nothing.
    QString refusal(const QString &fileName) const;

private:
    QWidget *parent;
    QStringList readFiles;
};

#endif // WINDOWFILES_H
