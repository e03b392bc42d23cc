#include "transform/reconstructionkernel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "transform/ftransformmath.h"
#include "transform/gapfiller.h"
#include "transform/shapeweights.h"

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

// The weight lane gains 1 * weight, which is weight exactly, so every lane
// adds what the pixel-list path adds to its sum of that kind.
inline void addContribution(NodeSums &sums, NodeSums channels, float weight)
{
    sums += channels * weight;
}

// Adds the input pixels of row y to the node rows above and below it. Each
// node receives its contributions in the pixels' row-major order, as on the
// pixel lists; the four nodes of a cell stay in locals while the cell's
// pixels are walked, which keeps them out of memory in the inner loop.
void accumulateRow(const ReconstructionJob &job, int y, NodeSums *top, NodeSums *bottom)
{
    using namespace FTransformMath;
    const NodeGrid &grid = *job.grid;
    const QRgb *source = reinterpret_cast<const QRgb *>(job.source + y * job.sourceStride);
    const QRgb *mask = job.mask
        ? reinterpret_cast<const QRgb *>(job.mask + y * job.maskStride) : nullptr;
    const float wb = job.weights->bottom(y % grid.radius);
    const float wt = job.weights->top(y % grid.radius);
    const float *columnLeft = job.columns.left.data();
    const float *columnRight = job.columns.right.data();

    for (int cell = 0; cell < grid.columns - 1; ++cell) {
        const int x0 = cell * grid.radius;
        const int x1 = grid.width - x0 > grid.radius ? x0 + grid.radius : grid.width;
        int x = x0;
        // Most cells of a sparse mask hold no input pixel; they leave their
        // nodes alone.
        if (mask) {
            while (x < x1 && isMissing(mask[x]))
                ++x;
            if (x == x1)
                continue;
        }
        NodeSums leftTop = top[cell];
        NodeSums rightTop = top[cell + 1];
        NodeSums leftBottom = bottom[cell];
        NodeSums rightBottom = bottom[cell + 1];
        for (; x < x1; ++x) {
            if (mask && isMissing(mask[x]))
                continue;
            const NodeSums channels = { 1.0f, float(qRed(source[x])), float(qGreen(source[x])),
                                        float(qBlue(source[x])) };
            const float wl = columnLeft[x];
            const float wr = columnRight[x];
            addContribution(leftTop, channels, nodeWeight(wt, wl));
            addContribution(rightBottom, channels, nodeWeight(wb, wr));
            addContribution(rightTop, channels, nodeWeight(wt, wr));
            addContribution(leftBottom, channels, nodeWeight(wb, wl));
        }
        top[cell] = leftTop;
        top[cell + 1] = rightTop;
        bottom[cell] = leftBottom;
        bottom[cell + 1] = rightBottom;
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
void accumulateBand(const ReconstructionJob &job, int band, NodeSums *top, NodeSums *bottom)
{
    int y0 = 0;
    int y1 = 0;
    bandRows(*job.grid, band, &y0, &y1);
    for (int y = y0; y < y1; ++y)
        accumulateRow(job, y, top, bottom);
}

// One node row's components from its finished sums.
void componentsOf(const std::vector<NodeSums> &sums, std::vector<float> &red,
                  std::vector<float> &green, std::vector<float> &blue)
{
    using FTransformMath::component;
    for (size_t i = 0; i < sums.size(); ++i) {
        red[i] = component(sums[i][1], sums[i][0]);
        green[i] = component(sums[i][2], sums[i][0]);
        blue[i] = component(sums[i][3], sums[i][0]);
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

// Weights one node row's components for every column.
void weighNodeRow(const ReconstructionJob &job, const ComponentRow &components,
                  WeightedNodeRow &row)
{
    using FTransformMath::hasData;
    const ColumnWeights &columns = job.columns;
    for (int x = 0; x < job.grid->width; ++x) {
        const int left = columns.node[x];
        const float wl = columns.left[x];
        const float wr = columns.right[x];
        row.leftRed[x] = components.red[left] * wl;
        row.leftGreen[x] = components.green[left] * wl;
        row.leftBlue[x] = components.blue[left] * wl;
        row.rightRed[x] = components.red[left + 1] * wr;
        row.rightGreen[x] = components.green[left + 1] * wr;
        row.rightBlue[x] = components.blue[left + 1] * wr;
        row.lacksData[x] = -int(!hasData(components.red[left])
                                || !hasData(components.red[left + 1]));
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
    bool markUndefined;
    bool keepKnownPixels;
};

// The final colour of the pixel at x, or of the four from x on: the blend of
// the four components, white where a node lacks data (without convergence),
// the source colour where a known pixel is kept. Every pixel is blended, also
// where the result is then replaced, so that there are no branches per pixel.
template <typename Float, typename Int>
inline Int pixelsAt(const RowToWrite &row, int x)
{
    using namespace FTransformMath;
    const WeightedNodeRow &top = *row.top;
    const WeightedNodeRow &bottom = *row.bottom;
    const Int red = roundChannel(blendXWeighted(
        loadAt<Float>(&top.leftRed[x]), loadAt<Float>(&bottom.rightRed[x]),
        loadAt<Float>(&bottom.leftRed[x]), loadAt<Float>(&top.rightRed[x]), row.wt, row.wb));
    const Int green = roundChannel(blendXWeighted(
        loadAt<Float>(&top.leftGreen[x]), loadAt<Float>(&bottom.rightGreen[x]),
        loadAt<Float>(&bottom.leftGreen[x]), loadAt<Float>(&top.rightGreen[x]), row.wt, row.wb));
    const Int blue = roundChannel(blendXWeighted(
        loadAt<Float>(&top.leftBlue[x]), loadAt<Float>(&bottom.rightBlue[x]),
        loadAt<Float>(&bottom.leftBlue[x]), loadAt<Float>(&top.rightBlue[x]), row.wt, row.wb));
    Int value = packRgb(red, green, blue);

    if (row.markUndefined) {
        Int lacksTop;
        Int lacksBottom;
        loadInts(&top.lacksData[x], &lacksTop);
        loadInts(&bottom.lacksData[x], &lacksBottom);
        value = selectBits(lacksTop | lacksBottom, Int{} + int(qRgb(-1, -1, -1)), value);
    }
    if (row.keepKnownPixels) {
        const int alpha = int(0xff000000u);
        Int known = Int{} - 1;
        if (row.mask) {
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

// The inverse transform of one band, which lies between the node rows top
// and bottom, four pixels at a time.
void writeBand(const ReconstructionJob &job, int band, const WeightedNodeRow &top,
               const WeightedNodeRow &bottom)
{
    const NodeGrid &grid = *job.grid;
    int y0 = 0;
    int y1 = 0;
    bandRows(grid, band, &y0, &y1);
    for (int y = y0; y < y1; ++y) {
        RowToWrite row;
        row.top = &top;
        row.bottom = &bottom;
        row.source = reinterpret_cast<const QRgb *>(job.source + y * job.sourceStride);
        row.mask = job.mask
            ? reinterpret_cast<const QRgb *>(job.mask + y * job.maskStride) : nullptr;
        row.wb = job.weights->bottom(y % grid.radius);
        row.wt = job.weights->top(y % grid.radius);
        row.markUndefined = !job.convergence;
        row.keepKnownPixels = job.keepKnownPixels;
        QRgb *target = reinterpret_cast<QRgb *>(job.target + y * job.targetStride);

        int x = 0;
        for (; x + 4 <= grid.width; x += 4) {
            const Int4 value = pixelsAt<Float4, Int4>(row, x);
            std::memcpy(target + x, &value, sizeof value);
        }
        for (; x < grid.width; ++x)
            target[x] = QRgb(pixelsAt<float, int>(row, x));
    }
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

    if (firstBand > 0)
        accumulateBand(job, firstBand - 1, discarded.data(), current.data());
    for (int band = firstBand; band <= endBand; ++band) {
        std::fill(next.begin(), next.end(), NodeSums());
        if (band < job.grid->bands())
            accumulateBand(job, band, current.data(), next.data());
        componentsOf(current, red, green, blue);
        if (job.coarser)
            fillFromCoarser(job, current, band, red, green, blue);
        weighNodeRow(job, components, *below);
        if (band > firstBand)
            writeBand(job, band - 1, *above, *below);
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
    for (int row = 0; row < job.grid->rows; ++row) {
        std::fill(next.begin(), next.end(), NodeSums());
        if (row < job.grid->bands())
            accumulateBand(job, row, current.data(), next.data());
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
    threads = int(std::min<qint64>(threads, count / minimumBands));
    threads = int(std::min<qint64>(threads, qint64(grid.width) * grid.height / minimumPixels));
    threads = std::max(threads, 1);

    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) {
        const int first = int(qint64(count) * t / threads);
        const int end = int(qint64(count) * (t + 1) / threads);
        // A thread the system refuses is no reason to fail: the calling
        // thread does that range itself, with the same result.
        try {
            workers.emplace_back(work, first, end);
        } catch (const std::system_error &) {
            work(first, end);
        }
    }
    work(0, int(qint64(count) / threads));
    for (std::thread &worker : workers)
        worker.join();
}

} // namespace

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
    // bits() detaches a shared target here, before any thread writes to it.
    job.target = target->bits();
    job.targetStride = target->bytesPerLine();
    job.grid = &grid;
    job.weights = &weights;
    job.convergence = options.convergence || options.fillGaps;
    job.keepKnownPixels = options.keepKnownPixels;

    ColumnWeights &columns = job.columns;
    columns.node.resize(size_t(grid.width));
    columns.left.resize(size_t(grid.width));
    columns.right.resize(size_t(grid.width));
    for (int x = 0; x < grid.width; ++x) {
        columns.node[x] = x / grid.radius;
        columns.left[x] = weights.left(x % grid.radius);
        columns.right[x] = weights.right(x % grid.radius);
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
}
