#ifndef RECONSTRUCTIONKERNEL_H
#define RECONSTRUCTIONKERNEL_H

#include <QImage>

#include <functional>
#include <vector>

class ShapeWeights;

// The known pixels of a mask that leaves almost every pixel missing (the
// points of a new canvas), row by row: row y's columns, in order, are
// columns[rowStart[y]] to columns[rowStart[y + 1]] - 1. Listed once, they
// spare every later run on the same mask the scan of the whole mask.
struct KnownPixels
{
    std::vector<qint64> rowStart;
    std::vector<int> columns;

    // Lists mask's known pixels (mask in Format_ARGB32) where fewer than one
    // pixel in 32 is known, by a sample of it; otherwise, or for a null
    // mask, leaves *list empty and returns false. Throws std::bad_alloc
    // when memory runs out, from any of its threads.
    static bool list(const QImage &mask, KnownPixels *list);
};

// The node grid of one canvas: one node every radius pixels from 0 on each
// axis, then one more at or beyond the far edge, as FTransformation's
// createNodes lays them out.
struct NodeGrid
{
    int width = 0;
    int height = 0;
    int radius = 1;
    int columns = 0; // x nodes: ceil(width / radius) + 1
    int rows = 0;    // y nodes: ceil(height / radius) + 1

    // Rows of pixels between two neighbouring node rows: a band.
    int bands() const { return rows - 1; }

    // Expects a radius, width and height of at least 1.
    static NodeGrid forCanvas(int radius, int width, int height);
};

// The F-transform straight from an image's scanlines, without pixel lists:
// the direct transform sums each node row as a stream while the bands of
// pixels are read, and the inverse transform writes each band as soon as the
// node rows on either side of it are complete, so memory stays a few rows
// wide whatever the canvas and the radius. The work is spread over the
// cores by ranges of bands. Its arithmetic is that of the pixel-list path in
// FTransformation, in the same order, so the two give the same bits.
class ReconstructionKernel
{
public:
    struct Options
    {
        // Blend pixels next to a node without data instead of marking them.
        bool convergence = false;
        // Give the known pixels their source colour (made opaque).
        bool keepKnownPixels = false;
        // Give every node without data components from coarser grids (see
        // GapFiller), so that no pixel is left undefined; the nodes that have
        // data keep theirs. Costs a second pass over the source and the
        // coarser grids in memory: 16 bytes for every four nodes and a
        // third more, about 5.3 bytes a pixel at radius 1.
        bool fillGaps = false;
        // Told, from any of the kernel's threads, how many of total rows of
        // work are done; returning false stops the run as soon as every
        // thread has finished the row it is on, leaving *target partly
        // written. Empty: the run neither reports nor stops.
        std::function<bool(qint64 done, qint64 total)> progress;
        // The known pixels of the mask given to run, listed from that very
        // mask; null: the mask is scanned for them.
        const KnownPixels *knownPixels = nullptr;
        // Where to put how many pixels the run leaves undefined, the kept
        // ones left out; null: they are not counted. Undefined are, with
        // gaps left, the pixels marked white next to a node without data,
        // or with convergence those whose every channel blends to -1.
        // countAmong, an ARGB32 mask of the grid's size, counts only the
        // pixels it marks missing (alpha 255), for a caller that keeps the
        // others itself; it is not read when the run keeps known pixels.
        qint64 *undefinedPixels = nullptr;
        const QImage *countAmong = nullptr;
        // Where to mark the pixels counted, one bit each: a Format_Mono
        // image of the grid's size, cleared by the caller; null: nowhere.
        // Only read with undefinedPixels given.
        QImage *undefinedMap = nullptr;
    };

    // The weights must be those of the grid's radius for offsets up to at
    // least min(radius, max(width, height)) - 1. Both are referenced, not
    // copied, and must outlive the kernel.
    ReconstructionKernel(const NodeGrid &nodeGrid, const ShapeWeights &shapeWeights);

    // Reconstructs source into *target. source, a non-null mask and *target
    // must be in Format_ARGB32 and of the grid's size. A pixel is missing
    // where the mask's alpha is 255 and known otherwise (a null mask makes
    // every pixel known); its alpha in source is ignored. Every pixel of
    // *target becomes qRgb of its reconstructed channels, -1 written as 255,
    // so that a pixel left undefined (convergence off and a node around it
    // without data) is 0xFFFFFFFF. Throws std::bad_alloc when memory runs
    // out on the way, in any of its threads (never ending the process from
    // one); *target may then be partly written.
    void run(const QImage &source, const QImage &mask, QImage *target,
             const Options &options) const;

    // Process-wide settings, for benchmarks and tests; every choice gives
    // the same bits.
    //
    // At most this many threads per run; 0 (the start) uses one per core.
    static void setMaximumThreads(int threads);
    static int maximumThreads();

    // Which code sums and writes the pixels: the widest the processor runs
    // (pixels written eight at a time with AVX2, and dense rows summed
    // sixteen cells at a time with AVX-512, where the processor has them,
    // checked at run time); eight at a time throughout (EightWide, where
    // the processor has AVX2); or the generic four-at-a-time code that
    // runs on every processor.
    enum class Vectors { Widest, EightWide, Generic };
    static void setVectors(Vectors vectors);
    // Whether runs use the eight-wide code now: Widest or EightWide chosen
    // and a processor with AVX2.
    static bool usesWideVectors();
    // Whether runs sum dense rows sixteen cells at a time now: Widest
    // chosen and a processor with AVX2 and AVX-512 (F and BW).
    static bool usesSixteenWideSums();

    // What the code of a run took at a time: pixels written (4 the generic
    // code, 8 AVX2's) and, at the widest, cells of dense rows summed (0 none
    // that way, every cell on its own; 8 AVX2's, 16 AVX-512's).
    struct CodeUsed
    {
        int pixelsAtOnce = 0;
        int cellsAtOnce = 0;
    };
    // That of the last run started on the calling thread, read from the
    // code that run chose, so that a test can tell which code did run.
    static CodeUsed lastRun();

private:
    const NodeGrid &grid;
    const ShapeWeights &weights;
};

#endif // RECONSTRUCTIONKERNEL_H
