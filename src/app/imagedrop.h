#ifndef IMAGEDROP_H
#define IMAGEDROP_H

#include <QObject>
#include <QString>

class QMimeData;
class QWidget;

// Lets a file dragged from a file manager onto a widget (the main window)
// open as if chosen in "Open image…": a drag of one local file is accepted,
// anything else is turned away before the drop, and the dropped file's name
// is handed on. What the file holds is for the reader to judge.
class ImageDrop : public QObject
{
    Q_OBJECT

public:
    // Watches `target`, which takes drops from then on.
    explicit ImageDrop(QWidget *target);

    // The local file a drag carries, or an empty name when it carries
    // anything else (several files, a web address, text).
    static QString droppedFile(const QMimeData *data);

signals:
    void fileDropped(const QString &fileName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif // IMAGEDROP_H
