#ifndef DENSECELLSUMS_H
#define DENSECELLSUMS_H

#include <immintrin.h>

#include "transform/kernelcode.h"

// The dense sums of the direct transform, written once for every vector
// width: Lanes::cells neighbouring cells at a time, lane j following one
// cell, each node's sums one lane of four vectors (weight, red, green,
// blue), and every pixel adding to them exactly what the cell-by-cell code
// adds, in the same order. A node gets, in one row, the pixels of the cell
// to its left and then those of the cell to its right, so the right nodes of
// the cells are summed first, then their left nodes.
//
// Included only by the file of an instruction set (kernelavx2.cpp,
// kernelavx512.cpp), which defines its Lanes and instantiates sumCells<Lanes>
// as its CellSummer. Everything here is in an anonymous namespace, so each
// of those files compiles a copy of its own with its own flags, and none can
// stand in for another's at link time (see kernelcode.h).
//
// A Lanes type gives, as static members:
//   cells                     the cells it takes at a time
//   Vector, Ints, Known       its float vector, int vector and per-lane mask
//   Nodes                     the sums of `cells` nodes: Vector weight, red,
//                             green, blue
//   Column                    Vector red, green, blue and Known known: the
//                             pixels at one offset of `cells` cells
//   loadNodes, storeNodes     between Nodes and `cells` NodeSums in memory
//   broadcastNode             one node's sums in every lane
//   movedToLeftLanes          right nodes' sums moved to the lanes that hold
//                             them as left nodes, the last one to lane 0
//   leftNodes(moved, before)  lanes 1 and up from moved, lane 0 from before
//   firstLane                 lane 0's sums
//   pixelsOfCells(p, radius)  the pixel at the same offset of each cell
//   known(maskPixels)         the lanes whose mask pixel is known
//   knownOnly(values, known)  values, zero in the other lanes (Ints and Vector)
//   channels(values, column)  column's red, green and blue from packed pixels
//   broadcast(weight)         weight in every lane
//   anyMissing(mask, count)   whether any of count mask pixels from mask on is
//                             missing, count a multiple of cells
namespace {

// The shuffle control that moves byte `channel` of each pixel of a 128-bit
// lane (2 red, 1 green) to its lowest byte; -128 clears a byte.
inline __m128i channelBytes(char channel)
{
    const char clear = -128;
    return _mm_setr_epi8(channel, clear, clear, clear, char(channel + 4), clear, clear, clear,
                         char(channel + 8), clear, clear, clear, char(channel + 12), clear, clear,
                         clear);
}

// The nodes of a row of cells: the sums of the nodes above and below the
// cells kept in registers from one group of cells to the next, each moved to
// the lanes of its left nodes.
template <typename Lanes>
struct RowOfNodes
{
    NodeSums *top;
    NodeSums *bottom;
    typename Lanes::Nodes movedTop;
    typename Lanes::Nodes movedBottom;
};

// The channels of the pixels at each offset of the cells from `pixels` on,
// zero where `mask` (read only when masked) marks them missing.
template <typename Lanes, bool masked>
inline void loadColumns(const QRgb *pixels, const QRgb *mask, int radius,
                        typename Lanes::Column *columns)
{
    for (int k = 0; k < radius; ++k) {
        typename Lanes::Ints values = Lanes::pixelsOfCells(pixels + k, radius);
        typename Lanes::Column &column = columns[k];
        if (masked) {
            column.known = Lanes::known(Lanes::pixelsOfCells(mask + k, radius));
            values = Lanes::knownOnly(values, column.known);
        }
        Lanes::channels(values, column);
    }
}

// Adds a column of pixels with one weight to the sums of its nodes. A
// missing pixel's channels are zero and its weight is masked to zero here,
// so it adds a zero to every sum: a sum starts at +0 and exact cancellation
// gives +0, so it is never -0, and adding a zero of either sign leaves it as
// it was, bit for bit. The weight lane adds the weight itself, which is what
// 1 * weight is; where no pixel is missing (not masked) it needs no mask.
template <typename Lanes, bool masked>
inline void addColumn(typename Lanes::Nodes &sums, const typename Lanes::Column &pixels,
                      float weight)
{
    const typename Lanes::Vector w = Lanes::broadcast(weight);
    sums.weight += masked ? Lanes::knownOnly(w, pixels.known) : w;
    sums.red += pixels.red * w;
    sums.green += pixels.green * w;
    sums.blue += pixels.blue * w;
}

// Adds the pixels of the cells from `cell` on, which start at `pixels` (and
// `mask`, read only when masked), to their nodes. Kept in registers, the
// right nodes' sums need not go through memory before they are added to as
// left nodes, where the overlapping stores and loads of the two would stall.
template <typename Lanes, bool masked>
inline void addCells(const QRgb *pixels, const QRgb *mask, int radius,
                     const OffsetWeights &weights, RowOfNodes<Lanes> &nodes, int cell)
{
    typedef typename Lanes::Nodes Nodes;
    typename Lanes::Column columns[DenseMaximumRadius];
    loadColumns<Lanes, masked>(pixels, mask, radius, columns);
    Nodes rightTop = Lanes::loadNodes(nodes.top + cell + 1);
    Nodes rightBottom = Lanes::loadNodes(nodes.bottom + cell + 1);
    for (int k = 0; k < radius; ++k) {
        addColumn<Lanes, masked>(rightBottom, columns[k], weights.rightBottom[k]);
        addColumn<Lanes, masked>(rightTop, columns[k], weights.rightTop[k]);
    }
    const Nodes rightTopMoved = Lanes::movedToLeftLanes(rightTop);
    const Nodes rightBottomMoved = Lanes::movedToLeftLanes(rightBottom);
    Nodes leftTop = Lanes::leftNodes(rightTopMoved, nodes.movedTop);
    Nodes leftBottom = Lanes::leftNodes(rightBottomMoved, nodes.movedBottom);
    nodes.movedTop = rightTopMoved;
    nodes.movedBottom = rightBottomMoved;
    for (int k = 0; k < radius; ++k) {
        addColumn<Lanes, masked>(leftTop, columns[k], weights.leftTop[k]);
        addColumn<Lanes, masked>(leftBottom, columns[k], weights.leftBottom[k]);
    }
    Lanes::storeNodes(leftTop, nodes.top + cell);
    Lanes::storeNodes(leftBottom, nodes.bottom + cell);
}

// A CellSummer.
template <typename Lanes>
void sumCells(const QRgb *source, const QRgb *mask, int radius, const OffsetWeights &weights,
              int firstCell, int endCell, NodeSums *top, NodeSums *bottom)
{
    // Lane 0 of the moved sums: the first left node of the next cells.
    RowOfNodes<Lanes> nodes = { top, bottom, Lanes::broadcastNode(top[firstCell]),
                                Lanes::broadcastNode(bottom[firstCell]) };
    for (int cell = firstCell; cell < endCell; cell += Lanes::cells) {
        const int x0 = cell * radius;
        // Most blocks of a damaged image have no missing pixel; their mask
        // need not be read cell by cell.
        if (mask && Lanes::anyMissing(mask + x0, Lanes::cells * radius))
            addCells<Lanes, true>(source + x0, mask + x0, radius, weights, nodes, cell);
        else
            addCells<Lanes, false>(source + x0, nullptr, radius, weights, nodes, cell);
    }
    // The last right node, which no left node follows here.
    if (endCell > firstCell) {
        top[endCell] = Lanes::firstLane(nodes.movedTop);
        bottom[endCell] = Lanes::firstLane(nodes.movedBottom);
    }
}

} // namespace

#endif // DENSECELLSUMS_H
