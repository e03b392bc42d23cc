#include "generator/standarderrorcapture.h"

#include <QRecursiveMutex>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Recursive, so that a capture nested on one thread captures into the
// outer one's file rather than waiting for itself.
QRecursiveMutex captureMutex;

} // namespace

StandardErrorCapture::StandardErrorCapture(const QByteArray &linePrefix)
    : prefix(linePrefix)
{
    captureMutex.lock();
#ifdef Q_OS_UNIX
    std::fflush(stderr);
    // An anonymous file in memory: unlike a pipe, it never fills up and
    // blocks the writer, however much is written.
    capture = memfd_create("morvex-stderr", MFD_CLOEXEC);
    if (capture < 0)
        return;
    savedError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (savedError < 0 || dup2(capture, STDERR_FILENO) < 0) {
        if (savedError >= 0)
            ::close(savedError);
        ::close(capture);
        capture = -1;
        savedError = -1;
    }
#endif
}

StandardErrorCapture::~StandardErrorCapture()
{
#ifdef Q_OS_UNIX
    if (capture >= 0) {
        readLines();
        dup2(savedError, STDERR_FILENO);
        ::close(savedError);
        ::close(capture);
        // A line left unfinished is no library message of ours.
        others += pending;
        qint64 written = 0;
        while (written < others.size()) {
            const ssize_t count = ::write(STDERR_FILENO, others.constData() + written, size_t(others.size() - written));
            if (count <= 0)
                break;
            written += count;
        }
    }
#endif
    captureMutex.unlock();
}

QStringList StandardErrorCapture::take()
{
    readLines();
    QStringList lines;
    lines.swap(ours);
    return lines;
}

void StandardErrorCapture::readLines()
{
#ifdef Q_OS_UNIX
    if (capture < 0)
        return;
    std::fflush(stderr);
    char buffer[4096];
    for (;;) {
        // pread, as the write offset is shared with standard error.
        const ssize_t count = ::pread(capture, buffer, sizeof buffer, readOffset);
        if (count <= 0)
            break;
        readOffset += count;
        pending.append(buffer, int(count));
    }
    int lineStart = 0;
    for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', lineStart)) {
        const QByteArray line = pending.mid(lineStart, end - lineStart);
        if (line.startsWith(prefix))
            ours.append(QString::fromLocal8Bit(line).simplified());
        else
            others += line + '\n';
        lineStart = end + 1;
    }
    pending.remove(0, lineStart);
#endif
}
