/*
 * Starts the extra threads, runs the work on the calling thread too, then joins them all.
 */
#include "transform/sidebyside.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace {
std::atomic<int> threadLimit{ 0 };
}

void SideBySide::run(size_t wanted, const std::function<void(bool reports)> &work)
{
    // hardware_concurrency may return 0, hence the floor of 1. With 8 cores, wanted 3 and a limit
    // of 2, one worker starts beside the caller.
    size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), wanted);
    if (threadLimit > 0)
        threads = std::min(threads, size_t(threadLimit));
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t) {
        try {
            workers.emplace_back(work, false);
        } catch (const std::system_error &) {
            break;
        }
    }
    work(true);
    for (std::thread &worker : workers)
        worker.join();
}

void SideBySide::setMaximumThreads(int threads)
{
    // A negative limit becomes 0, which run takes as no limit.
    threadLimit = std::max(0, threads);
}

int SideBySide::maximumThreads()
{
    return threadLimit;
}
