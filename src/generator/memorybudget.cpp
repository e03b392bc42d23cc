#include "generator/memorybudget.h"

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

qint64 machineBytes()
{
    qint64 total = 0;
#ifdef Q_OS_UNIX
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        total = qint64(pages) * pageSize;
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const qint64 addressSpace = limit.rlim_cur > rlim_t(std::numeric_limits<qint64>::max())
            ? std::numeric_limits<qint64>::max() : qint64(limit.rlim_cur);
        total = total > 0 ? qMin(total, addressSpace) : addressSpace;
    }
#endif
    return total;
}

} // namespace

qint64 MemoryBudget::bytes()
{
    const qint64 machine = machineBytes();
    const qint64 lowered = ceiling.load();
    if (lowered > 0)
        return machine > 0 ? qMin(machine, lowered) : lowered;
    return machine;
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

QString MemoryBudget::describe(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}
