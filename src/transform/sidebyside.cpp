#include "transform/sidebyside.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

void SideBySide::run(size_t wanted, const std::function<void(bool reports)> &work)
{
    const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), wanted);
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
