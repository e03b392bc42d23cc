#include "support/timing.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

Timing measure(int repeats, const std::function<void(int)> &step)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < std::max(1, repeats); ++i) {
        timer.start();
        step(i);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return Timing{times[times.size() / 2], times.front()};
}

Timing measure(int repeats, const std::function<void()> &step)
{
    return measure(repeats, [&step](int) { step(); });
}
