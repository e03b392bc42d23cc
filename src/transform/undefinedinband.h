#ifndef UNDEFINEDINBAND_H
#define UNDEFINEDINBAND_H

#include <QtGlobal>
#include <QtGui/qrgb.h>

#include <vector>

#include "transform/kernelcode.h"

struct ReconstructionJob;
struct WeightedNodeRow;

// The pixels of one band of ReconstructionKernel left undefined, counted and
// marked as the band is written, whichever instruction set's code writes its
// rows. A node row's lack of data is the same across each cell of radius
// columns, so the columns to look in are found once for the band, as runs of
// neighbouring cells whose nodes lack data: usually few, and their pixels
// white.
class UndefinedInBand
{
public:
    // For the rows y0 to y1 - 1 of a band that lies between the node rows
    // top and bottom, counted where the job asks (job.undefined). Where every
    // pixel of such a cell is undefined (no count mask, no convergence) they
    // are counted and marked here, at once; otherwise countRow looks at each
    // row once it is written.
    UndefinedInBand(const ReconstructionJob &job, int y0, int y1, const WeightedNodeRow &top,
                    const WeightedNodeRow &bottom);

    // Counts, and marks where the job asks, the undefined pixels of row y,
    // just written into target.
    void countRow(const RowToWrite &row, int y, const QRgb *target)
    {
        if (!runs.empty())
            count += countInRuns(row, y, target);
    }

    // Adds what the band counted to the job's count.
    void addToJob() const;

private:
    // Columns x0 to x1 - 1 of a band.
    struct ColumnRun
    {
        int x0;
        int x1;
    };

    qint64 countInRuns(const RowToWrite &row, int y, const QRgb *target) const;

    const ReconstructionJob &job;
    std::vector<ColumnRun> runs;
    qint64 count = 0;
};

#endif // UNDEFINEDINBAND_H
