#include "transform/ftransformation.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "transform/flinear.h"
#include "transform/ftransformmath.h"

FTransformation::FTransformation(QObject *parent)
    : QObject(parent)
    , shape(new fLinear)
{
}

FTransformation::~FTransformation()
{
    delete shape;
}

static void layOutAxis(QList<int> &nodes, int radius, int size)
{
    nodes.clear();
    for (int d = 0; d < size; ++d) {
        if (d % radius == 0)
            nodes.append(d);
    }
    if (nodes.isEmpty())
        nodes.append(0);
    nodes.append(nodes.last() + radius);
}

void FTransformation::createNodes(int radius, int width, int height)
{
    radiusX = radius;
    radiusY = radius;
    if (radius < 1) {
        nodesX.clear();
        nodesY.clear();
        return;
    }
    layOutAxis(nodesX, radius, width);
    layOutAxis(nodesY, radius, height);
}

void FTransformation::computePixelWeights(int x, int y, pixelData *pixel)
{
    pixel->nodeLeft = x / radiusX;
    pixel->nodeRight = pixel->nodeLeft + 1;
    pixel->nodeTop = y / radiusY;
    pixel->nodeBottom = pixel->nodeTop + 1;
    shape->evaluate(float(x % radiusX), float(y % radiusY), pixel, nodesX.at(1), nodesY.at(1));
}

void FTransformation::computeWeights(QList<rowPixels> &inputPixels)
{
    for (int y = 0; y < inputPixels.size(); ++y) {
        rowPixels &row = inputPixels[y];
        for (int x = 0; x < row.size(); ++x)
            computePixelWeights(x, y, &row[x]);
    }
}

void FTransformation::computeComponents(QList<rowPixels> &inputPixels)
{
    componentsRed.clear();
    componentsGreen.clear();
    componentsBlue.clear();

    const int nx = nodesX.size();
    const int ny = nodesY.size();
    // Working sums laid out [y node][x node].
    std::vector<float> sumWeight(size_t(nx) * ny, 0.0f);
    std::vector<float> sumRed(sumWeight.size(), 0.0f);
    std::vector<float> sumGreen(sumWeight.size(), 0.0f);
    std::vector<float> sumBlue(sumWeight.size(), 0.0f);

    for (const rowPixels &row : qAsConst(inputPixels)) {
        for (const pixelData &p : row) {
            if (p.red == -1)
                continue;
            using FTransformMath::nodeWeight;
            const float p1 = nodeWeight(p.weightTop, p.weightLeft);
            const float p2 = nodeWeight(p.weightBottom, p.weightRight);
            const float p3 = nodeWeight(p.weightTop, p.weightRight);
            const float p4 = nodeWeight(p.weightBottom, p.weightLeft);
            const size_t n1 = size_t(p.nodeTop) * nx + p.nodeLeft;
            const size_t n2 = size_t(p.nodeBottom) * nx + p.nodeRight;
            const size_t n3 = size_t(p.nodeTop) * nx + p.nodeRight;
            const size_t n4 = size_t(p.nodeBottom) * nx + p.nodeLeft;

            sumWeight[n1] += p1;
            sumWeight[n2] += p2;
            sumWeight[n3] += p3;
            sumWeight[n4] += p4;
            const float channels[3] = { float(p.red), float(p.green), float(p.blue) };
            std::vector<float> *sums[3] = { &sumRed, &sumGreen, &sumBlue };
            for (int c = 0; c < 3; ++c) {
                std::vector<float> &sum = *sums[c];
                sum[n1] += channels[c] * p1;
                sum[n2] += channels[c] * p2;
                sum[n3] += channels[c] * p3;
                sum[n4] += channels[c] * p4;
            }
        }
    }

    for (int i = 0; i < nx; ++i) {
        QList<float> red, green, blue;
        red.reserve(ny);
        green.reserve(ny);
        blue.reserve(ny);
        for (int j = 0; j < ny; ++j) {
            const size_t n = size_t(j) * nx + i;
            red.append(FTransformMath::component(sumRed[n], sumWeight[n]));
            green.append(FTransformMath::component(sumGreen[n], sumWeight[n]));
            blue.append(FTransformMath::component(sumBlue[n], sumWeight[n]));
        }
        componentsRed.append(red);
        componentsGreen.append(green);
        componentsBlue.append(blue);
    }
}

void FTransformation::computeOutputPixels(QList<rowPixels> &inputPixels,
                                          QList<rowPixels> &outputPixels, bool convergence)
{
    if (inputPixels.isEmpty() || nodesX.isEmpty() || nodesY.isEmpty())
        return;

    for (rowPixels &row : outputPixels)
        row.clear();
    outputPixels.clear();

    computeWeights(inputPixels);
    computeComponents(inputPixels);

    using FTransformMath::blend;
    for (const rowPixels &inputRow : qAsConst(inputPixels)) {
        rowPixels outputRow;
        outputRow.reserve(inputRow.size());
        for (const pixelData &p : inputRow) {
            const QList<float> &redLeft = componentsRed.at(p.nodeLeft);
            const QList<float> &redRight = componentsRed.at(p.nodeRight);
            pixelData out;
            if (!convergence
                && (!FTransformMath::hasData(redLeft.at(p.nodeTop))
                    || !FTransformMath::hasData(redRight.at(p.nodeBottom))
                    || !FTransformMath::hasData(redLeft.at(p.nodeBottom))
                    || !FTransformMath::hasData(redRight.at(p.nodeTop)))) {
                out.red = out.green = out.blue = -1;
            } else {
                const QList<QList<float>> *tables[3] = { &componentsRed, &componentsGreen, &componentsBlue };
                int *channels[3] = { &out.red, &out.green, &out.blue };
                for (int c = 0; c < 3; ++c) {
                    const QList<float> &left = tables[c]->at(p.nodeLeft);
                    const QList<float> &right = tables[c]->at(p.nodeRight);
                    const float v = blend(left.at(p.nodeTop), right.at(p.nodeBottom),
                                          left.at(p.nodeBottom), right.at(p.nodeTop),
                                          p.weightLeft, p.weightRight, p.weightTop, p.weightBottom);
                    *channels[c] = FTransformMath::roundChannel(v);
                }
            }
            outputRow.append(out);
        }
        outputPixels.append(outputRow);
    }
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

struct ReconstructionJob
{
    const uchar *source = nullptr;
    qsizetype sourceStride = 0;
    const uchar *mask = nullptr; // null: every pixel is an input pixel
    qsizetype maskStride = 0;
    uchar *target = nullptr;
    qsizetype targetStride = 0;
    int width = 0;
    int height = 0;
    int radius = 1;
    int nodeColumns = 0;
    bool convergence = false;
    bool keepKnownPixels = false;
    const ColumnWeights *columns = nullptr;
};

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
    const QRgb *source = reinterpret_cast<const QRgb *>(job.source + y * job.sourceStride);
    const QRgb *mask = job.mask
        ? reinterpret_cast<const QRgb *>(job.mask + y * job.maskStride) : nullptr;
    const float wb = linearWeightY(float(y % job.radius), job.radius);
    const float wt = complementWeight(wb);
    const float *columnLeft = job.columns->left.data();
    const float *columnRight = job.columns->right.data();

    for (int cell = 0; cell < job.nodeColumns - 1; ++cell) {
        const int x0 = cell * job.radius;
        const int x1 = job.width - x0 > job.radius ? x0 + job.radius : job.width;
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

// Turns one node row's finished sums into components and weights them for
// every column.
void weighNodeRow(const ReconstructionJob &job, const std::vector<NodeSums> &sums,
                  WeightedNodeRow &row)
{
    using namespace FTransformMath;
    const int nodes = job.nodeColumns;
    std::vector<float> red(nodes), green(nodes), blue(nodes);
    std::vector<unsigned char> lacksData(nodes);
    for (int i = 0; i < nodes; ++i) {
        red[i] = component(sums[i][1], sums[i][0]);
        green[i] = component(sums[i][2], sums[i][0]);
        blue[i] = component(sums[i][3], sums[i][0]);
        lacksData[i] = !hasData(red[i]);
    }
    const ColumnWeights &columns = *job.columns;
    for (int x = 0; x < job.width; ++x) {
        const int left = columns.node[x];
        const float wl = columns.left[x];
        const float wr = columns.right[x];
        row.leftRed[x] = red[left] * wl;
        row.leftGreen[x] = green[left] * wl;
        row.leftBlue[x] = blue[left] * wl;
        row.rightRed[x] = red[left + 1] * wr;
        row.rightGreen[x] = green[left + 1] * wr;
        row.rightBlue[x] = blue[left + 1] * wr;
        row.lacksData[x] = -int(lacksData[left] || lacksData[left + 1]);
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

// The inverse transform of the pixel rows y0 to y1 - 1, which lie between
// the node rows top and bottom, four pixels at a time.
void writeRows(const ReconstructionJob &job, int y0, int y1, const WeightedNodeRow &top,
               const WeightedNodeRow &bottom)
{
    using namespace FTransformMath;
    for (int y = y0; y < y1; ++y) {
        RowToWrite row;
        row.top = &top;
        row.bottom = &bottom;
        row.source = reinterpret_cast<const QRgb *>(job.source + y * job.sourceStride);
        row.mask = job.mask
            ? reinterpret_cast<const QRgb *>(job.mask + y * job.maskStride) : nullptr;
        row.wb = linearWeightY(float(y % job.radius), job.radius);
        row.wt = complementWeight(row.wb);
        row.markUndefined = !job.convergence;
        row.keepKnownPixels = job.keepKnownPixels;
        QRgb *target = reinterpret_cast<QRgb *>(job.target + y * job.targetStride);

        int x = 0;
        for (; x + 4 <= job.width; x += 4) {
            const Int4 value = pixelsAt<Float4, Int4>(row, x);
            std::memcpy(target + x, &value, sizeof value);
        }
        for (; x < job.width; ++x)
            target[x] = QRgb(pixelsAt<float, int>(row, x));
    }
}

// Reconstructs the pixel rows of the bands firstBand to endBand - 1, band j
// being the rows from j * radius up to the next node row. Node rows are
// summed as a stream, two at a time: a node row is complete once the band
// below it has been read, and the band above it is written right then, so
// memory stays a few rows wide whatever the canvas and the radius. A band
// range depends on the band before and the band after it only through
// reading, so ranges can run side by side.
void reconstructBands(const ReconstructionJob &job, int firstBand, int endBand)
{
    const int nodes = job.nodeColumns;
    std::vector<NodeSums> current(nodes), next(nodes), discarded(nodes);
    WeightedNodeRow upper(job.width), lower(job.width);
    WeightedNodeRow *above = &upper;
    WeightedNodeRow *below = &lower;

    auto bandRows = [&job](int band, int *y0, int *y1) {
        const qint64 start = qint64(band) * job.radius;
        *y0 = int(std::min<qint64>(start, job.height));
        *y1 = int(std::min<qint64>(start + job.radius, job.height));
    };

    int y0 = 0;
    int y1 = 0;
    if (firstBand > 0) {
        bandRows(firstBand - 1, &y0, &y1);
        for (int y = y0; y < y1; ++y)
            accumulateRow(job, y, discarded.data(), current.data());
    }
    for (int band = firstBand; band <= endBand; ++band) {
        std::fill(next.begin(), next.end(), NodeSums());
        bandRows(band, &y0, &y1);
        for (int y = y0; y < y1; ++y)
            accumulateRow(job, y, current.data(), next.data());
        weighNodeRow(job, current, *below);
        if (band > firstBand) {
            bandRows(band - 1, &y0, &y1);
            writeRows(job, y0, y1, *above, *below);
        }
        std::swap(above, below);
        std::swap(current, next);
    }
}

} // namespace

void FTransformation::reconstructImage(const QImage &source, const QImage &mask, QImage *target,
                                       bool convergence, bool keepKnownPixels)
{
    if (nodesX.isEmpty() || nodesY.isEmpty() || radiusX < 1 || source.isNull() || !target)
        return;
    const int width = source.width();
    const int height = source.height();
    if (target->size() != source.size() || target->format() != QImage::Format_ARGB32)
        return;
    if (!mask.isNull() && mask.size() != source.size())
        return;

    const QImage sourceArgb = source.format() == QImage::Format_ARGB32
        ? source : source.convertToFormat(QImage::Format_ARGB32);
    const QImage maskArgb = mask.isNull() || mask.format() == QImage::Format_ARGB32
        ? mask : mask.convertToFormat(QImage::Format_ARGB32);

    const int radius = radiusX;
    ColumnWeights columns;
    columns.node.resize(width);
    columns.left.resize(width);
    columns.right.resize(width);
    for (int x = 0; x < width; ++x) {
        columns.node[x] = x / radius;
        columns.right[x] = FTransformMath::linearWeightX(float(x % radius), radius);
        columns.left[x] = FTransformMath::complementWeight(columns.right[x]);
    }

    ReconstructionJob job;
    job.source = sourceArgb.constBits();
    job.sourceStride = sourceArgb.bytesPerLine();
    job.mask = maskArgb.isNull() ? nullptr : maskArgb.constBits();
    job.maskStride = maskArgb.isNull() ? 0 : maskArgb.bytesPerLine();
    // bits() detaches a shared target here, before any thread writes to it.
    job.target = target->bits();
    job.targetStride = target->bytesPerLine();
    job.width = width;
    job.height = height;
    job.radius = radius;
    job.nodeColumns = width / radius + (width % radius != 0) + 1;
    job.convergence = convergence;
    job.keepKnownPixels = keepKnownPixels;
    job.columns = &columns;

    // Each range of bands re-reads the band on either side of it, so a
    // thread only pays off with several bands and enough pixels of its own.
    const int bands = height / radius + (height % radius != 0);
    const int minimumBands = 4;
    const qint64 minimumPixels = 1 << 16;
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    threads = int(std::min<qint64>(threads, bands / minimumBands));
    threads = int(std::min<qint64>(threads, qint64(width) * height / minimumPixels));
    threads = std::max(threads, 1);

    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) {
        const int first = int(qint64(bands) * t / threads);
        const int end = int(qint64(bands) * (t + 1) / threads);
        // A thread the system refuses is no reason to fail: the calling
        // thread does that range itself, with the same result.
        try {
            workers.emplace_back(reconstructBands, std::cref(job), first, end);
        } catch (const std::system_error &) {
            reconstructBands(job, first, end);
        }
    }
    reconstructBands(job, 0, int(qint64(bands) / threads));
    for (std::thread &worker : workers)
        worker.join();
}
