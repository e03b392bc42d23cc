#ifndef ADDRESSSPACE_H
#define ADDRESSSPACE_H

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

// Runs parts of a test in a child process whose address space is limited
// (RLIMIT_AS), so that memory really runs out where the test says: the test
// executable starts itself again with "--probe NAME ARGS..." and the child
// reports through its exit code and its output.

// AddressSanitizer reserves terabytes of address space for its shadow
// memory, so a limit on it ends the process at once; such builds skip these
// tests.
#if defined(__SANITIZE_ADDRESS__)
#define MORVEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVEX_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef MORVEX_ADDRESS_SANITIZER
#define MORVEX_ADDRESS_SANITIZER 0
#endif

// Bytes of address space the process holds now.
inline qint64 addressSpaceInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Makes every large allocation a mapping of its own, returned to the system
// when freed, and keeps every thread on the one heap, so that the address
// space in use is what the process holds: glibc otherwise raises its
// threshold after the first large free, keeping later blocks in a heap whose
// free parts still count as in use, and gives each thread a heap of its own
// with 64 MB reserved, into which an allocation that fails elsewhere falls.
inline void mapLargeAllocations()
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 1);
}

// Lets the process take at most `extra` more bytes of address space than it
// holds now. Only the soft limit moves, so liftAddressSpaceLimit() can undo it.
inline bool limitAddressSpace(qint64 extra)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = rlim_t(addressSpaceInUse() + extra);
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

inline bool liftAddressSpaceLimit()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Runs this executable again as "--probe ARGS..." and returns its output;
// *crashed tells whether it ended by a signal, *exitCode its exit code.
inline QByteArray runProbe(const QStringList &arguments, bool *crashed, int *exitCode)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList{ QStringLiteral("--probe") } + arguments);
    child.waitForFinished(-1);
    *crashed = child.exitStatus() != QProcess::NormalExit;
    *exitCode = child.exitCode();
    return child.readAll();
}

#endif // ADDRESSSPACE_H
