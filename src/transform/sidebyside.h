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
};

#endif // SIDEBYSIDE_H
