#include "generator/workprogress.h"

#include <algorithm>

void WorkProgress::cancel()
{
    cancelled.store(true, std::memory_order_relaxed);
}

bool WorkProgress::isCancelled() const
{
    return cancelled.load(std::memory_order_relaxed);
}

void WorkProgress::setSpan(double begin, double end)
{
    const int from = int(std::clamp(begin, 0.0, 1.0) * Scale);
    const int to = int(std::clamp(end, 0.0, 1.0) * Scale);
    spanBegin.store(from, std::memory_order_relaxed);
    spanEnd.store(std::max(from, to), std::memory_order_relaxed);
    report(0, 1);
}

void WorkProgress::report(qint64 done, qint64 total)
{
    const int from = spanBegin.load(std::memory_order_relaxed);
    const int to = spanEnd.load(std::memory_order_relaxed);
    const double part = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 1.0;
    const int value = from + int(part * (to - from));
    int current = reached.load(std::memory_order_relaxed);
    while (value > current && !reached.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
}

double WorkProgress::fraction() const
{
    return double(reached.load(std::memory_order_relaxed)) / Scale;
}
