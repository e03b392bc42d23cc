#ifndef GAPFILLER_H
#define GAPFILLER_H

#include <vector>

#include "transform/ftransformmath.h"

// Gives every node of an F-transform grid a component, also the nodes under
// whose basic function lies no input pixel: a push-pull over the transform's
// own sums. Pushing takes the direct transform again on ever coarser grids,
// each with half the nodes along each axis and twice the radius, its sums
// formed from the finer grid's with the hat weights 1/2, 1, 1/2, until a grid
// has no empty node or cannot shrink any more (its empty nodes then take the
// mean of all its data, or black where there is none). Pulling gives an
// empty node the bilinear blend of the coarser grid's components around it,
// from the coarsest grid down. Nodes with data keep exactly their own
// components, so a gap is bridged by the smallest radius that reaches data.
//
// A node is four lanes: the weight sum, then the weighted red, green and
// blue sums (FTransformMath::Float4, 0 weight: no data). fill() turns the
// three channel lanes into components in place.
class GapFiller
{
public:
    // Nodes along an axis of the next coarser grid: node i of it lies on
    // node 2i of a grid with `nodes` nodes.
    static int coarserNodes(int nodes) { return nodes / 2 + 1; }

    // Adds node row `row` of a grid `columns` wide to the sums of the next
    // coarser grid (coarserNodes(columns) wide, coarserNodes(rows) high).
    // Rows may come in any order; each must come once.
    static void push(const FTransformMath::Float4 *nodeRow, int columns, int row,
                     std::vector<FTransformMath::Float4> &coarser);

    // Replaces lanes 1 to 3 of every node of a columns x rows grid (both at
    // least 1) by its red, green and blue component: its own where its
    // weight sum is not 0, else one pulled from coarser grids. Lane 0 stays.
    static void fill(std::vector<FTransformMath::Float4> &nodes, int columns, int rows);

    // The component an empty node (column, row) of a grid takes from the
    // filled next coarser grid (coarserColumns wide), in lanes 1 to 3.
    static FTransformMath::Float4 pull(const std::vector<FTransformMath::Float4> &coarser,
                                       int coarserColumns, int column, int row);
};

#endif // GAPFILLER_H
