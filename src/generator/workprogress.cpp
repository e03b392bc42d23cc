/*
 * Keeps one fraction for the whole work as an integer from 0 to Scale, raised by reports that are
 * mapped into the current span. Planned parts are turned into spans, and starting a span also
 * reports its beginning. Cancelling only sets a flag, which the callback from reporter passes on
 * as false.
 */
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
    // An end before the begin gives an empty span at the begin, never a backward one.
    spanEnd.store(std::max(from, to), std::memory_order_relaxed);
    report(0, 1);
}

void WorkProgress::planParts(const std::vector<double> &costs)
{
    double total = 0;
    for (double cost : costs)
        total += std::max(cost, 0.0);
    // Costs of 1 and 3 give the starts 0, 0.25 and 1.
    partStarts.assign(1, 0.0);
    double sum = 0;
    for (size_t part = 0; part < costs.size(); ++part) {
        sum += std::max(costs[part], 0.0);
        // Parts that cost nothing (or a plan of nothing) share the whole
        // evenly, so that the last part still ends at the end.
        partStarts.push_back(total > 0 ? sum / total : double(part + 1) / double(costs.size()));
    }
    // Rounding could leave the last sum just off 1. With no costs the list holds this one entry,
    // and beginPart then takes the whole as its span.
    partStarts.back() = 1.0;
    beginPart(0);
}

void WorkProgress::beginPart(int part)
{
    if (part < 0 || size_t(part) + 1 >= partStarts.size()) {
        setSpan(0, 1);
        return;
    }
    setSpan(partStarts[size_t(part)], partStarts[size_t(part) + 1]);
}

void WorkProgress::report(qint64 done, qint64 total)
{
    busy.store(false, std::memory_order_relaxed);
    const int from = spanBegin.load(std::memory_order_relaxed);
    const int to = spanEnd.load(std::memory_order_relaxed);
    const double part = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 1.0;
    // A span from 0.25 to 0.75 is 262144 to 786432, so 1 of 2 done gives 524288, a fraction of
    // 0.5.
    const int value = from + int(part * (to - from));
    int current = reached.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so the loop ends once this value is stored or another
    // thread has gone as far.
    while (value > current && !reached.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
    // After a successful exchange current still holds the old value, so only a thread that raised
    // the fraction gets here.
    if (listener && value > current) {
        // Reports from several threads reach their values in any order;
        // the listener hears the highest so far, each once.
        std::lock_guard<std::mutex> lock(listenerMutex);
        const int now = reached.load(std::memory_order_relaxed);
        if (now > told) {
            told = now;
            listener(double(now) / Scale);
        }
    }
}

std::function<bool(qint64, qint64)> WorkProgress::reporter(WorkProgress *progress)
{
    if (!progress)
        return {};
    // The callback keeps the bare pointer, so the progress must outlive it.
    return [progress](qint64 done, qint64 total) {
        progress->report(done, total);
        return !progress->isCancelled();
    };
}

void WorkProgress::setBusy()
{
    busy.store(true, std::memory_order_relaxed);
}

bool WorkProgress::isBusy() const
{
    return busy.load(std::memory_order_relaxed);
}

double WorkProgress::fraction() const
{
    return double(reached.load(std::memory_order_relaxed)) / Scale;
}

void WorkProgress::setListener(std::function<void(double)> watcher)
{
    listener = std::move(watcher);
}
