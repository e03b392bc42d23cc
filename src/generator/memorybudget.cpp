#include "generator/memorybudget.h"

#include <QByteArray>
#include <QFile>
#include <QLocale>

#include <atomic>
#include <limits>

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>
#endif
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

std::atomic<qint64> ceiling{0};
std::atomic<qint64> injectedAvailable{0};

// The first number on the line of /proc/meminfo that starts with `key`, in
// bytes; -1 where the file or the line cannot be read.
qint64 memInfoBytes(const QByteArray &key)
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The file is a few kilobytes and made fresh for each read; readLine
    // on it would ask the kernel for it line by line.
    const QByteArray text = file.readAll();
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith(key))
            continue;
        const QList<QByteArray> fields = line.mid(key.size()).simplified().split(' ');
        bool ok = false;
        const qint64 value = fields.value(0).toLongLong(&ok);
        if (!ok || value < 0)
            return -1;
        return fields.value(1) == "kB" ? value * 1024 : value;
    }
    return -1;
}

qint64 physicalBytes()
{
#ifdef Q_OS_UNIX
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return qint64(pages) * pageSize;
#endif
    return 0;
}

// Bytes of address space the process has mapped now; -1 where unknown.
qint64 mappedBytes()
{
#ifdef Q_OS_UNIX
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong(&ok);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!ok || pageSize <= 0)
        return -1;
    return pages * pageSize;
#else
    return -1;
#endif
}

} // namespace

qint64 MemoryBudget::systemAvailable()
{
    const qint64 available = memInfoBytes(QByteArrayLiteral("MemAvailable:"));
    return available >= 0 ? available : physicalBytes();
}

qint64 MemoryBudget::addressSpaceLeft()
{
#ifdef Q_OS_UNIX
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    const qint64 addressSpace = limit.rlim_cur > rlim_t(std::numeric_limits<qint64>::max())
        ? std::numeric_limits<qint64>::max() : qint64(limit.rlim_cur);
    // Unknown, the whole limit is what can be said.
    const qint64 mapped = mappedBytes();
    return mapped < 0 ? addressSpace : qMax<qint64>(0, addressSpace - mapped);
#else
    return -1;
#endif
}

qint64 MemoryBudget::bytes()
{
    const qint64 injected = injectedAvailable.load();
    qint64 budget = injected > 0 ? injected : systemAvailable();
    const qint64 left = addressSpaceLeft();
    // An address space used up to its limit leaves a budget of nothing,
    // which must not read as "nothing is known".
    if (left >= 0)
        budget = budget > 0 ? qMin(budget, qMax<qint64>(left, 1)) : qMax<qint64>(left, 1);
    const qint64 lowered = ceiling.load();
    if (lowered > 0)
        budget = budget > 0 ? qMin(budget, lowered) : lowered;
    return budget;
}

bool MemoryBudget::fits(qint64 needed)
{
    if (needed < 0)
        return false;
    const qint64 budget = bytes();
    return budget <= 0 || needed <= budget;
}

void MemoryBudget::spareAddressSpace()
{
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, 1);
#endif
}

void MemoryBudget::setCeiling(qint64 bytes)
{
    ceiling.store(qMax<qint64>(0, bytes));
}

void MemoryBudget::setAvailable(qint64 bytes)
{
    injectedAvailable.store(qMax<qint64>(0, bytes));
}

QString MemoryBudget::describe(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}
