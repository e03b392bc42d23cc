/*
 * Times runs of one or more steps and reduces each step's samples to a median and a minimum. The
 * clock is restarted right before each run, so the bookkeeping between runs is not counted.
 */
#include "support/timing.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace {

Timing summarise(std::vector<double> times)
{
    // Needs at least one time, which the callers' std::max(1, ...) ensures. For an even count the
    // upper middle one is taken: 1, 2, 3, 9 give a median of 3.
    std::sort(times.begin(), times.end());
    return Timing{times[times.size() / 2], times.front()};
}

} // namespace

Timing measure(int repeats, const std::function<void(int)> &step)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < std::max(1, repeats); ++i) {
        timer.start();
        step(i);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return summarise(times);
}

Timing measure(int repeats, const std::function<void()> &step)
{
    return measure(repeats, [&step](int) { step(); });
}

std::vector<Timing> measureInTurns(int rounds, const std::vector<std::function<void()>> &steps)
{
    std::vector<std::vector<double>> times(steps.size());
    QElapsedTimer timer;
    for (int round = 0; round < std::max(1, rounds); ++round) {
        for (size_t i = 0; i < steps.size(); ++i) {
            timer.start();
            steps[i]();
            times[i].push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    std::vector<Timing> timings;
    for (const std::vector<double> &stepTimes : times)
        timings.push_back(summarise(stepTimes));
    return timings;
}
