#include "transform/reconstructionkernel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "transform/ftransformmath.h"
#include "transform/gapfiller.h"
#include "transform/shapeweights.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MORVEX_X86 1
#endif

NodeGrid NodeGrid::forCanvas(int radius, int width, int height)
{
    NodeGrid grid;
    grid.width = width;
    grid.height = height;
    grid.radius = radius;
    grid.columns = width / radius + (width % radius != 0) + 1;
    grid.rows = height / radius + (height % radius != 0) + 1;
    return grid;
}

namespace {

using FTransformMath::Float4;
using FTransformMath::Int4;

// The x side of every pixel's weights depends only on its column, so it is
// formed once per canvas instead of once per pixel.
struct ColumnWeights
{
    std::vector<int> node;
    std::vector<float> left;
    std::vector<float> right;
};

// Weight sum and weighted red, green and blue sums of one node, in four
// lanes, because every input pixel adds to all four of them at once.
typedef FTransformMath::Float4 NodeSums;

// One node row's components, already multiplied by each column's weight for
// its left and right node: a row of pixels blends two such rows, and each
// serves both the band of pixels above it and the band below.
struct WeightedNodeRow
{
    std::vector<float> leftRed, leftGreen, leftBlue;
    std::vector<float> rightRed, rightGreen, rightBlue;
    // All bits set where the column's left or right node has no data.
    std::vector<int> lacksData;
    // Whether any column's does.
    bool anyLacksData = false;

    explicit WeightedNodeRow(int width)
        : leftRed(width), leftGreen(width), leftBlue(width)
        , rightRed(width), rightGreen(width), rightBlue(width), lacksData(width)
    {
    }
};

// One node row's components, -1.0 where a node has no data.
struct ComponentRow
{
    const float *red;
    const float *green;
    const float *blue;
};

struct RowToWrite;

// Finds the next known pixel of a mask row from `from` on, before `end`.
typedef int (*KnownFinder)(const QRgb *mask, int from, int end);
// Lists the known pixels of a mask row from `from` on, before `end`, into
// columns, asking for their source pixels where a source is given; returns
// how many there are.
typedef int (*KnownLister)(const QRgb *mask, const QRgb *source, int from, int end,
                           int *columns);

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
    // Cells from the first on, a multiple of eight, that the eight-wide
    // code sums in every row; the rest are summed cell by cell.
    int denseCells = 0;
    // Whether the processor sums them sixteen at a time, as far as they go.
    bool sixteenWide = false;
    ColumnWeights columns;
    // With gaps filled: the filled grid one step coarser, from which every
    // node without data takes its components.
    const std::vector<Float4> *coarser = nullptr;
    int coarserColumns = 0;
    // Progress over every pass: a row of work is a band read and written,
    // or a node row summed for the coarser grid.
    const std::function<bool(qint64, qint64)> *progress = nullptr;
    qint64 totalRows = 0;
    std::atomic<qint64> *rowsDone = nullptr;
    std::atomic<bool> *stopped = nullptr;
    // Writes one row of pixels, chosen for the options and the processor;
    // writeDefinedRow the same for a band whose nodes all have data, which
    // leaves no pixel to mark undefined.
    void (*writeRow)(const RowToWrite &row, QRgb *target, int width) = nullptr;
    void (*writeDefinedRow)(const RowToWrite &row, QRgb *target, int width) = nullptr;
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
    std::atomic<qint64> *undefined = nullptr;
    const uchar *countMask = nullptr;
    qsizetype countMaskStride = 0;
    // Where each pixel counted is marked, a bit a pixel, the first the
    // highest of its byte; null: not marked.
    uchar *undefinedBits = nullptr;
    qsizetype undefinedStride = 0;
};

// Counts one row of work done; false once the run is to stop.
bool rowDone(const ReconstructionJob &job)
{
    if (!job.progress)
        return true;
    if (job.stopped->load(std::memory_order_relaxed))
        return false;
    const qint64 done = job.rowsDone->fetch_add(1, std::memory_order_relaxed) + 1;
    if ((*job.progress)(done, job.totalRows))
        return true;
    job.stopped->store(true, std::memory_order_relaxed);
    return false;
}

inline bool isMissing(QRgb maskPixel)
{
    return qAlpha(maskPixel) == 255;
}

// The first x from `from` on, before `end`, whose mask pixel is known; end
// if there is none. Sparse masks are mostly missing pixels, so they are
// tested four at a time.
inline int nextKnown(const QRgb *mask, int from, int end)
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

// A KnownLister.
int listKnown(const QRgb *mask, const QRgb *source, int from, int end, int *columns)
{
    int count = 0;
    for (int x = nextKnown(mask, from, end); x < end; x = nextKnown(mask, x + 1, end)) {
        if (source)
            __builtin_prefetch(source + x);
        columns[count++] = x;
    }
    return count;
}

#ifdef MORVEX_X86
// The same sixteen pixels at a time, for processors with AVX2.
__attribute__((target("avx2"))) int nextKnownSixteenWide(const QRgb *mask, int from, int end)
{
    int x = from;
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
    for (; x + 16 <= end; x += 16) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mask + x));
        const __m256i second =
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mask + x + 8));
        // Bits of alpha that are clear in either half: some pixel is known.
        const __m256i alphas = _mm256_and_si256(_mm256_and_si256(first, second), alpha);
        if (!_mm256_testc_si256(alphas, alpha))
            break;
    }
    return nextKnown(mask, x, end);
}

// listKnown with that scan.
__attribute__((target("avx2"))) int listKnownSixteenWide(const QRgb *mask, const QRgb *source,
                                                        int from, int end, int *columns)
{
    int count = 0;
    for (int x = nextKnownSixteenWide(mask, from, end); x < end;
         x = nextKnownSixteenWide(mask, x + 1, end)) {
        if (source)
            __builtin_prefetch(source + x);
        columns[count++] = x;
    }
    return count;
}
#endif

// The finder and the lister for this processor: sixteen pixels at a time
// where it has AVX2.
KnownFinder knownFinder()
{
#ifdef MORVEX_X86
    if (ReconstructionKernel::usesWideVectors())
        return &nextKnownSixteenWide;
#endif
    return &nextKnown;
}

KnownLister knownLister()
{
#ifdef MORVEX_X86
    if (ReconstructionKernel::usesWideVectors())
        return &listKnownSixteenWide;
#endif
    return &listKnown;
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

#ifdef MORVEX_X86
// Dense rows, eight cells at a time for processors with AVX2: lane j
// follows cell c + j, each node's sums are one lane of four vectors (weight,
// red, green, blue), and every pixel adds to them exactly what the per-cell
// code adds, in the same order. A node gets, in one row, the pixels of the
// cell to its left and then those of the cell to its right, so the right
// nodes of eight cells are summed first (nodes c + 1 to c + 8), then their
// left nodes (c to c + 7). The lanes hold the cells in the order 0 2 4 6 1 3
// 5 7, which is what the transposition of eight nodes' sums gives.
const int DenseMaximumRadius = 64;

struct DenseColumn
{
    __m256 red;
    __m256 green;
    __m256 blue;
    __m256 known; // all bits set where the pixel is known
};

// The sums of eight neighbouring nodes, one vector per kind.
struct EightNodes
{
    __m256 weight, red, green, blue;
};

__attribute__((target("avx2"))) inline EightNodes loadEightNodes(const NodeSums *nodes)
{
    const float *values = reinterpret_cast<const float *>(nodes);
    const __m256 m0 = _mm256_loadu_ps(values);
    const __m256 m1 = _mm256_loadu_ps(values + 8);
    const __m256 m2 = _mm256_loadu_ps(values + 16);
    const __m256 m3 = _mm256_loadu_ps(values + 24);
    const __m256 t0 = _mm256_unpacklo_ps(m0, m1);
    const __m256 t1 = _mm256_unpackhi_ps(m0, m1);
    const __m256 t2 = _mm256_unpacklo_ps(m2, m3);
    const __m256 t3 = _mm256_unpackhi_ps(m2, m3);
    return EightNodes{ _mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xEE),
                       _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xEE) };
}

__attribute__((target("avx2"))) inline void storeEightNodes(const EightNodes &sums,
                                                            NodeSums *nodes)
{
    float *values = reinterpret_cast<float *>(nodes);
    const __m256 t0 = _mm256_unpacklo_ps(sums.weight, sums.red);
    const __m256 t1 = _mm256_unpackhi_ps(sums.weight, sums.red);
    const __m256 t2 = _mm256_unpacklo_ps(sums.green, sums.blue);
    const __m256 t3 = _mm256_unpackhi_ps(sums.green, sums.blue);
    _mm256_storeu_ps(values, _mm256_shuffle_ps(t0, t2, 0x44));
    _mm256_storeu_ps(values + 8, _mm256_shuffle_ps(t0, t2, 0xEE));
    _mm256_storeu_ps(values + 16, _mm256_shuffle_ps(t1, t3, 0x44));
    _mm256_storeu_ps(values + 24, _mm256_shuffle_ps(t1, t3, 0xEE));
}

// The sums of a node, in every lane.
__attribute__((target("avx2"))) inline EightNodes broadcastNode(const NodeSums &node)
{
    return EightNodes{ _mm256_set1_ps(node[0]), _mm256_set1_ps(node[1]), _mm256_set1_ps(node[2]),
                       _mm256_set1_ps(node[3]) };
}

// The right nodes of eight cells are their left nodes but one. This moves
// each right node's sums to the lane that holds it as a left node, and the
// last right node, which is the first left node of the next eight cells, to
// lane 0. Kept in registers, the sums need not go through memory between
// the right and the left nodes, where the overlapping stores and loads of
// the two would stall.
__attribute__((target("avx2"))) inline EightNodes movedToLeftLanes(const EightNodes &right)
{
    const __m256i order = _mm256_setr_epi32(7, 4, 5, 6, 0, 1, 2, 3);
    return EightNodes{ _mm256_permutevar8x32_ps(right.weight, order),
                       _mm256_permutevar8x32_ps(right.red, order),
                       _mm256_permutevar8x32_ps(right.green, order),
                       _mm256_permutevar8x32_ps(right.blue, order) };
}

// The left nodes of eight cells: lanes 1 to 7 from their own moved right
// nodes, lane 0 from those of the eight cells before.
__attribute__((target("avx2"))) inline EightNodes leftNodes(const EightNodes &moved,
                                                            const EightNodes &movedBefore)
{
    return EightNodes{ _mm256_blend_ps(moved.weight, movedBefore.weight, 1),
                       _mm256_blend_ps(moved.red, movedBefore.red, 1),
                       _mm256_blend_ps(moved.green, movedBefore.green, 1),
                       _mm256_blend_ps(moved.blue, movedBefore.blue, 1) };
}

__attribute__((target("avx2"))) inline NodeSums firstLane(const EightNodes &nodes)
{
    return NodeSums{ _mm256_cvtss_f32(nodes.weight), _mm256_cvtss_f32(nodes.red),
                     _mm256_cvtss_f32(nodes.green), _mm256_cvtss_f32(nodes.blue) };
}

// addContribution on eight nodes. A missing pixel's channels are zero in
// `pixels` and its weight is masked to zero here, so it adds a zero to every
// sum: a sum starts at +0 and exact cancellation gives +0, so it is never -0,
// and adding a zero of either sign leaves it as it was, bit for bit. The
// weight lane adds the weight itself, which is what 1 * weight is; where no
// pixel is missing (not masked) it needs no mask.
template <bool masked>
__attribute__((target("avx2"))) inline void addEight(EightNodes &sums, const DenseColumn &pixels,
                                                     float weight)
{
    const __m256 w = _mm256_set1_ps(weight);
    sums.weight = _mm256_add_ps(sums.weight, masked ? _mm256_and_ps(w, pixels.known) : w);
    sums.red = _mm256_add_ps(sums.red, _mm256_mul_ps(pixels.red, w));
    sums.green = _mm256_add_ps(sums.green, _mm256_mul_ps(pixels.green, w));
    sums.blue = _mm256_add_ps(sums.blue, _mm256_mul_ps(pixels.blue, w));
}

// Whether every mask pixel from x on, count of them, is known. A pixel is
// missing where its alpha is 0xff, so the largest alpha among them tells,
// taken byte by byte across the pixels: one instruction per eight.
__attribute__((target("avx2"))) inline bool allKnown(const QRgb *mask, int x, int count)
{
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
    __m256i largest = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        largest = _mm256_max_epu8(
            largest, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mask + x + i)));
    }
    const __m256i missing = _mm256_cmpeq_epi32(_mm256_and_si256(largest, alpha), alpha);
    if (!_mm256_testz_si256(missing, missing))
        return false;
    for (; i < count; ++i) {
        if (isMissing(mask[x + i]))
            return false;
    }
    return true;
}

// The pixel at the same offset in each of eight neighbouring cells, from
// the first one's at `pixels` on, in lane order 0 2 4 6 1 3 5 7. Eight loads
// put together beat a gather, which on some processors costs more than the
// sums it feeds.
__attribute__((target("avx2"))) inline __m256i pixelsOfEightCells(const QRgb *pixels,
                                                                  int radius)
{
    return _mm256_setr_epi32(int(pixels[0]), int(pixels[2 * radius]), int(pixels[4 * radius]),
                             int(pixels[6 * radius]), int(pixels[radius]),
                             int(pixels[3 * radius]), int(pixels[5 * radius]),
                             int(pixels[7 * radius]));
}

// The shuffle control that moves byte `channel` of each pixel of a 128-bit
// lane (2 red, 1 green) to its lowest byte; -128 clears a byte.
inline __m128i channelBytes(char channel)
{
    const char clear = -128;
    return _mm_setr_epi8(channel, clear, clear, clear, char(channel + 4), clear, clear, clear,
                         char(channel + 8), clear, clear, clear, char(channel + 12), clear, clear,
                         clear);
}

// The channels of the pixels at each offset of eight cells from `pixels`
// on, zero where `mask` (read only when masked) marks them missing.
template <bool masked>
__attribute__((target("avx2"))) inline void loadColumns(const QRgb *pixels, const QRgb *mask,
                                                        int radius, DenseColumn *columns)
{
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256i redBytes = _mm256_broadcastsi128_si256(channelBytes(2));
    const __m256i greenBytes = _mm256_broadcastsi128_si256(channelBytes(1));
    for (int k = 0; k < radius; ++k) {
        __m256i values = pixelsOfEightCells(pixels + k, radius);
        DenseColumn &column = columns[k];
        if (masked) {
            const __m256i maskPixels = pixelsOfEightCells(mask + k, radius);
            const __m256i known = _mm256_xor_si256(
                _mm256_cmpeq_epi32(_mm256_and_si256(maskPixels, alpha), alpha),
                _mm256_set1_epi32(-1));
            values = _mm256_and_si256(values, known);
            column.known = _mm256_castsi256_ps(known);
        }
        column.red = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(values, redBytes));
        column.green = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(values, greenBytes));
        column.blue = _mm256_cvtepi32_ps(_mm256_and_si256(values, byte));
    }
}

// The four node weights of each offset of a cell in one row.
struct OffsetWeights
{
    float rightBottom[DenseMaximumRadius];
    float rightTop[DenseMaximumRadius];
    float leftTop[DenseMaximumRadius];
    float leftBottom[DenseMaximumRadius];
};

// The nodes of a row of cells, eight cells at a time: the sums of the
// nodes above and below them kept in registers from one block of eight to
// the next, each moved to the lanes of its left nodes (movedToLeftLanes).
struct RowOfNodes
{
    NodeSums *top;
    NodeSums *bottom;
    EightNodes movedTop;
    EightNodes movedBottom;
};

// Adds the pixels of the eight cells from `cell` on, which start at
// `pixels` (and `mask`, read only when masked), to their nodes.
template <bool masked>
__attribute__((target("avx2"))) inline void addEightCells(const QRgb *pixels, const QRgb *mask,
                                                          int radius,
                                                          const OffsetWeights &weights,
                                                          RowOfNodes &nodes, int cell)
{
    DenseColumn columns[DenseMaximumRadius];
    loadColumns<masked>(pixels, mask, radius, columns);
    // The right nodes of the eight cells, then their left nodes.
    EightNodes rightTop = loadEightNodes(nodes.top + cell + 1);
    EightNodes rightBottom = loadEightNodes(nodes.bottom + cell + 1);
    for (int k = 0; k < radius; ++k) {
        addEight<masked>(rightBottom, columns[k], weights.rightBottom[k]);
        addEight<masked>(rightTop, columns[k], weights.rightTop[k]);
    }
    const EightNodes rightTopMoved = movedToLeftLanes(rightTop);
    const EightNodes rightBottomMoved = movedToLeftLanes(rightBottom);
    EightNodes leftTop = leftNodes(rightTopMoved, nodes.movedTop);
    EightNodes leftBottom = leftNodes(rightBottomMoved, nodes.movedBottom);
    nodes.movedTop = rightTopMoved;
    nodes.movedBottom = rightBottomMoved;
    for (int k = 0; k < radius; ++k) {
        addEight<masked>(leftTop, columns[k], weights.leftTop[k]);
        addEight<masked>(leftBottom, columns[k], weights.leftBottom[k]);
    }
    storeEightNodes(leftTop, nodes.top + cell);
    storeEightNodes(leftBottom, nodes.bottom + cell);
}

// The four node weights of each offset of a row's cells. Every cell starts
// at a multiple of the radius, so a pixel's x weights depend only on its
// offset k in the cell: they are formed once per row.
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

// Adds the pixels of the cells from firstCell to endCell - 1 (a multiple of
// eight of them, each a full radius wide) of one row to their nodes.
__attribute__((target("avx2"))) void accumulateCellsEightWide(
    const QRgb *source, const QRgb *mask, int radius, const OffsetWeights &weights,
    int firstCell, int endCell, NodeSums *top, NodeSums *bottom)
{
    // Lane 0 of the moved sums: the first left node of the next eight cells.
    RowOfNodes nodes = { top, bottom, broadcastNode(top[firstCell]),
                         broadcastNode(bottom[firstCell]) };
    for (int cell = firstCell; cell < endCell; cell += 8) {
        const int x0 = cell * radius;
        // Most blocks of a damaged image have no missing pixel; their mask
        // need not be read cell by cell.
        if (mask && !allKnown(mask, x0, 8 * radius))
            addEightCells<true>(source + x0, mask + x0, radius, weights, nodes, cell);
        else
            addEightCells<false>(source + x0, nullptr, radius, weights, nodes, cell);
    }
    // The last right node, which no left node follows here.
    if (endCell > firstCell) {
        top[endCell] = firstLane(nodes.movedTop);
        bottom[endCell] = firstLane(nodes.movedBottom);
    }
}

// The same sums sixteen cells at a time, for processors with AVX-512 whose
// vectors are twice as wide: lane j follows cell c + j, in order.
#define MORVEX_AVX512 __attribute__((target("avx512f,avx512bw")))

// Zero-masking forms of the intrinsics with every lane kept give what the
// plain forms give; GCC 12 builds the plain ones on an undefined vector,
// which its -Wuninitialized reports.
const __mmask16 everyLane = 0xFFFF;
const __mmask8 everyQuadword = 0xFF;

struct SixteenNodes
{
    __m512 weight, red, green, blue;
};

struct WideColumn
{
    __m512 red;
    __m512 green;
    __m512 blue;
    __mmask16 known;
};

// Indices that join the low (or the high) halves of two vectors.
MORVEX_AVX512 inline __m512i lowHalves()
{
    return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
}

MORVEX_AVX512 inline __m512i highHalves()
{
    return _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
}

MORVEX_AVX512 inline SixteenNodes loadSixteenNodes(const NodeSums *nodes)
{
    const float *values = reinterpret_cast<const float *>(nodes);
    // Weights and reds, then greens and blues, of four nodes from each of
    // two vectors; then the halves of two such joined.
    const __m512i weightsAndReds =
        _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i greensAndBlues =
        _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    const __m512 m0 = _mm512_loadu_ps(values);
    const __m512 m1 = _mm512_loadu_ps(values + 16);
    const __m512 m2 = _mm512_loadu_ps(values + 32);
    const __m512 m3 = _mm512_loadu_ps(values + 48);
    const __m512 firstWr = _mm512_permutex2var_ps(m0, weightsAndReds, m1);
    const __m512 firstGb = _mm512_permutex2var_ps(m0, greensAndBlues, m1);
    const __m512 lastWr = _mm512_permutex2var_ps(m2, weightsAndReds, m3);
    const __m512 lastGb = _mm512_permutex2var_ps(m2, greensAndBlues, m3);
    return SixteenNodes{ _mm512_permutex2var_ps(firstWr, lowHalves(), lastWr),
                         _mm512_permutex2var_ps(firstWr, highHalves(), lastWr),
                         _mm512_permutex2var_ps(firstGb, lowHalves(), lastGb),
                         _mm512_permutex2var_ps(firstGb, highHalves(), lastGb) };
}

MORVEX_AVX512 inline void storeSixteenNodes(const SixteenNodes &sums, NodeSums *nodes)
{
    float *values = reinterpret_cast<float *>(nodes);
    // Nodes 0 to 3 and 4 to 7 of eight weights, reds (at 8), greens (at 16)
    // and blues (at 24).
    const __m512i firstFour =
        _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
    const __m512i lastFour =
        _mm512_setr_epi32(4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31);
    const __m512 firstWr = _mm512_permutex2var_ps(sums.weight, lowHalves(), sums.red);
    const __m512 lastWr = _mm512_permutex2var_ps(sums.weight, highHalves(), sums.red);
    const __m512 firstGb = _mm512_permutex2var_ps(sums.green, lowHalves(), sums.blue);
    const __m512 lastGb = _mm512_permutex2var_ps(sums.green, highHalves(), sums.blue);
    _mm512_storeu_ps(values, _mm512_permutex2var_ps(firstWr, firstFour, firstGb));
    _mm512_storeu_ps(values + 16, _mm512_permutex2var_ps(firstWr, lastFour, firstGb));
    _mm512_storeu_ps(values + 32, _mm512_permutex2var_ps(lastWr, firstFour, lastGb));
    _mm512_storeu_ps(values + 48, _mm512_permutex2var_ps(lastWr, lastFour, lastGb));
}

MORVEX_AVX512 inline SixteenNodes broadcastNodeSixteen(const NodeSums &node)
{
    return SixteenNodes{ _mm512_set1_ps(node[0]), _mm512_set1_ps(node[1]),
                         _mm512_set1_ps(node[2]), _mm512_set1_ps(node[3]) };
}

// movedToLeftLanes for sixteen: right node j is left node j + 1, and the
// last one goes to lane 0.
MORVEX_AVX512 inline SixteenNodes movedToLeftLanes(const SixteenNodes &right)
{
    const __m512i order =
        _mm512_setr_epi32(15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
    return SixteenNodes{ _mm512_maskz_permutexvar_ps(everyLane, order, right.weight),
                         _mm512_maskz_permutexvar_ps(everyLane, order, right.red),
                         _mm512_maskz_permutexvar_ps(everyLane, order, right.green),
                         _mm512_maskz_permutexvar_ps(everyLane, order, right.blue) };
}

MORVEX_AVX512 inline SixteenNodes leftNodes(const SixteenNodes &moved,
                                            const SixteenNodes &movedBefore)
{
    return SixteenNodes{ _mm512_mask_mov_ps(moved.weight, 1, movedBefore.weight),
                         _mm512_mask_mov_ps(moved.red, 1, movedBefore.red),
                         _mm512_mask_mov_ps(moved.green, 1, movedBefore.green),
                         _mm512_mask_mov_ps(moved.blue, 1, movedBefore.blue) };
}

MORVEX_AVX512 inline NodeSums firstLane(const SixteenNodes &nodes)
{
    return NodeSums{ _mm512_cvtss_f32(nodes.weight), _mm512_cvtss_f32(nodes.red),
                     _mm512_cvtss_f32(nodes.green), _mm512_cvtss_f32(nodes.blue) };
}

// Eight pixels a radius apart from `pixels` on, in order.
__attribute__((target("avx2"))) inline __m256i everyRadius(const QRgb *pixels, int radius)
{
    return _mm256_setr_epi32(int(pixels[0]), int(pixels[radius]), int(pixels[2 * radius]),
                             int(pixels[3 * radius]), int(pixels[4 * radius]),
                             int(pixels[5 * radius]), int(pixels[6 * radius]),
                             int(pixels[7 * radius]));
}

// The pixel at the same offset in each of sixteen neighbouring cells, in
// order.
MORVEX_AVX512 inline __m512i pixelsOfSixteenCells(const QRgb *pixels, int radius)
{
    return _mm512_maskz_inserti64x4(everyQuadword,
                                    _mm512_castsi256_si512(everyRadius(pixels, radius)),
                                    everyRadius(pixels + 8 * radius, radius), 1);
}

template <bool masked>
MORVEX_AVX512 inline void loadColumns(const QRgb *pixels, const QRgb *mask, int radius,
                                      WideColumn *columns)
{
    const __m512i alpha = _mm512_set1_epi32(int(0xff000000u));
    const __m512i byte = _mm512_set1_epi32(0xff);
    const __m512i redBytes = _mm512_maskz_broadcast_i32x4(everyLane, channelBytes(2));
    const __m512i greenBytes = _mm512_maskz_broadcast_i32x4(everyLane, channelBytes(1));
    for (int k = 0; k < radius; ++k) {
        __m512i values = pixelsOfSixteenCells(pixels + k, radius);
        WideColumn &column = columns[k];
        if (masked) {
            const __m512i maskPixels = pixelsOfSixteenCells(mask + k, radius);
            column.known =
                _mm512_cmpneq_epi32_mask(_mm512_and_si512(maskPixels, alpha), alpha);
            values = _mm512_maskz_mov_epi32(column.known, values);
        }
        column.red = _mm512_maskz_cvtepi32_ps(everyLane, _mm512_shuffle_epi8(values, redBytes));
        column.green = _mm512_maskz_cvtepi32_ps(everyLane, _mm512_shuffle_epi8(values, greenBytes));
        column.blue = _mm512_maskz_cvtepi32_ps(everyLane, _mm512_and_si512(values, byte));
    }
}

template <bool masked>
MORVEX_AVX512 inline void addSixteen(SixteenNodes &sums, const WideColumn &pixels, float weight)
{
    const __m512 w = _mm512_set1_ps(weight);
    sums.weight =
        _mm512_add_ps(sums.weight, masked ? _mm512_maskz_mov_ps(pixels.known, w) : w);
    sums.red = _mm512_add_ps(sums.red, _mm512_mul_ps(pixels.red, w));
    sums.green = _mm512_add_ps(sums.green, _mm512_mul_ps(pixels.green, w));
    sums.blue = _mm512_add_ps(sums.blue, _mm512_mul_ps(pixels.blue, w));
}

struct RowOfSixteenNodes
{
    NodeSums *top;
    NodeSums *bottom;
    SixteenNodes movedTop;
    SixteenNodes movedBottom;
};

template <bool masked>
MORVEX_AVX512 inline void addSixteenCells(const QRgb *pixels, const QRgb *mask, int radius,
                                          const OffsetWeights &weights,
                                          RowOfSixteenNodes &nodes, int cell)
{
    WideColumn columns[DenseMaximumRadius];
    loadColumns<masked>(pixels, mask, radius, columns);
    SixteenNodes rightTop = loadSixteenNodes(nodes.top + cell + 1);
    SixteenNodes rightBottom = loadSixteenNodes(nodes.bottom + cell + 1);
    for (int k = 0; k < radius; ++k) {
        addSixteen<masked>(rightBottom, columns[k], weights.rightBottom[k]);
        addSixteen<masked>(rightTop, columns[k], weights.rightTop[k]);
    }
    const SixteenNodes rightTopMoved = movedToLeftLanes(rightTop);
    const SixteenNodes rightBottomMoved = movedToLeftLanes(rightBottom);
    SixteenNodes leftTop = leftNodes(rightTopMoved, nodes.movedTop);
    SixteenNodes leftBottom = leftNodes(rightBottomMoved, nodes.movedBottom);
    nodes.movedTop = rightTopMoved;
    nodes.movedBottom = rightBottomMoved;
    for (int k = 0; k < radius; ++k) {
        addSixteen<masked>(leftTop, columns[k], weights.leftTop[k]);
        addSixteen<masked>(leftBottom, columns[k], weights.leftBottom[k]);
    }
    storeSixteenNodes(leftTop, nodes.top + cell);
    storeSixteenNodes(leftBottom, nodes.bottom + cell);
}

// Adds the pixels of the cells from 0 to endCell - 1 (a multiple of sixteen)
// of one row to their nodes.
MORVEX_AVX512 void accumulateCellsSixteenWide(const QRgb *source, const QRgb *mask, int radius,
                                              const OffsetWeights &weights, int endCell,
                                              NodeSums *top, NodeSums *bottom)
{
    RowOfSixteenNodes nodes = { top, bottom, broadcastNodeSixteen(top[0]),
                                broadcastNodeSixteen(bottom[0]) };
    for (int cell = 0; cell < endCell; cell += 16) {
        const int x0 = cell * radius;
        if (mask && !allKnown(mask, x0, 16 * radius))
            addSixteenCells<true>(source + x0, mask + x0, radius, weights, nodes, cell);
        else
            addSixteenCells<false>(source + x0, nullptr, radius, weights, nodes, cell);
    }
    if (endCell > 0) {
        top[endCell] = firstLane(nodes.movedTop);
        bottom[endCell] = firstLane(nodes.movedBottom);
    }
}
#endif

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

// Adds the input pixels of row y to the node rows above and below it. Each
// node receives its contributions in the pixels' row-major order, as on the
// pixel lists.
void accumulateRow(const ReconstructionJob &job, int y, NodeSums *top, NodeSums *bottom,
                   int *knownColumns)
{
    const NodeGrid &grid = *job.grid;
    const QRgb *source = reinterpret_cast<const QRgb *>(job.source + y * job.sourceStride);
    const QRgb *mask = job.mask
        ? reinterpret_cast<const QRgb *>(job.mask + y * job.maskStride) : nullptr;
    const float wb = job.weights->bottom(y % grid.radius);
    const float wt = job.weights->top(y % grid.radius);
    const float *columnLeft = job.columns.left.data();
    const float *columnRight = job.columns.right.data();

    const int *columnNode = job.columns.node.data();

    int firstCell = 0;
#ifdef MORVEX_X86
    if (job.denseCells > 0) {
        const OffsetWeights weights = offsetWeights(job, wt, wb);
        const int sixteenWide = job.sixteenWide ? job.denseCells / 16 * 16 : 0;
        if (sixteenWide > 0)
            accumulateCellsSixteenWide(source, mask, grid.radius, weights, sixteenWide, top,
                                       bottom);
        accumulateCellsEightWide(source, mask, grid.radius, weights, sixteenWide, job.denseCells,
                                 top, bottom);
        firstCell = job.denseCells;
    }
#endif

    const int start = firstCell * grid.radius;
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

// The rows of pixels of one band, clipped to the canvas.
void bandRows(const NodeGrid &grid, int band, int *y0, int *y1)
{
    const qint64 start = qint64(band) * grid.radius;
    *y0 = int(std::min<qint64>(start, grid.height));
    *y1 = int(std::min<qint64>(start + grid.radius, grid.height));
}

// Adds the input pixels of one band to the node rows above and below it.
// knownColumns has room for a row's columns.
void accumulateBand(const ReconstructionJob &job, int band, NodeSums *top, NodeSums *bottom,
                    int *knownColumns)
{
    int y0 = 0;
    int y1 = 0;
    bandRows(*job.grid, band, &y0, &y1);
    for (int y = y0; y < y1; ++y)
        accumulateRow(job, y, top, bottom, knownColumns);
}

// One node row's components from its finished sums.
void componentsOf(const std::vector<NodeSums> &sums, std::vector<float> &red,
                  std::vector<float> &green, std::vector<float> &blue)
{
    for (size_t i = 0; i < sums.size(); ++i) {
        const NodeSums components = FTransformMath::components(sums[i]);
        red[i] = components[1];
        green[i] = components[2];
        blue[i] = components[3];
    }
}

// Gives the nodes of node row `row` that have no data the components the
// filled coarser grid pulls down to them.
void fillFromCoarser(const ReconstructionJob &job, const std::vector<NodeSums> &sums, int row,
                     std::vector<float> &red, std::vector<float> &green, std::vector<float> &blue)
{
    for (size_t i = 0; i < sums.size(); ++i) {
        if (sums[i][0] != 0.0f)
            continue;
        const Float4 pulled = GapFiller::pull(*job.coarser, job.coarserColumns, int(i), row);
        red[i] = pulled[1];
        green[i] = pulled[2];
        blue[i] = pulled[3];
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

// Weights one node row's components for every column, cell by cell: the
// columns of a cell share their two nodes.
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

struct RowToWrite
{
    const WeightedNodeRow *top;
    const WeightedNodeRow *bottom;
    const QRgb *source;
    const QRgb *mask; // null: every pixel is known
    float wt;
    float wb;
};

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
    const WeightedNodeRow &top = *row.top;
    const WeightedNodeRow &bottom = *row.bottom;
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

// Writes the pixels of one row from x on, four at a time, then one at a time.
template <bool markUndefined, bool keepKnownPixels, bool masked>
void writeRowGeneric(const RowToWrite &row, QRgb *target, int x, int width)
{
    for (; x + 4 <= width; x += 4) {
        const Int4 value =
            pixelsAt<Float4, Int4, markUndefined, keepKnownPixels, masked>(row, x);
        std::memcpy(target + x, &value, sizeof value);
    }
    for (; x < width; ++x)
        target[x] = QRgb(pixelsAt<float, int, markUndefined, keepKnownPixels, masked>(row, x));
}

template <bool markUndefined, bool keepKnownPixels, bool masked>
void writeRowFourWide(const RowToWrite &row, QRgb *target, int width)
{
    writeRowGeneric<markUndefined, keepKnownPixels, masked>(row, target, 0, width);
}

#ifdef MORVEX_X86
// The same eight pixels at a time, for processors with AVX2: the same
// products and sums in the same order, lane by lane, so the same bits. Only
// called once the processor is known to have AVX2.
__attribute__((target("avx2"))) inline __m256 blendEight(const float *leftTop,
                                                         const float *rightBottom,
                                                         const float *leftBottom,
                                                         const float *rightTop, __m256 wt,
                                                         __m256 wb)
{
    const __m256 sum = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(leftTop), wt),
                                     _mm256_mul_ps(_mm256_loadu_ps(rightBottom), wb));
    return _mm256_add_ps(_mm256_add_ps(sum, _mm256_mul_ps(_mm256_loadu_ps(leftBottom), wb)),
                         _mm256_mul_ps(_mm256_loadu_ps(rightTop), wt));
}

// roundChannel on eight lanes at or above zero: its first arm.
__attribute__((target("avx2"))) inline __m256i roundEightNonNegative(__m256 value)
{
    return _mm256_cvttps_epi32(_mm256_add_ps(value, _mm256_set1_ps(0.5f)));
}

// roundChannel on eight lanes, both arms.
__attribute__((target("avx2"))) inline __m256i roundEight(__m256 value)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 atLeastZero = _mm256_cmp_ps(value, _mm256_setzero_ps(), _CMP_GE_OQ);
    const __m256i nonNegative = roundEightNonNegative(value);
    const __m256i below = _mm256_cvttps_epi32(_mm256_sub_ps(value, _mm256_set1_ps(1.0f)));
    const __m256i negative = _mm256_add_epi32(
        _mm256_cvttps_epi32(
            _mm256_add_ps(_mm256_sub_ps(value, _mm256_cvtepi32_ps(below)), half)),
        below);
    return _mm256_blendv_epi8(negative, nonNegative, _mm256_castps_si256(atLeastZero));
}

template <bool markUndefined, bool keepKnownPixels, bool masked>
__attribute__((target("avx2"))) void writeRowEightWide(const RowToWrite &row, QRgb *target,
                                                       int width)
{
    const WeightedNodeRow &top = *row.top;
    const WeightedNodeRow &bottom = *row.bottom;
    const __m256 wt = _mm256_set1_ps(row.wt);
    const __m256 wb = _mm256_set1_ps(row.wb);
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
    // Held here: the target's stores could otherwise change them, as far as
    // the compiler knows, and they would be loaded again after each.
    const QRgb *const sourceRow = row.source;
    const QRgb *const maskRow = row.mask;
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        // Kept known pixels need no blend: where all eight are known, which
        // is most of a damaged image, they are the source's.
        __m256i missing = _mm256_setzero_si256();
        __m256i source = _mm256_setzero_si256();
        if (keepKnownPixels) {
            source = _mm256_or_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sourceRow + x)), alpha);
            if (masked) {
                const __m256i mask =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(maskRow + x));
                missing = _mm256_cmpeq_epi32(_mm256_and_si256(mask, alpha), alpha);
            }
            if (_mm256_testz_si256(missing, missing)) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(target + x), source);
                continue;
            }
        }
        const __m256 redBlend = blendEight(&top.leftRed[x], &bottom.rightRed[x],
                                           &bottom.leftRed[x], &top.rightRed[x], wt, wb);
        const __m256 greenBlend = blendEight(&top.leftGreen[x], &bottom.rightGreen[x],
                                             &bottom.leftGreen[x], &top.rightGreen[x], wt, wb);
        const __m256 blueBlend = blendEight(&top.leftBlue[x], &bottom.rightBlue[x],
                                            &bottom.leftBlue[x], &top.rightBlue[x], wt, wb);
        // Mostly every channel of the eight is at or above zero, and one
        // test covers them all.
        const __m256 zero = _mm256_setzero_ps();
        const __m256 atLeastZero =
            _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(redBlend, zero, _CMP_GE_OQ),
                                        _mm256_cmp_ps(greenBlend, zero, _CMP_GE_OQ)),
                          _mm256_cmp_ps(blueBlend, zero, _CMP_GE_OQ));
        __m256i red, green, blue;
        if (_mm256_movemask_ps(atLeastZero) == 0xff) {
            red = roundEightNonNegative(redBlend);
            green = roundEightNonNegative(greenBlend);
            blue = roundEightNonNegative(blueBlend);
        } else {
            red = roundEight(redBlend);
            green = roundEight(greenBlend);
            blue = roundEight(blueBlend);
        }
        __m256i value = _mm256_or_si256(
            _mm256_or_si256(alpha, _mm256_slli_epi32(_mm256_and_si256(red, byte), 16)),
            _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(green, byte), 8),
                            _mm256_and_si256(blue, byte)));
        if (markUndefined) {
            const __m256i lacks = _mm256_or_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&top.lacksData[x])),
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&bottom.lacksData[x])));
            value = _mm256_or_si256(value, lacks); // white is every bit set
        }
        if (keepKnownPixels) {
            value = _mm256_or_si256(_mm256_and_si256(missing, value),
                                    _mm256_andnot_si256(missing, source));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(target + x), value);
    }
    writeRowGeneric<markUndefined, keepKnownPixels, masked>(row, target, x, width);
}
#endif

typedef void (*RowWriter)(const RowToWrite &row, QRgb *target, int width);

std::atomic<int> threadLimit{0};
std::atomic<ReconstructionKernel::Vectors> chosenVectors{ReconstructionKernel::Vectors::Widest};

bool processorHasAvx2()
{
#ifdef MORVEX_X86
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

bool processorHasAvx512()
{
#ifdef MORVEX_X86
    static const bool avx512 =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return avx512;
#else
    return false;
#endif
}

template <bool markUndefined, bool keepKnownPixels, bool masked>
RowWriter rowWriterFor(bool wide)
{
#ifdef MORVEX_X86
    if (wide)
        return &writeRowEightWide<markUndefined, keepKnownPixels, masked>;
#else
    Q_UNUSED(wide);
#endif
    return &writeRowFourWide<markUndefined, keepKnownPixels, masked>;
}

// The writer for one run's choices, eight wide where the processor runs it.
RowWriter rowWriterFor(bool markUndefined, bool keepKnownPixels, bool masked)
{
    const bool wide = ReconstructionKernel::usesWideVectors();
    const int choice = int(markUndefined) << 2 | int(keepKnownPixels) << 1 | int(masked);
    switch (choice) {
    case 0: return rowWriterFor<false, false, false>(wide);
    case 1: return rowWriterFor<false, false, true>(wide);
    case 2: return rowWriterFor<false, true, false>(wide);
    case 3: return rowWriterFor<false, true, true>(wide);
    case 4: return rowWriterFor<true, false, false>(wide);
    case 5: return rowWriterFor<true, false, true>(wide);
    case 6: return rowWriterFor<true, true, false>(wide);
    default: return rowWriterFor<true, true, true>(wide);
    }
}

// Whether every channel of the pixel at x blends to -1, which is written
// white: with convergence, what a pixel comes to when none of the nodes that
// weigh on it has data.
bool blendsNoData(const RowToWrite &row, int x)
{
    using namespace FTransformMath;
    const WeightedNodeRow &top = *row.top;
    const WeightedNodeRow &bottom = *row.bottom;
    const auto channel = [&row, x](const std::vector<float> &topLeft, const std::vector<float> &bottomRight,
                                   const std::vector<float> &bottomLeft, const std::vector<float> &topRight) {
        return roundChannels(blendXWeighted(topLeft[x], bottomRight[x], bottomLeft[x], topRight[x], row.wt, row.wb));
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

// Columns x0 to x1 - 1 of a band.
struct ColumnRun
{
    int x0;
    int x1;
};

// The pixels of the row just written that were left undefined, looked for
// only in the runs of columns where a node lacks data: without convergence
// every pixel there that the count mask marks missing, with it those whose
// every channel blends to -1 (and the mask marks missing, where there is
// one). The runs are usually few, and their pixels white.
qint64 undefinedInRow(const ReconstructionJob &job, const RowToWrite &row, int y, const QRgb *target,
                      const std::vector<ColumnRun> &runs)
{
    const QRgb *mask = job.countMask
        ? reinterpret_cast<const QRgb *>(job.countMask + y * job.countMaskStride) : nullptr;
    uchar *marks = job.undefinedBits ? job.undefinedBits + y * job.undefinedStride : nullptr;
    qint64 count = 0;
    for (const ColumnRun &run : runs) {
        const int x0 = run.x0;
        const int x1 = run.x1;
        for (int x = x0; x < x1; ++x) {
            if (mask && !isMissing(mask[x]))
                continue;
            if (!job.convergence || (target[x] == 0xFFFFFFFFu && blendsNoData(row, x))) {
                ++count;
                if (marks)
                    markPixels(marks, x, x + 1);
            }
        }
    }
    return count;
}

// The inverse transform of one band, which lies between the node rows top
// and bottom. A node row's lack of data is the same across each cell of
// radius columns, so the columns to count undefined pixels in are found
// once for the band, as runs of neighbouring cells.
void writeBand(const ReconstructionJob &job, int band, const WeightedNodeRow &top,
               const WeightedNodeRow &bottom)
{
    const NodeGrid &grid = *job.grid;
    int y0 = 0;
    int y1 = 0;
    bandRows(grid, band, &y0, &y1);
    const bool lacking = top.anyLacksData || bottom.anyLacksData;
    qint64 undefined = 0;
    // Every pixel of a cell that lacks data is marked, unless a mask or
    // convergence says otherwise: counted by cells, once for the band, and
    // marked in its first row, which the band's other rows copy.
    std::vector<ColumnRun> runs;
    if (job.undefined && lacking && !job.countMask && !job.convergence) {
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
        undefined = columns * (y1 - y0);
        for (int y = y0 + 1; first && y < y1; ++y)
            std::memcpy(job.undefinedBits + y * job.undefinedStride, first, size_t(job.undefinedStride));
    } else if (job.undefined && lacking) {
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
    for (int y = y0; y < y1; ++y) {
        RowToWrite row;
        row.top = &top;
        row.bottom = &bottom;
        row.source = reinterpret_cast<const QRgb *>(job.source + y * job.sourceStride);
        row.mask = job.mask
            ? reinterpret_cast<const QRgb *>(job.mask + y * job.maskStride) : nullptr;
        row.wb = job.weights->bottom(y % grid.radius);
        row.wt = job.weights->top(y % grid.radius);
        QRgb *target = reinterpret_cast<QRgb *>(job.target + y * job.targetStride);
        if (lacking)
            job.writeRow(row, target, grid.width);
        else
            job.writeDefinedRow(row, target, grid.width);
        if (!runs.empty())
            undefined += undefinedInRow(job, row, y, target, runs);
    }
    if (undefined > 0)
        job.undefined->fetch_add(undefined, std::memory_order_relaxed);
}

// Reconstructs the bands firstBand to endBand - 1. Node rows are summed as a
// stream, two at a time: a node row is complete once the band below it has
// been read, and the band above it is written right then. A band range
// depends on the band before and the band after it only through reading, so
// ranges can run side by side.
void reconstructBands(const ReconstructionJob &job, int firstBand, int endBand)
{
    const int nodes = job.grid->columns;
    std::vector<NodeSums> current(nodes), next(nodes), discarded(nodes);
    std::vector<float> red(nodes), green(nodes), blue(nodes);
    const ComponentRow components = { red.data(), green.data(), blue.data() };
    WeightedNodeRow upper(job.grid->width), lower(job.grid->width);
    WeightedNodeRow *above = &upper;
    WeightedNodeRow *below = &lower;
    std::vector<int> knownColumns(size_t(job.grid->width));

    if (firstBand > 0)
        accumulateBand(job, firstBand - 1, discarded.data(), current.data(), knownColumns.data());
    for (int band = firstBand; band <= endBand; ++band) {
        std::fill(next.begin(), next.end(), NodeSums());
        if (band < job.grid->bands())
            accumulateBand(job, band, current.data(), next.data(), knownColumns.data());
        componentsOf(current, red, green, blue);
        if (job.coarser)
            fillFromCoarser(job, current, band, red, green, blue);
        weighNodeRow(job, components, *below);
        // A canvas one pixel high reads its one row's lower nodes as its
        // upper ones, as the pixel lists do: no pixel reaches the node row
        // below it.
        if (band > firstBand)
            writeBand(job, band - 1, *above, job.grid->height == 1 ? *above : *below);
        std::swap(above, below);
        std::swap(current, next);
        if (band > firstBand && !rowDone(job))
            return;
    }
}

// The sums of the grid one step coarser (GapFiller), node row by node row
// as the stream forms them: the fine grid never exists as a whole.
void pushNodeRows(const ReconstructionJob &job, std::vector<Float4> &coarser)
{
    const int nodes = job.grid->columns;
    std::vector<NodeSums> current(nodes), next(nodes);
    std::vector<int> knownColumns(size_t(job.grid->width));
    for (int row = 0; row < job.grid->rows; ++row) {
        std::fill(next.begin(), next.end(), NodeSums());
        if (row < job.grid->bands())
            accumulateBand(job, row, current.data(), next.data(), knownColumns.data());
        GapFiller::push(current.data(), nodes, row, coarser);
        std::swap(current, next);
        if (!rowDone(job))
            return;
    }
}

// Runs work(first, end) over ranges of count items, on as many threads as
// pay off: each range re-reads the band on either side of it, so a thread
// needs several bands and enough pixels of its own.
template <typename Work>
void runInRanges(const NodeGrid &grid, int count, Work work)
{
    const int minimumBands = 4;
    const qint64 minimumPixels = 1 << 16;
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    if (threadLimit > 0)
        threads = std::min(threads, int(threadLimit));
    threads = int(std::min<qint64>(threads, count / minimumBands));
    threads = int(std::min<qint64>(threads, qint64(grid.width) * grid.height / minimumPixels));
    threads = std::max(threads, 1);

    // Memory that runs out inside a worker cannot leave its thread as an
    // exception, which would end the process; it is carried over and thrown
    // on the calling thread once every worker has stopped.
    std::atomic<bool> outOfMemory{false};
    auto workOrNote = [&work, &outOfMemory](int first, int end) {
        try {
            work(first, end);
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
        }
    };
    std::vector<std::thread> workers;
    try {
        workers.reserve(size_t(threads));
    } catch (const std::bad_alloc &) {
        threads = 1;
    }
    for (int t = 1; t < threads; ++t) {
        const int first = int(qint64(count) * t / threads);
        const int end = int(qint64(count) * (t + 1) / threads);
        // A thread the system refuses is no reason to fail: the calling
        // thread does that range itself, with the same result.
        try {
            workers.emplace_back(workOrNote, first, end);
        } catch (const std::system_error &) {
            workOrNote(first, end);
        } catch (const std::bad_alloc &) {
            workOrNote(first, end);
        }
    }
    workOrNote(0, int(qint64(count) / threads));
    for (std::thread &worker : workers)
        worker.join();
    if (outOfMemory)
        throw std::bad_alloc();
}

// Whether fewer than one pixel in oneIn of the mask is known, by a sample
// of it. Under one in four the few known pixels are found by scanning the
// mask rather than summing every cell.
bool isSparse(const NodeGrid &grid, const QImage &mask, int oneIn = 4)
{
    if (mask.isNull())
        return false;
    const qint64 pixels = qint64(grid.width) * grid.height;
    const qint64 step = std::max<qint64>(1, pixels / 4096) | 1;
    qint64 samples = 0;
    qint64 known = 0;
    for (qint64 i = 0; i < pixels; i += step) {
        const QRgb *line = reinterpret_cast<const QRgb *>(mask.constScanLine(int(i / grid.width)));
        known += !isMissing(line[i % grid.width]);
        ++samples;
    }
    return known * oneIn < samples;
}

// How many cells of each row the eight-wide code sums: none without AVX2,
// at radii where a cell holds few pixels or more than it keeps at hand, or
// for a sparse mask. Otherwise every full cell, rounded down to a multiple
// of eight.
int denseCellsFor(const NodeGrid &grid, bool sparse)
{
#ifdef MORVEX_X86
    if (!ReconstructionKernel::usesWideVectors() || grid.radius < 4
        || grid.radius > DenseMaximumRadius || sparse)
        return 0;
    return grid.width / grid.radius / 8 * 8;
#else
    Q_UNUSED(grid);
    Q_UNUSED(sparse);
    return 0;
#endif
}

} // namespace

bool KnownPixels::list(const QImage &mask, KnownPixels *list)
{
    list->rowStart.clear();
    list->columns.clear();
    if (mask.isNull() || mask.format() != QImage::Format_ARGB32)
        return false;
    const NodeGrid grid = NodeGrid::forCanvas(1, mask.width(), mask.height());
    if (!isSparse(grid, mask, 32))
        return false;

    // Ranges of rows are listed side by side, each into a list of its own,
    // and joined in order.
    struct Range
    {
        int first;
        std::vector<int> rowCounts;
        std::vector<int> columns;
    };
    std::vector<Range> ranges;
    std::mutex rangesLock;
    const KnownLister listRow = knownLister();
    runInRanges(grid, grid.height, [&](int first, int end) {
        Range range;
        range.first = first;
        range.rowCounts.resize(size_t(end - first));
        std::vector<int> row(size_t(grid.width));
        for (int y = first; y < end; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
            const int count = listRow(line, nullptr, 0, grid.width, row.data());
            range.rowCounts[size_t(y - first)] = count;
            range.columns.insert(range.columns.end(), row.begin(), row.begin() + count);
        }
        std::lock_guard<std::mutex> lock(rangesLock);
        ranges.push_back(std::move(range));
    });
    std::sort(ranges.begin(), ranges.end(),
              [](const Range &a, const Range &b) { return a.first < b.first; });

    size_t total = 0;
    for (const Range &range : ranges)
        total += range.columns.size();
    list->rowStart.reserve(size_t(grid.height) + 1);
    list->columns.reserve(total);
    list->rowStart.push_back(0);
    for (const Range &range : ranges) {
        for (int count : range.rowCounts)
            list->rowStart.push_back(list->rowStart.back() + count);
        list->columns.insert(list->columns.end(), range.columns.begin(), range.columns.end());
    }
    return true;
}

ReconstructionKernel::ReconstructionKernel(const NodeGrid &nodeGrid,
                                           const ShapeWeights &shapeWeights)
    : grid(nodeGrid)
    , weights(shapeWeights)
{
}

void ReconstructionKernel::run(const QImage &source, const QImage &mask, QImage *target,
                               const Options &options) const
{
    ReconstructionJob job;
    job.source = source.constBits();
    job.sourceStride = source.bytesPerLine();
    job.mask = mask.isNull() ? nullptr : mask.constBits();
    job.maskStride = mask.isNull() ? 0 : mask.bytesPerLine();
    // bits() detaches a shared target here, before any thread writes to it;
    // a detach that memory cannot hold gives no pixels to write.
    job.target = target->bits();
    if (!job.target || !job.source || (!mask.isNull() && !job.mask))
        throw std::bad_alloc();
    job.targetStride = target->bytesPerLine();
    job.grid = &grid;
    job.weights = &weights;
    job.convergence = options.convergence || options.fillGaps;
    job.keepKnownPixels = options.keepKnownPixels;
    job.writeRow = rowWriterFor(!job.convergence, job.keepKnownPixels, job.mask != nullptr);
    job.writeDefinedRow = rowWriterFor(false, job.keepKnownPixels, job.mask != nullptr);
    job.known = job.mask ? options.knownPixels : nullptr;
    job.sparse = job.known || isSparse(grid, mask);
    job.denseCells = denseCellsFor(grid, job.sparse);
    job.sixteenWide = usesSixteenWideSums();
    job.nextKnown = knownFinder();
    job.listKnown = knownLister();

    ColumnWeights &columns = job.columns;
    columns.node.resize(size_t(grid.width));
    columns.left.resize(size_t(grid.width));
    columns.right.resize(size_t(grid.width));
    for (int x = 0; x < grid.width; ++x) {
        columns.node[x] = x / grid.radius;
        columns.left[x] = weights.left(x % grid.radius);
        columns.right[x] = weights.right(x % grid.radius);
    }

    // A kept pixel is never undefined: with every pixel known (no mask)
    // nothing is counted, with a mask only the missing ones.
    std::atomic<qint64> undefined{0};
    const bool anyUndefined = !job.keepKnownPixels || job.mask;
    if (options.undefinedPixels && anyUndefined) {
        job.undefined = &undefined;
        const QImage *among = job.keepKnownPixels ? &mask : options.countAmong;
        if (among && !among->isNull()) {
            job.countMask = among->constBits();
            job.countMaskStride = among->bytesPerLine();
        }
        if (QImage *map = options.undefinedMap) {
            // bits() detaches a shared map here, before any thread marks it.
            job.undefinedBits = map->bits();
            if (!job.undefinedBits)
                throw std::bad_alloc();
            job.undefinedStride = map->bytesPerLine();
        }
    }
    std::atomic<qint64> rowsDone{0};
    std::atomic<bool> stopped{false};
    if (options.progress) {
        job.progress = &options.progress;
        job.totalRows = options.fillGaps ? qint64(grid.rows) + grid.bands() : grid.bands();
        job.rowsDone = &rowsDone;
        job.stopped = &stopped;
    }

    if (!options.fillGaps) {
        runInRanges(grid, grid.bands(), [&job](int first, int end) {
            reconstructBands(job, first, end);
        });
        if (options.undefinedPixels)
            *options.undefinedPixels = undefined.load();
        return;
    }

    // Two passes over the source: the first sums the coarser grid and fills
    // it, the second streams the fine grid as above and fills its empty nodes
    // from the coarser one. Memory: the coarser grids, about a quarter and a
    // twelfth of the fine grid's nodes at 16 bytes each.
    const int coarserColumns = GapFiller::coarserNodes(grid.columns);
    const int coarserRows = GapFiller::coarserNodes(grid.rows);
    std::vector<Float4> coarser(size_t(coarserColumns) * size_t(coarserRows), Float4{});
    pushNodeRows(job, coarser);
    if (stopped.load())
        return;
    GapFiller::fill(coarser, coarserColumns, coarserRows);
    job.coarser = &coarser;
    job.coarserColumns = coarserColumns;
    runInRanges(grid, grid.bands(), [&job](int first, int end) {
        reconstructBands(job, first, end);
    });
    // Filled gaps leave no pixel undefined.
    if (options.undefinedPixels)
        *options.undefinedPixels = 0;
}

void ReconstructionKernel::setMaximumThreads(int threads)
{
    threadLimit = std::max(0, threads);
}

int ReconstructionKernel::maximumThreads()
{
    return threadLimit;
}

void ReconstructionKernel::setVectors(Vectors vectors)
{
    chosenVectors = vectors;
}

bool ReconstructionKernel::usesWideVectors()
{
    return chosenVectors != Vectors::Generic && processorHasAvx2();
}

bool ReconstructionKernel::usesSixteenWideSums()
{
    return chosenVectors == Vectors::Widest && processorHasAvx2() && processorHasAvx512();
}
