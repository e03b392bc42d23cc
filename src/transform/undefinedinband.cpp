#include "transform/undefinedinband.h"

#include <algorithm>
#include <cstring>

#include "transform/ftransformmath.h"
#include "transform/reconstructionjob.h"
#include "transform/reconstructionkernel.h"

namespace {

// Whether every channel of the pixel at x blends to -1, which is written
// white: with convergence, what a pixel comes to when none of the nodes that
// weigh on it has data. Asked only of the few white pixels next to a node
// without data, so one pixel at a time, whatever code wrote the row.
bool blendsNoData(const RowToWrite &row, int x)
{
    using namespace FTransformMath;
    const WeightedRow &top = row.top;
    const WeightedRow &bottom = row.bottom;
    const auto channel = [&row, x](const float *topLeft, const float *bottomRight,
                                   const float *bottomLeft, const float *topRight) {
        return roundChannel(blendXWeighted(topLeft[x], bottomRight[x], bottomLeft[x], topRight[x],
                                           row.wt, row.wb));
    };
    return channel(top.leftRed, bottom.rightRed, bottom.leftRed, top.rightRed) == -1
        && channel(top.leftGreen, bottom.rightGreen, bottom.leftGreen, top.rightGreen) == -1
        && channel(top.leftBlue, bottom.rightBlue, bottom.leftBlue, top.rightBlue) == -1;
}

// Sets the bits of x0 to x1 - 1 in a row of one bit a pixel, the first pixel
// the highest bit of its byte, as in QImage::Format_Mono.
void markPixels(uchar *line, int x0, int x1)
{
    int x = x0;
    // Up to the first whole byte, then whole bytes, then what is left.
    for (; x < x1 && (x & 7); ++x)
        line[x >> 3] |= uchar(0x80 >> (x & 7));
    if (const int bytes = (x1 - x) >> 3) {
        std::memset(line + (x >> 3), 0xff, size_t(bytes));
        x += bytes << 3;
    }
    for (; x < x1; ++x)
        line[x >> 3] |= uchar(0x80 >> (x & 7));
}

} // namespace

UndefinedInBand::UndefinedInBand(const ReconstructionJob &runJob, int y0, int y1,
                                 const WeightedNodeRow &top, const WeightedNodeRow &bottom)
    : job(runJob)
{
    if (!job.undefined || !(top.anyLacksData || bottom.anyLacksData))
        return;
    const NodeGrid &grid = *job.grid;
    if (!job.countMask && !job.convergence) {
        // Every pixel of a cell that lacks data is marked, unless a mask or
        // convergence says otherwise: counted by cells, once for the band,
        // and marked in its first row, which the band's other rows copy.
        uchar *first = job.undefinedBits ? job.undefinedBits + y0 * job.undefinedStride : nullptr;
        qint64 columns = 0;
        // Neighbouring cells are marked as one run.
        int runStart = 0;
        int runEnd = 0;
        for (int x0 = 0; x0 < grid.width; x0 += grid.radius) {
            if (!(top.lacksData[x0] | bottom.lacksData[x0]))
                continue;
            const int x1 = std::min(x0 + grid.radius, grid.width);
            columns += x1 - x0;
            if (x0 != runEnd) {
                if (first && runEnd > runStart)
                    markPixels(first, runStart, runEnd);
                runStart = x0;
            }
            runEnd = x1;
        }
        if (first && runEnd > runStart)
            markPixels(first, runStart, runEnd);
        count = columns * (y1 - y0);
        for (int y = y0 + 1; first && y < y1; ++y)
            std::memcpy(job.undefinedBits + y * job.undefinedStride, first, size_t(job.undefinedStride));
        return;
    }
    for (int x0 = 0; x0 < grid.width; x0 += grid.radius) {
        if (!(top.lacksData[x0] | bottom.lacksData[x0]))
            continue;
        const int x1 = std::min(x0 + grid.radius, grid.width);
        if (!runs.empty() && runs.back().x1 == x0)
            runs.back().x1 = x1;
        else
            runs.push_back({x0, x1});
    }
}

// Without convergence every pixel of the runs that the count mask marks
// missing, with it those whose every channel blends to -1 (and the mask
// marks missing, where there is one).
qint64 UndefinedInBand::countInRuns(const RowToWrite &row, int y, const QRgb *target) const
{
    const QRgb *mask = job.countMask
        ? reinterpret_cast<const QRgb *>(job.countMask + y * job.countMaskStride) : nullptr;
    uchar *marks = job.undefinedBits ? job.undefinedBits + y * job.undefinedStride : nullptr;
    qint64 found = 0;
    for (const ColumnRun &run : runs) {
        const int x0 = run.x0;
        const int x1 = run.x1;
        for (int x = x0; x < x1; ++x) {
            if (mask && !isMissing(mask[x]))
                continue;
            if (!job.convergence || (target[x] == 0xFFFFFFFFu && blendsNoData(row, x))) {
                ++found;
                if (marks)
                    markPixels(marks, x, x + 1);
            }
        }
    }
    return found;
}

void UndefinedInBand::addToJob() const
{
    if (count > 0)
        job.undefined->fetch_add(count, std::memory_order_relaxed);
}
