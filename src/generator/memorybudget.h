#ifndef MEMORYBUDGET_H
#define MEMORYBUDGET_H

#include <QString>
#include <QtGlobal>

// How much memory the tool may plan to hold at once, so that a step too large
// for the machine is refused before it starts rather than ended by the system
// half-way. The budget is the machine's physical memory, or the process's
// address-space limit (ulimit -v) where that is lower. Every allocation is
// still checked: the budget only turns away what can never fit.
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

    // "1.5 GB", "300 MB": a size for a message.
    static QString describe(qint64 bytes);
};

#endif // MEMORYBUDGET_H
