#ifndef TIMING_H
#define TIMING_H

#include <functional>
#include <vector>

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

// Runs the steps in turn, one run of each per round, `rounds` rounds (at
// least one), and returns each step's times in the order given. Steps that
// are compared with each other then run under the same conditions, even on
// a machine whose speed drifts while it is timed.
std::vector<Timing> measureInTurns(int rounds, const std::vector<std::function<void()>> &steps);

#endif // TIMING_H
