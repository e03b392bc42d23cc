#ifndef RECONSTRUCTIONJOB_H
#define RECONSTRUCTIONJOB_H

#include <QtGlobal>
#include <QtGui/qrgb.h>

#include <atomic>
#include <functional>
#include <vector>

#include "transform/kernelcode.h"

class ShapeWeights;
struct KnownPixels;
struct NodeGrid;

// One run of ReconstructionKernel as its threads share it: the images, the
// options and the code chosen for the processor. Only the driver and the
// generic code see it; the code of an instruction set gets plain pointers
// (kernelcode.h).

// The x side of every pixel's weights depends only on its column, so it is
// formed once per canvas instead of once per pixel.
struct ColumnWeights
{
    std::vector<int> node;
    std::vector<float> left;
    std::vector<float> right;
};

// One node row's components weighted for every column (WeightedRow), and
// the memory behind them: each serves both the band of pixels above it and
// the band below.
struct WeightedNodeRow
{
    std::vector<float> leftRed, leftGreen, leftBlue;
    std::vector<float> rightRed, rightGreen, rightBlue;
    std::vector<int> lacksData;
    // Whether any column's node lacks data.
    bool anyLacksData = false;

    explicit WeightedNodeRow(int width)
        : leftRed(width), leftGreen(width), leftBlue(width)
        , rightRed(width), rightGreen(width), rightBlue(width), lacksData(width)
    {
    }

    WeightedRow view() const
    {
        return WeightedRow{ leftRed.data(),   leftGreen.data(),  leftBlue.data(),
                            rightRed.data(),  rightGreen.data(), rightBlue.data(),
                            lacksData.data() };
    }
};

// Whether a mask's pixel is missing rather than known.
inline bool isMissing(QRgb maskPixel)
{
    return qAlpha(maskPixel) == 255;
}

// One node row's components, -1.0 where a node has no data.
struct ComponentRow
{
    const float *red;
    const float *green;
    const float *blue;
};

// The instruction sets one run may combine, the generic one included.
const int KernelCodeCount = 3;

// A dense sum of some cells at a time, widest first in a job.
struct DenseSum
{
    int cellsAtOnce = 0;
    CellSummer sumCells = nullptr;
};

struct ReconstructionJob
{
    const uchar *source = nullptr;
    qsizetype sourceStride = 0;
    const uchar *mask = nullptr; // null: every pixel is an input pixel
    qsizetype maskStride = 0;
    uchar *target = nullptr;
    qsizetype targetStride = 0;
    const NodeGrid *grid = nullptr;
    const ShapeWeights *weights = nullptr;
    bool convergence = false;
    bool keepKnownPixels = false;
    // Cells from the first on that the dense sums take in every row, a
    // multiple of the narrowest one's cells; the rest are summed cell by
    // cell.
    int denseCells = 0;
    // The dense sums the processor runs, widest first; each takes what is
    // left of the dense cells in multiples of its own.
    DenseSum denseSums[KernelCodeCount];
    ColumnWeights columns;
    // With gaps filled: the filled grid one step coarser, from which every
    // node without data takes its components.
    const std::vector<FTransformMath::Float4> *coarser = nullptr;
    int coarserColumns = 0;
    // Progress over every pass: a row of work is a band read and written,
    // or a node row summed for the coarser grid.
    const std::function<bool(qint64, qint64)> *progress = nullptr;
    qint64 totalRows = 0;
    std::atomic<qint64> *rowsDone = nullptr;
    std::atomic<bool> *stopped = nullptr;
    // Write one row of pixels from some x on, chosen for the options and the
    // processor, and finish it (finishRow, the generic writer); the defined
    // ones the same for a band whose nodes all have data, which leaves no
    // pixel to mark undefined.
    RowWriter writeRow = nullptr;
    RowWriter finishRow = nullptr;
    RowWriter writeDefinedRow = nullptr;
    RowWriter finishDefinedRow = nullptr;
    // Finds the next known pixel of a mask row, chosen for the processor.
    KnownFinder nextKnown = nullptr;
    // A mask that leaves most pixels missing: its rows' known pixels are
    // listed before they are summed, by code chosen for the processor.
    bool sparse = false;
    KnownLister listKnown = nullptr;
    // The mask's known pixels, listed before the run; null: listed row by
    // row as the run goes.
    const KnownPixels *known = nullptr;
    // Where the pixels left undefined are counted; null: nowhere. Only the
    // pixels that countMask marks missing count, or every pixel without one.
    // The driver counts and marks them once a row is written, whichever
    // code wrote it.
    std::atomic<qint64> *undefined = nullptr;
    const uchar *countMask = nullptr;
    qsizetype countMaskStride = 0;
    // Where each pixel counted is marked, a bit a pixel, the first the
    // highest of its byte; null: not marked.
    uchar *undefinedBits = nullptr;
    qsizetype undefinedStride = 0;
};

// The generic code's parts that serve every processor, whatever writes the
// pixels (kernelgeneric.cpp).
namespace KernelGeneric {

// Adds the input pixels of row y from column `start` on, cell by cell, to
// the node rows above (top) and below (bottom) it, each node in the pixels'
// row-major order, as on the pixel lists. knownColumns has room for a row's
// columns.
void accumulateCells(const ReconstructionJob &job, int y, int start, NodeSums *top,
                     NodeSums *bottom, int *knownColumns);

// The four node weights of each offset of a row's cells whose top and
// bottom weights are wt and wb.
OffsetWeights offsetWeights(const ReconstructionJob &job, float wt, float wb);

// Weights one node row's components for every column, cell by cell.
void weighNodeRow(const ReconstructionJob &job, const ComponentRow &components,
                  WeightedNodeRow &row);

} // namespace KernelGeneric

#endif // RECONSTRUCTIONJOB_H
