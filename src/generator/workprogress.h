#ifndef WORKPROGRESS_H
#define WORKPROGRESS_H

#include <QtGlobal>

#include <atomic>

// Tells long work how far it has come and whether it should stop. The thread
// that does the work reports, any thread may read the fraction done or ask
// the work to stop; several threads of one piece of work may report at once.
// Work that finds itself cancelled returns as soon as it can and leaves its
// results incomplete: whoever cancelled it throws them away.
class WorkProgress
{
public:
    // Asks the work to stop. Safe from any thread, at any time.
    void cancel();
    bool isCancelled() const;

    // The part of the whole, from begin to end (0 to 1), that the reports
    // which follow fill, for work made of several parts. Called by the
    // working thread between parts, while no other thread reports.
    void setSpan(double begin, double end);

    // done out of total of the current span is finished; the fraction never
    // goes back. A total of 0 or less reports the span's end.
    void report(qint64 done, qint64 total);

    // How much of the whole is done, from 0 to 1.
    double fraction() const;

private:
    static constexpr int Scale = 1 << 20;

    std::atomic<bool> cancelled{false};
    std::atomic<int> reached{0};
    std::atomic<int> spanBegin{0};
    std::atomic<int> spanEnd{Scale};
};

#endif // WORKPROGRESS_H
