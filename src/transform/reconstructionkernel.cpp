#include "transform/reconstructionkernel.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "transform/ftransformmath.h"
#include "transform/gapfiller.h"
#include "transform/kernelcode.h"
#include "transform/reconstructionjob.h"
#include "transform/shapeweights.h"
#include "transform/undefinedinband.h"

// The driver of the kernel: bands, threads, known-pixel lists and the choice
// of code. The code that sums and writes the pixels is that of an instruction
// set (kernelcode.h): the generic code (kernelgeneric.cpp) on every
// processor, and wider code (kernelavx2.cpp, kernelavx512.cpp) where the
// processor has it, checked at run time.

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

std::atomic<int> threadLimit{0};
std::atomic<ReconstructionKernel::Vectors> chosenVectors{ReconstructionKernel::Vectors::Widest};
thread_local ReconstructionKernel::CodeUsed lastRunCode;

bool processorHasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

bool processorHasAvx512()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx512 =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return avx512;
#else
    return false;
#endif
}

// The code a run may use now, widest first, the generic code last: each
// part of the work goes to the first that brings code for it. A new width
// is a new file with its KernelCode and a line here.
struct ChosenCode
{
    const KernelCode *codes[KernelCodeCount] = {};
    int count = 0;

    ChosenCode()
    {
        add(ReconstructionKernel::usesSixteenWideSums() ? avx512KernelCode() : nullptr);
        add(ReconstructionKernel::usesWideVectors() ? avx2KernelCode() : nullptr);
        add(&genericKernelCode());
    }

    void add(const KernelCode *code)
    {
        if (code)
            codes[count++] = code;
    }

    const KernelCode &writer() const
    {
        int i = 0;
        while (codes[i]->pixelsAtOnce == 0)
            ++i;
        return *codes[i];
    }

    const KernelCode &finder() const
    {
        int i = 0;
        while (!codes[i]->nextKnown)
            ++i;
        return *codes[i];
    }

    // Fills denseSums, widest first, with every dense sum there is.
    void denseSums(DenseSum (&denseSums)[KernelCodeCount]) const
    {
        int d = 0;
        for (int i = 0; i < count; ++i) {
            if (codes[i]->sumCells)
                denseSums[d++] = DenseSum{ codes[i]->cellsAtOnce, codes[i]->sumCells };
        }
    }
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

// Adds the input pixels of row y to the node rows above and below it: as
// many cells as the dense sums take, widest first, then the rest cell by
// cell. Each node receives its contributions in the pixels' row-major order,
// as on the pixel lists.
void accumulateRow(const ReconstructionJob &job, int y, NodeSums *top, NodeSums *bottom,
                   int *knownColumns)
{
    const NodeGrid &grid = *job.grid;
    int cell = 0;
    if (job.denseCells > 0) {
        const QRgb *source = reinterpret_cast<const QRgb *>(job.source + y * job.sourceStride);
        const QRgb *mask = job.mask
            ? reinterpret_cast<const QRgb *>(job.mask + y * job.maskStride) : nullptr;
        const OffsetWeights weights = KernelGeneric::offsetWeights(
            job, job.weights->top(y % grid.radius), job.weights->bottom(y % grid.radius));
        for (const DenseSum &dense : job.denseSums) {
            if (!dense.sumCells)
                break;
            const int end = cell + (job.denseCells - cell) / dense.cellsAtOnce * dense.cellsAtOnce;
            if (end > cell)
                dense.sumCells(source, mask, grid.radius, weights, cell, end, top, bottom);
            cell = end;
        }
    }
    KernelGeneric::accumulateCells(job, y, cell * grid.radius, top, bottom, knownColumns);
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

// The inverse transform of one band, which lies between the node rows top
// and bottom, and the count of the pixels it leaves undefined.
void writeBand(const ReconstructionJob &job, int band, const WeightedNodeRow &top,
               const WeightedNodeRow &bottom)
{
    const NodeGrid &grid = *job.grid;
    int y0 = 0;
    int y1 = 0;
    bandRows(grid, band, &y0, &y1);
    const bool lacking = top.anyLacksData || bottom.anyLacksData;
    UndefinedInBand undefined(job, y0, y1, top, bottom);
    for (int y = y0; y < y1; ++y) {
        RowToWrite row;
        row.top = top.view();
        row.bottom = bottom.view();
        row.source = reinterpret_cast<const QRgb *>(job.source + y * job.sourceStride);
        row.mask = job.mask
            ? reinterpret_cast<const QRgb *>(job.mask + y * job.maskStride) : nullptr;
        row.wb = job.weights->bottom(y % grid.radius);
        row.wt = job.weights->top(y % grid.radius);
        QRgb *target = reinterpret_cast<QRgb *>(job.target + y * job.targetStride);
        // The widest writer takes what it can, the generic one the rest.
        if (lacking) {
            const int x = job.writeRow(row, target, 0, grid.width);
            if (x < grid.width)
                job.finishRow(row, target, x, grid.width);
        } else {
            const int x = job.writeDefinedRow(row, target, 0, grid.width);
            if (x < grid.width)
                job.finishDefinedRow(row, target, x, grid.width);
        }
        undefined.countRow(row, y, target);
    }
    undefined.addToJob();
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
        KernelGeneric::weighNodeRow(job, components, *below);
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

// How many cells of each row the dense sums take: none without them, at
// radii where a cell holds few pixels or more than they keep at hand, or for
// a sparse mask. Otherwise every full cell, rounded down to a multiple of the
// narrowest one's cells.
int denseCellsFor(const NodeGrid &grid, bool sparse, const DenseSum (&denseSums)[KernelCodeCount])
{
    int narrowest = 0;
    for (const DenseSum &dense : denseSums) {
        if (dense.sumCells)
            narrowest = dense.cellsAtOnce;
    }
    if (narrowest == 0 || grid.radius < 4 || grid.radius > DenseMaximumRadius || sparse)
        return 0;
    return grid.width / grid.radius / narrowest * narrowest;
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
    const KnownLister listRow = ChosenCode().finder().listKnown;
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
    const ChosenCode code;
    const KernelCode &writer = code.writer();
    const KernelCode &generic = genericKernelCode();
    const bool masked = job.mask != nullptr;
    const int writeIndex = rowWriterIndex(!job.convergence, job.keepKnownPixels, masked);
    const int definedIndex = rowWriterIndex(false, job.keepKnownPixels, masked);
    job.writeRow = writer.writers[writeIndex];
    job.finishRow = generic.writers[writeIndex];
    job.writeDefinedRow = writer.writers[definedIndex];
    job.finishDefinedRow = generic.writers[definedIndex];
    job.known = job.mask ? options.knownPixels : nullptr;
    job.sparse = job.known || isSparse(grid, mask);
    code.denseSums(job.denseSums);
    job.denseCells = denseCellsFor(grid, job.sparse, job.denseSums);
    job.nextKnown = code.finder().nextKnown;
    job.listKnown = code.finder().listKnown;
    lastRunCode = CodeUsed{ writer.pixelsAtOnce, 0 };
    for (const DenseSum &dense : job.denseSums) {
        if (dense.sumCells && job.denseCells >= dense.cellsAtOnce) {
            lastRunCode.cellsAtOnce = dense.cellsAtOnce;
            break;
        }
    }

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

ReconstructionKernel::CodeUsed ReconstructionKernel::lastRun()
{
    return lastRunCode;
}
