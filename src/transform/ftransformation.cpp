#include "transform/ftransformation.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "transform/basicfunctionshape.h"
#include "transform/ftransformmath.h"
#include "transform/gapsmoother.h"
#include "transform/reconstructionkernel.h"
#include "transform/shaperegistry.h"
#include "transform/shapeweights.h"

FTransformation::FTransformation(QObject *parent)
    : QObject(parent)
{
}

FTransformation::~FTransformation() = default;

// A mask's cache key names its content: any change to the pixels gives the
// image a new key. Short of memory for the list, the kernel scans the mask
// as it goes.
const KnownPixels *FTransformation::knownPixelsOf(const QImage &mask)
{
    if (mask.isNull())
        return nullptr;
    if (!current.knownChecked || mask.cacheKey() != current.knownMaskKey) {
        current.knownPixels.reset();
        try {
            auto list = std::make_shared<KnownPixels>();
            if (KnownPixels::list(mask, list.get()))
                current.knownPixels = std::move(list);
        } catch (const std::bad_alloc &) {
        }
        current.knownMaskKey = mask.cacheKey();
        current.knownChecked = true;
    }
    return current.knownPixels.get();
}

void FTransformation::shareKnownPixels(const FTransformation &other)
{
    current.knownPixels = other.current.knownPixels;
    current.knownMaskKey = other.current.knownMaskKey;
    current.knownChecked = other.current.knownChecked;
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
    current.radius = radius;
    current.singleColumn = width <= 1;
    current.singleRow = height <= 1;
    if (radius < 1) {
        current.nodesX.clear();
        current.nodesY.clear();
        return;
    }
    layOutAxis(current.nodesX, radius, width);
    layOutAxis(current.nodesY, radius, height);
}

void FTransformation::computePixelWeights(int x, int y, pixelData *pixel)
{
    pixel->nodeLeft = x / current.radius;
    pixel->nodeRight = pixel->nodeLeft + 1;
    pixel->nodeTop = y / current.radius;
    pixel->nodeBottom = pixel->nodeTop + 1;
    current.shape->evaluate(float(x % current.radius), float(y % current.radius), pixel, current.nodesX.at(1),
                            current.nodesY.at(1));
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

    const int nx = current.nodesX.size();
    const int ny = current.nodesY.size();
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
    if (inputPixels.isEmpty() || current.nodesX.isEmpty() || current.nodesY.isEmpty())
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
            // On an axis one pixel long every pixel lies on the first node
            // and gives the second weight 0, so the second never has data:
            // it is laid out only so that each pixel has a node on either
            // side. Taken for a neighbour, it would leave every pixel of a
            // thin canvas undefined. The near node is read in its place,
            // and the pixel's weight 0 keeps that reading out of the blend.
            const int nodeRight = current.singleColumn ? p.nodeLeft : p.nodeRight;
            const int nodeBottom = current.singleRow ? p.nodeTop : p.nodeBottom;
            const QList<float> &redLeft = componentsRed.at(p.nodeLeft);
            const QList<float> &redRight = componentsRed.at(nodeRight);
            pixelData out;
            if (!convergence
                && (!FTransformMath::hasData(redLeft.at(p.nodeTop))
                    || !FTransformMath::hasData(redRight.at(nodeBottom))
                    || !FTransformMath::hasData(redLeft.at(nodeBottom))
                    || !FTransformMath::hasData(redRight.at(p.nodeTop)))) {
                out.red = out.green = out.blue = -1;
            } else {
                const QList<QList<float>> *tables[3] = { &componentsRed, &componentsGreen, &componentsBlue };
                int *channels[3] = { &out.red, &out.green, &out.blue };
                for (int c = 0; c < 3; ++c) {
                    const QList<float> &left = tables[c]->at(p.nodeLeft);
                    const QList<float> &right = tables[c]->at(nodeRight);
                    const float v = blend(left.at(p.nodeTop), right.at(nodeBottom),
                                          left.at(nodeBottom), right.at(p.nodeTop),
                                          p.weightLeft, p.weightRight, p.weightTop, p.weightBottom);
                    *channels[c] = FTransformMath::roundChannel(v);
                }
            }
            outputRow.append(out);
        }
        outputPixels.append(outputRow);
    }
}

void FTransformation::setShape(std::unique_ptr<BasicFunctionShape> shape)
{
    if (!shape)
        return;
    current.shape = TransformState::OwnedShape(std::move(shape));
    current.shapeIndex = -1;
}

void FTransformation::setShapeIndex(int index)
{
    if (index == current.shapeIndex)
        return;
    std::unique_ptr<BasicFunctionShape> shape = ShapeRegistry::create(index);
    if (!shape)
        return;
    current.shape = TransformState::OwnedShape(std::move(shape));
    current.shapeIndex = index;
}

void FTransformation::setGaps(Gaps gaps)
{
    current.fillGaps = gaps == Gaps::Fill;
}

// Made whole beside the current state first, so that a shape memory cannot
// hold leaves the current one as it was.
void FTransformation::setState(const TransformState &state)
{
    current = TransformState(state);
}

void FTransformation::reconstructImage(const QImage &source, const QImage &mask, QImage *target,
                                       bool convergence, bool keepKnownPixels)
{
    reconstructImage(source, mask, target, convergence, keepKnownPixels, gaps());
}

namespace {

// The pixels an ARGB32 mask marks missing (alpha 255).
qint64 missingPixels(const QImage &mask)
{
    qint64 missing = 0;
    for (int y = 0; y < mask.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0, width = mask.width(); x < width; ++x)
            missing += qAlpha(line[x]) == 255;
    }
    return missing;
}

} // namespace

void FTransformation::reconstructImage(const QImage &source, const QImage &mask, QImage *target,
                                       bool convergence, bool keepKnownPixels, Gaps gaps,
                                       const std::function<bool(qint64, qint64)> &progress,
                                       Undefined *undefined)
{
    if (current.nodesX.isEmpty() || current.nodesY.isEmpty() || current.radius < 1 || source.isNull()
        || !target)
        return;
    if (target->size() != source.size() || target->format() != QImage::Format_ARGB32)
        return;
    if (!mask.isNull() && mask.size() != source.size())
        return;

    const QImage sourceArgb = source.format() == QImage::Format_ARGB32
        ? source : source.convertToFormat(QImage::Format_ARGB32);
    const QImage maskArgb = mask.isNull() || mask.format() == QImage::Format_ARGB32
        ? mask : mask.convertToFormat(QImage::Format_ARGB32);
    // A conversion that memory cannot hold gives a null image.
    if (sourceArgb.isNull() || (!mask.isNull() && maskArgb.isNull()))
        throw std::bad_alloc();

    const NodeGrid grid = NodeGrid::forCanvas(current.radius, source.width(), source.height());
    // No pixel lies further than the canvas from its node.
    const int offsets = std::min(current.radius, std::max(grid.width, grid.height));
    const ShapeWeights weights(*current.shape, current.radius, offsets);
    ReconstructionKernel::Options options;
    options.convergence = convergence;
    options.keepKnownPixels = keepKnownPixels;
    options.fillGaps = gaps == Gaps::Fill;
    // At radius 1 each missing pixel is a node of its own that filling gave
    // a colour: those are smoothed towards their neighbours after the
    // transform. With a null mask no pixel is missing.
    const bool smoothing = options.fillGaps && current.radius == 1 && !maskArgb.isNull();
    // The progress counts the transform's rows of work, and the smoothing
    // after it as as many rows more as take its time (reconstructionCost).
    const qint64 rows = options.fillGaps ? qint64(grid.rows) + grid.bands() : grid.bands();
    qint64 smoothingRows = 0;
    if (smoothing && progress) {
        const double transformCost = reconstructionCost(grid.width, grid.height, current.radius, true, 0);
        const double wholeCost =
            reconstructionCost(grid.width, grid.height, current.radius, true, missingPixels(maskArgb));
        smoothingRows = qint64(double(rows) * (wholeCost - transformCost) / transformCost);
    }
    // Set from whichever kernel thread sees the cancel, so atomic; read
    // once every thread has joined.
    std::atomic<bool> stopped{false};
    if (progress) {
        options.progress = [&progress, &stopped, smoothingRows](qint64 done, qint64 total) {
            if (progress(done, total + smoothingRows))
                return true;
            stopped.store(true, std::memory_order_relaxed);
            return false;
        };
    }
    options.knownPixels = knownPixelsOf(maskArgb);
    qint64 undefinedPixels = 0;
    QImage amongArgb;
    if (undefined) {
        options.undefinedPixels = &undefinedPixels;
        if (!undefined->among.isNull() && undefined->among.size() == source.size()) {
            amongArgb = undefined->among.convertToFormat(QImage::Format_ARGB32);
            if (amongArgb.isNull())
                throw std::bad_alloc();
            options.countAmong = &amongArgb;
        }
        if (undefined->map && undefined->map->size() == source.size()
            && undefined->map->format() == QImage::Format_Mono)
            options.undefinedMap = undefined->map;
    }
    ReconstructionKernel(grid, weights).run(sourceArgb, maskArgb, target, options);
    if (undefined && !stopped.load(std::memory_order_relaxed))
        undefined->pixels = undefinedPixels;

    if (smoothing && !stopped.load(std::memory_order_relaxed)) {
        std::function<bool(qint64, qint64)> smoothed;
        if (progress) {
            smoothed = [&progress, rows, smoothingRows](qint64 done, qint64 total) {
                const double part = total > 0 ? double(done) / double(total) : 1.0;
                return progress(rows + qint64(double(smoothingRows) * part), rows + smoothingRows);
            };
        }
        GapSmoother::relax(target, maskArgb, GapSmoother::Sweeps, smoothed);
    }
}

// Measured on two cores of a 2020 laptop: a pass of the transform over a
// pixel takes about 47 ns of one core, spread over the cores; smoothing,
// on one core, about 32 ns for each missing pixel in each sweep, most of
// which it visits; finding where it starts, 3 ns a pixel.
double FTransformation::reconstructionCost(int width, int height, int radius, bool fillGaps, qint64 missing)
{
    const double pixels = double(std::max(width, 0)) * double(std::max(height, 0));
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    if (ReconstructionKernel::maximumThreads() > 0)
        threads = std::min(threads, ReconstructionKernel::maximumThreads());
    double cost = pixels * (fillGaps ? 2.0 : 1.0) * 47.0 / threads;
    if (fillGaps && radius == 1)
        cost += pixels * 3.0 + double(std::max<qint64>(missing, 0)) * GapSmoother::Sweeps * 32.0;
    return std::max(cost, 1.0);
}
