#ifndef MEMORYBUDGET_H
#define MEMORYBUDGET_H

#include <QString>
#include <QtGlobal>

// How much memory the tool may plan to take now, so that a step too large
// for what the machine has free is refused before it starts rather than
// ended by the system half-way, or left to push everything else into swap.
// The budget is the memory the system says is available (MemAvailable in
// /proc/meminfo: free memory and the caches it can drop), or, under an
// address-space limit (ulimit -v), the part of that limit the process has
// not mapped yet, whichever is smaller. Both move as memory is taken and
// given back, so the budget is asked for at each check. Every allocation is
// still checked: the budget only turns away what cannot fit now.
class MemoryBudget
{
public:
    // The budget in bytes; 0 when nothing is known, which bounds nothing.
    static qint64 bytes();

    // Whether `needed` bytes fit within the budget. Negative needs do not.
    static bool fits(qint64 needed);

    // Under a limit on address space (ulimit -v), keeps malloc to one heap
    // for every thread. glibc gives each thread a heap of its own, 64 MB of
    // address space apiece; under the limit a thread that cannot have one
    // tries again at every allocation, which made a batch of small runs
    // thirty times slower. Call first thing in main().
    static void spareAddressSpace();

    // Lowers the budget for the rest of the process (a harness that must
    // stay small, a test); 0 returns to the machine's own figures.
    static void setCeiling(qint64 bytes);

    // Takes `bytes` as the memory available in place of what the system
    // says, for the rest of the process: a test whose canvases must fit, or
    // not, whatever else the machine runs. The address-space limit and the
    // ceiling still apply. 0 asks the system again.
    static void setAvailable(qint64 bytes);

    // The memory the system says is available now: MemAvailable, or where
    // that cannot be read the physical memory; 0 when neither is known.
    static qint64 systemAvailable();
    // The address space this process may still map under its limit
    // (ulimit -v), never below 0; -1 without a limit.
    static qint64 addressSpaceLeft();

    // "1.5 GB", "300 MB": a size for a message.
    static QString describe(qint64 bytes);
};

#endif // MEMORYBUDGET_H
