// The reconstruction kernel's code that runs on every processor: the
// generic row writer, four pixels at a time and then one at a time, which
// also finishes the rows of the wider writers; the search for known pixels;
// and the sums cell by cell, of sparse masks and of what the dense sums of
// an instruction set leave.

#include <algorithm>
#include <cstring>

#include "transform/ftransformmath.h"
#include "transform/reconstructionjob.h"
#include "transform/reconstructionkernel.h"
#include "transform/shapeweights.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

using FTransformMath::Float4;
using FTransformMath::Int4;

// A KnownFinder. Sparse masks are mostly missing pixels, so they are tested
// four at a time.
int nextKnown(const QRgb *mask, int from, int end)
{
    int x = from;
#ifdef __SSE2__
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    for (; x + 4 <= end; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(mask + x));
        const __m128i missing = _mm_cmpeq_epi32(_mm_and_si128(pixels, alpha), alpha);
        if (_mm_movemask_epi8(missing) != 0xffff)
            break;
    }
#endif
    while (x < end && isMissing(mask[x]))
        ++x;
    return x;
}

// The weight lane gains 1 * weight, which is weight exactly, so every lane
// adds what the pixel-list path adds to its sum of that kind.
inline void addContribution(NodeSums &sums, NodeSums channels, float weight)
{
    sums += channels * weight;
}

// The four nodes around one cell, kept in locals while the cell's pixels are
// summed, which keeps them out of memory in the inner loop.
struct CellNodes
{
    NodeSums leftTop, rightTop, leftBottom, rightBottom;

    CellNodes(const NodeSums *top, const NodeSums *bottom, int cell)
        : leftTop(top[cell]), rightTop(top[cell + 1])
        , leftBottom(bottom[cell]), rightBottom(bottom[cell + 1])
    {
    }

    // Adds one input pixel with its column's weights wl and wr and its row's
    // wt and wb.
    void add(QRgb pixel, float wl, float wr, float wt, float wb)
    {
        using FTransformMath::nodeWeight;
        const NodeSums channels = { 1.0f, float(qRed(pixel)), float(qGreen(pixel)),
                                    float(qBlue(pixel)) };
        addContribution(leftTop, channels, nodeWeight(wt, wl));
        addContribution(rightBottom, channels, nodeWeight(wb, wr));
        addContribution(rightTop, channels, nodeWeight(wt, wr));
        addContribution(leftBottom, channels, nodeWeight(wb, wl));
    }

    void store(NodeSums *top, NodeSums *bottom, int cell) const
    {
        top[cell] = leftTop;
        top[cell + 1] = rightTop;
        bottom[cell] = leftBottom;
        bottom[cell + 1] = rightBottom;
    }
};

// Adds the listed known pixels of one row of a sparse mask, in order, cell
// by cell. Their source pixels, a few scattered over the row and each on a
// cache line of its own, have all been asked for as they were listed;
// otherwise they would be fetched one after the other while the mask is
// scanned.
void accumulateListedPixels(const ReconstructionJob &job, const QRgb *source, float wt,
                            float wb, const int *knownColumns, int count, NodeSums *top,
                            NodeSums *bottom)
{
    const int *columnNode = job.columns.node.data();
    const float *columnLeft = job.columns.left.data();
    const float *columnRight = job.columns.right.data();
    for (int i = 0; i < count;) {
        const int cell = columnNode[knownColumns[i]];
        CellNodes nodes(top, bottom, cell);
        for (; i < count && columnNode[knownColumns[i]] == cell; ++i) {
            const int x = knownColumns[i];
            nodes.add(source[x], columnLeft[x], columnRight[x], wt, wb);
        }
        nodes.store(top, bottom, cell);
    }
}

// Loads and stores of one value or of four neighbouring ones, so that the
// per-pixel code below is written once for both.
template <typename T>
T loadAt(const float *values);

template <>
inline float loadAt<float>(const float *values)
{
    return *values;
}

template <>
inline Float4 loadAt<Float4>(const float *values)
{
    Float4 v;
    std::memcpy(&v, values, sizeof v);
    return v;
}

inline void storeAt(float *values, Float4 v)
{
    std::memcpy(values, &v, sizeof v);
}

inline void loadInts(const void *values, int *v)
{
    std::memcpy(v, values, sizeof *v);
}

inline void loadInts(const void *values, Int4 *v)
{
    std::memcpy(v, values, sizeof *v);
}

// All bits set where a condition holds: a comparison of vectors already
// gives that, a comparison of ints gives a bool.
inline int allBitsIf(bool condition)
{
    return -int(condition);
}

inline Int4 allBitsIf(Int4 condition)
{
    return condition;
}

template <typename Int>
inline Int selectBits(Int condition, Int ifSet, Int ifClear)
{
    return (condition & ifSet) | (~condition & ifClear);
}

// qRgb: low 8 bits of each channel, opaque.
template <typename Int>
inline Int packRgb(Int red, Int green, Int blue)
{
    return int(0xff000000u) | (red & 0xff) << 16 | (green & 0xff) << 8 | (blue & 0xff);
}

// Rounds a blended channel as roundChannel does. A channel at or above zero
// in every lane needs only the first arm, which is most of them: a negative
// one comes from a node without data, whose pixel is then mostly written
// white anyway, or from a shape with negative weights.
inline Int4 roundChannels(Float4 value)
{
    using namespace FTransformMath;
#ifdef __SSE2__
    if (_mm_movemask_ps((__m128)(value >= 0.0f)) == 0xf)
        return truncateToInt(value + 0.5f);
#endif
    return roundChannel(value);
}

inline int roundChannels(float value)
{
    return FTransformMath::roundChannel(value);
}

// The final colour of the pixel at x, or of the four from x on: the blend of
// the four components, white where a node lacks data (markUndefined, without
// convergence), the source colour where a known pixel is kept
// (keepKnownPixels; every pixel is known unless masked). Every pixel is
// blended, also where the result is then replaced, so that there are no
// branches per pixel; the choices are template arguments, so that there are
// none per row either.
template <typename Float, typename Int, bool markUndefined, bool keepKnownPixels, bool masked>
inline Int pixelsAt(const RowToWrite &row, int x)
{
    using namespace FTransformMath;
    const WeightedRow &top = row.top;
    const WeightedRow &bottom = row.bottom;
    const Int red = roundChannels(blendXWeighted(
        loadAt<Float>(&top.leftRed[x]), loadAt<Float>(&bottom.rightRed[x]),
        loadAt<Float>(&bottom.leftRed[x]), loadAt<Float>(&top.rightRed[x]), row.wt, row.wb));
    const Int green = roundChannels(blendXWeighted(
        loadAt<Float>(&top.leftGreen[x]), loadAt<Float>(&bottom.rightGreen[x]),
        loadAt<Float>(&bottom.leftGreen[x]), loadAt<Float>(&top.rightGreen[x]), row.wt, row.wb));
    const Int blue = roundChannels(blendXWeighted(
        loadAt<Float>(&top.leftBlue[x]), loadAt<Float>(&bottom.rightBlue[x]),
        loadAt<Float>(&bottom.leftBlue[x]), loadAt<Float>(&top.rightBlue[x]), row.wt, row.wb));
    Int value = packRgb(red, green, blue);

    if (markUndefined) {
        Int lacksTop;
        Int lacksBottom;
        loadInts(&top.lacksData[x], &lacksTop);
        loadInts(&bottom.lacksData[x], &lacksBottom);
        value = selectBits(lacksTop | lacksBottom, Int{} + int(qRgb(-1, -1, -1)), value);
    }
    if (keepKnownPixels) {
        const int alpha = int(0xff000000u);
        Int known = Int{} - 1;
        if (masked) {
            Int mask;
            loadInts(row.mask + x, &mask);
            known = allBitsIf((mask & alpha) != alpha);
        }
        Int source;
        loadInts(row.source + x, &source);
        value = selectBits(known, source | alpha, value);
    }
    return value;
}

// A RowWriter that takes any number of pixels: four at a time, then one at
// a time.
template <bool markUndefined, bool keepKnownPixels, bool masked>
int writeRow(const RowToWrite &row, QRgb *target, int x, int width)
{
    for (; x + 4 <= width; x += 4) {
        const Int4 value =
            pixelsAt<Float4, Int4, markUndefined, keepKnownPixels, masked>(row, x);
        std::memcpy(target + x, &value, sizeof value);
    }
    for (; x < width; ++x)
        target[x] = QRgb(pixelsAt<float, int, markUndefined, keepKnownPixels, masked>(row, x));
    return width;
}

const KernelCode genericCode = {
    "generic",
    4,
    rowWritersFor([](auto c) { return &writeRow<c.markUndefined, c.keepKnownPixels, c.masked>; }),
    &nextKnown,
    &listKnownWith<&nextKnown>,
    0,
    nullptr,
};

} // namespace

const KernelCode &genericKernelCode()
{
    return genericCode;
}

namespace KernelGeneric {

void accumulateCells(const ReconstructionJob &job, int y, int start, NodeSums *top,
                     NodeSums *bottom, int *knownColumns)
{
    const NodeGrid &grid = *job.grid;
    const QRgb *source = reinterpret_cast<const QRgb *>(job.source + y * job.sourceStride);
    const QRgb *mask = job.mask
        ? reinterpret_cast<const QRgb *>(job.mask + y * job.maskStride) : nullptr;
    const float wb = job.weights->bottom(y % grid.radius);
    const float wt = job.weights->top(y % grid.radius);
    if (job.known) {
        const KnownPixels &known = *job.known;
        const int *columns = known.columns.data() + known.rowStart[y];
        const int count = int(known.rowStart[y + 1] - known.rowStart[y]);
        for (int i = 0; i < count; ++i)
            __builtin_prefetch(source + columns[i]);
        accumulateListedPixels(job, source, wt, wb, columns, count, top, bottom);
        return;
    }
    if (mask && job.sparse) {
        const int count = job.listKnown(mask, source, start, grid.width, knownColumns);
        accumulateListedPixels(job, source, wt, wb, knownColumns, count, top, bottom);
        return;
    }

    // Cells are taken in order from the one that holds the next known
    // pixel; a cell without one leaves its nodes alone.
    const int *columnNode = job.columns.node.data();
    const float *columnLeft = job.columns.left.data();
    const float *columnRight = job.columns.right.data();
    int x = mask ? job.nextKnown(mask, start, grid.width) : start;
    while (x < grid.width) {
        const int cell = columnNode[x];
        const int x0 = cell * grid.radius;
        const int x1 = grid.width - x0 > grid.radius ? x0 + grid.radius : grid.width;
        // The source of the next cells, which a sparse mask reads at few
        // and scattered places, is asked for while this one is summed.
        __builtin_prefetch(source + x1 + 16);
        CellNodes nodes(top, bottom, cell);
        for (; x < x1; ++x) {
            if (mask && isMissing(mask[x]))
                continue;
            nodes.add(source[x], columnLeft[x], columnRight[x], wt, wb);
        }
        nodes.store(top, bottom, cell);
        if (mask)
            x = job.nextKnown(mask, x, grid.width);
    }
}

OffsetWeights offsetWeights(const ReconstructionJob &job, float wt, float wb)
{
    using FTransformMath::nodeWeight;
    OffsetWeights weights;
    for (int k = 0; k < job.grid->radius; ++k) {
        const float wr = job.columns.right[k];
        const float wl = job.columns.left[k];
        weights.rightBottom[k] = nodeWeight(wb, wr);
        weights.rightTop[k] = nodeWeight(wt, wr);
        weights.leftTop[k] = nodeWeight(wt, wl);
        weights.leftBottom[k] = nodeWeight(wb, wl);
    }
    return weights;
}

void weighNodeRow(const ReconstructionJob &job, const ComponentRow &components,
                  WeightedNodeRow &row)
{
    using FTransformMath::hasData;
    const int width = job.grid->width;
    const int radius = job.grid->radius;
    const float *__restrict columnLeft = job.columns.left.data();
    const float *__restrict columnRight = job.columns.right.data();
    // Seven separate arrays: promised not to overlap, the loop below is
    // vectorised.
    float *__restrict weightedLeftRed = row.leftRed.data();
    float *__restrict weightedLeftGreen = row.leftGreen.data();
    float *__restrict weightedLeftBlue = row.leftBlue.data();
    float *__restrict weightedRightRed = row.rightRed.data();
    float *__restrict weightedRightGreen = row.rightGreen.data();
    float *__restrict weightedRightBlue = row.rightBlue.data();
    int *__restrict rowLacksData = row.lacksData.data();
    row.anyLacksData = false;
    // A canvas one pixel wide reads its one column's right node as its left
    // one, as the pixel lists do: no pixel reaches the node to its right.
    const int rightOffset = width == 1 ? 0 : 1;
    for (int left = 0, x0 = 0; x0 < width; ++left, x0 += radius) {
        const int x1 = std::min(width - x0, radius) + x0;
        const float leftRed = components.red[left];
        const float leftGreen = components.green[left];
        const float leftBlue = components.blue[left];
        const float rightRed = components.red[left + rightOffset];
        const float rightGreen = components.green[left + rightOffset];
        const float rightBlue = components.blue[left + rightOffset];
        const int lacksData = -int(!hasData(leftRed) || !hasData(rightRed));
        row.anyLacksData = row.anyLacksData || lacksData;
        int x = x0;
        // Four columns at a time; in a cell at least four wide the last four
        // end at its end, overlapping the ones before, whose values they
        // write again, and no column is left to the loop one at a time.
        for (; x1 - x0 >= 4 && x < x1; x += 4) {
            const int at = std::min(x, x1 - 4);
            const Float4 wl = loadAt<Float4>(columnLeft + at);
            const Float4 wr = loadAt<Float4>(columnRight + at);
            storeAt(weightedLeftRed + at, leftRed * wl);
            storeAt(weightedLeftGreen + at, leftGreen * wl);
            storeAt(weightedLeftBlue + at, leftBlue * wl);
            storeAt(weightedRightRed + at, rightRed * wr);
            storeAt(weightedRightGreen + at, rightGreen * wr);
            storeAt(weightedRightBlue + at, rightBlue * wr);
            const Int4 lacks = Int4{} + lacksData;
            std::memcpy(rowLacksData + at, &lacks, sizeof lacks);
        }
        for (; x < x1; ++x) {
            const float wl = columnLeft[x];
            const float wr = columnRight[x];
            weightedLeftRed[x] = leftRed * wl;
            weightedLeftGreen[x] = leftGreen * wl;
            weightedLeftBlue[x] = leftBlue * wl;
            weightedRightRed[x] = rightRed * wr;
            weightedRightGreen[x] = rightGreen * wr;
            weightedRightBlue[x] = rightBlue * wr;
            rowLacksData[x] = lacksData;
        }
    }
}

} // namespace KernelGeneric
