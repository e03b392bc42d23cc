#ifndef KERNELCODE_H
#define KERNELCODE_H

#include <QtGlobal>
#include <QtGui/qrgb.h>

#include <array>

#include "transform/ftransformmath.h"

// What the reconstruction kernel's driver shares with its code for each
// instruction set: plain data, and a table of the functions one instruction
// set brings. Each instruction set's file is compiled with that set's flags
// (src/transform/CMakeLists.txt), so any function it compiles may use its
// instructions; an inline function of a shared header that it called would
// be compiled there too, and the linker could keep that copy for every
// caller, also on a processor without the set. So those files use only the
// types and declarations of this header, and its templates only with an
// argument of their own anonymous namespace, which makes the instantiation
// theirs alone; everything of their own stays in that namespace.

// Weight sum and weighted red, green and blue sums of one node, in four
// lanes, because every input pixel adds to all four of them at once.
typedef FTransformMath::Float4 NodeSums;

// The most pixels a cell of the dense sums may hold along a row: they keep
// a cell's columns at hand.
const int DenseMaximumRadius = 64;

// The four node weights of each offset of a row's cells. Every cell starts
// at a multiple of the radius, so a pixel's x weights depend only on its
// offset k in the cell: they are formed once per row.
struct OffsetWeights
{
    float rightBottom[DenseMaximumRadius];
    float rightTop[DenseMaximumRadius];
    float leftTop[DenseMaximumRadius];
    float leftBottom[DenseMaximumRadius];
};

// One node row's components, already multiplied by each column's weight for
// its left and right node: a row of pixels blends two such rows.
struct WeightedRow
{
    const float *leftRed, *leftGreen, *leftBlue;
    const float *rightRed, *rightGreen, *rightBlue;
    // All bits set where the column's left or right node has no data.
    const int *lacksData;
};

struct RowToWrite
{
    WeightedRow top;
    WeightedRow bottom;
    const QRgb *source;
    const QRgb *mask; // null: every pixel is known
    float wt;
    float wb;
};

// Writes the pixels of one row from x on, as many as the code takes at a
// time, and returns where it stopped; the generic writer, which takes any
// number, finishes the row from there.
typedef int (*RowWriter)(const RowToWrite &row, QRgb *target, int x, int width);

// The choices a row writer is made for, each a template argument so that
// there is no branch per row: index of a writer in KernelCode::writers.
constexpr int rowWriterIndex(bool markUndefined, bool keepKnownPixels, bool masked)
{
    return int(markUndefined) << 2 | int(keepKnownPixels) << 1 | int(masked);
}
const int RowWriterCount = 8;
typedef std::array<RowWriter, RowWriterCount> RowWriters;

// The choices of the writer at `index` of KernelCode::writers, as constants
// for a writer template's arguments.
template <int index>
struct RowWriterChoices
{
    static constexpr bool markUndefined = (index & 4) != 0;
    static constexpr bool keepKnownPixels = (index & 2) != 0;
    static constexpr bool masked = (index & 1) != 0;
    static_assert(rowWriterIndex(markUndefined, keepKnownPixels, masked) == index);
};

// Every row writer of an instruction set, in the order of rowWriterIndex:
// writerFor(RowWriterChoices<i>()) returns the writer made for the choices
// of index i. Each file calls it with a lambda of its own, which makes the
// instantiation that file's own as well (see listKnownWith).
template <typename WriterFor>
constexpr RowWriters rowWritersFor(WriterFor writerFor)
{
    return { writerFor(RowWriterChoices<0>()), writerFor(RowWriterChoices<1>()),
             writerFor(RowWriterChoices<2>()), writerFor(RowWriterChoices<3>()),
             writerFor(RowWriterChoices<4>()), writerFor(RowWriterChoices<5>()),
             writerFor(RowWriterChoices<6>()), writerFor(RowWriterChoices<7>()) };
}

// Finds the next known pixel of a mask row from `from` on, before `end`;
// end where there is none.
typedef int (*KnownFinder)(const QRgb *mask, int from, int end);
// Lists the known pixels of a mask row from `from` on, before `end`, into
// columns, asking for their source pixels where a source is given; returns
// how many there are.
typedef int (*KnownLister)(const QRgb *mask, const QRgb *source, int from, int end,
                           int *columns);

// The KnownLister of a KnownFinder, for every instruction set: each file
// instantiates it with a finder of its own anonymous namespace, which makes
// the instantiation that file's own as well.
template <KnownFinder nextKnown>
int listKnownWith(const QRgb *mask, const QRgb *source, int from, int end, int *columns)
{
    int count = 0;
    for (int x = nextKnown(mask, from, end); x < end; x = nextKnown(mask, x + 1, end)) {
        if (source)
            __builtin_prefetch(source + x);
        columns[count++] = x;
    }
    return count;
}

// Adds the pixels of the cells from firstCell to endCell - 1 of one row
// (each a full radius wide, at most DenseMaximumRadius; endCell - firstCell
// a multiple of the code's cellsAtOnce) to the node rows above (top) and
// below (bottom) it, giving every node exactly the additions, in the same
// order, that the cell-by-cell code gives. mask: null where every pixel is
// known.
typedef void (*CellSummer)(const QRgb *source, const QRgb *mask, int radius,
                           const OffsetWeights &weights, int firstCell, int endCell,
                           NodeSums *top, NodeSums *bottom);

// What one instruction set brings; a null entry leaves that part to a
// narrower set.
struct KernelCode
{
    const char *name;
    // Pixels its row writers take at a time; 0: none of its own.
    int pixelsAtOnce;
    RowWriters writers;
    KnownFinder nextKnown;
    KnownLister listKnown;
    // Cells its dense sums take at a time; 0: none of its own.
    int cellsAtOnce;
    CellSummer sumCells;
};

// The code every processor runs: pixels four at a time, known pixels found
// with SSE2 where the build has it; no dense sums (cells one at a time).
const KernelCode &genericKernelCode();
// Pixels eight at a time, known pixels sixteen at a time, dense rows eight
// cells at a time; null where the build has no x86 code. Only for a
// processor with AVX2.
const KernelCode *avx2KernelCode();
// Dense rows sixteen cells at a time; null where the build has no x86
// code. Only for a processor with AVX-512 F and BW.
const KernelCode *avx512KernelCode();

#endif // KERNELCODE_H
