#ifndef STANDARDERRORCAPTURE_H
#define STANDARDERRORCAPTURE_H

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

// Takes what is written to standard error while it lives, for a library that
// writes there itself rather than through Qt's message handler: Qt's PNG
// reader leaves libpng with its default error handler, which prints
// "libpng error: ..." to stderr before the read gives up, where
// DecoderMessages cannot catch it.
//
// Standard error belongs to the whole process, so one object lives at a time
// (a second one waits for the first to end), and lines of other threads
// written meanwhile are written back to standard error when it ends. Lines
// that begin with `prefix` are the caller's: take() hands them over, and
// those still untaken when the object ends are dropped.
class StandardErrorCapture
{
public:
    explicit StandardErrorCapture(const QByteArray &prefix);
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

    // The whole lines beginning with the prefix written since the last
    // call; the others are kept to be written back.
    QStringList take();

private:
    void readLines();

    QByteArray prefix;
    int capture = -1;
    int savedError = -1;
    qint64 readOffset = 0;
    QByteArray pending;
    QStringList ours;
    QByteArray others;
};

#endif // STANDARDERRORCAPTURE_H
