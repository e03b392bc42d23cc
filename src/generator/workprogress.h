#ifndef WORKPROGRESS_H
#define WORKPROGRESS_H

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// Tells long work how far it has come and whether it should stop. The thread
// that does the work reports, any thread may read the fraction done or ask
// the work to stop; several threads of one piece of work may report at once.
// Work that finds itself cancelled returns as soon as it can and leaves its
// results incomplete: whoever cancelled it throws them away.
//
// Until the work reports, or says which span it fills, nothing is known of
// how far it has come: it is busy (isBusy), as a part of unknown length is.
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

    // Divides the whole into parts in proportion to their estimated costs
    // (in any one unit; a negative cost counts as none), to be done in
    // order; beginPart(i) then makes part i the span that the reports fill.
    // Called by the working thread, like setSpan.
    void planParts(const std::vector<double> &costs);
    void beginPart(int part);

    // done out of total of the current span is finished; the fraction never
    // goes back. A total of 0 or less reports the span's end.
    void report(qint64 done, qint64 total);

    // The part now under way cannot tell how long it takes: the fraction
    // stays where it is, and isBusy() is true until the next report or span.
    void setBusy();
    bool isBusy() const;

    // How much of the whole is done, from 0 to 1.
    double fraction() const;

    // The callback that the engine's long calls take (done out of total,
    // go on while it returns true): reports to progress and stops once it
    // is cancelled. Empty, which the engine skips, for a null progress.
    static std::function<bool(qint64 done, qint64 total)> reporter(WorkProgress *progress);

    // Called, on a reporting thread, with every fraction the work reaches
    // beyond the last, one call at a time and in rising order: for watching
    // the work (a log, a test). Set before the work starts.
    void setListener(std::function<void(double fraction)> listener);

private:
    static constexpr int Scale = 1 << 20;

    std::atomic<bool> cancelled{false};
    std::atomic<bool> busy{true};
    std::atomic<int> reached{0};
    std::atomic<int> spanBegin{0};
    std::atomic<int> spanEnd{Scale};
    // Where each planned part begins, and where the last ends.
    std::vector<double> partStarts;
    std::function<void(double)> listener;
    std::mutex listenerMutex;
    int told = 0;
};

#endif // WORKPROGRESS_H
