#ifndef SIDEBYSIDE_H
#define SIDEBYSIDE_H

#include <cstddef>
#include <functional>

// Runs one piece of work on several threads at once, each taking its share
// from what the work itself hands out (an atomic counter, say).
class SideBySide
{
public:
    // Calls work on as many threads as there are cores, at most `wanted`
    // (at least one), and returns once every call has returned. The calling
    // thread's own call is told reports = true: it alone may report
    // progress. A thread the system refuses is no reason to fail: the
    // others do its share.
    static void run(size_t wanted, const std::function<void(bool reports)> &work);

    // A process-wide setting, for benchmarks that time the work on as many
    // threads as the methods they compare it with: at most this many
    // threads per run; 0 (the start) uses one per core. Every choice gives
    // the same bits.
    static void setMaximumThreads(int threads);
    static int maximumThreads();
};

#endif // SIDEBYSIDE_H
