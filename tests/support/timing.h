#ifndef TIMING_H
#define TIMING_H

#include <functional>

// Wall-clock times of repeated runs of one step, in milliseconds.
struct Timing
{
    double median = 0;
    double best = 0;
};

// Runs step `repeats` times (at least once), handing it the number of the
// run from 0, and returns the median and the best of the times.
Timing measure(int repeats, const std::function<void(int)> &step);
Timing measure(int repeats, const std::function<void()> &step);

#endif // TIMING_H
