#include "transform/gapfiller.h"

using FTransformMath::Float4;

namespace {

bool hasGaps(const std::vector<Float4> &nodes)
{
    for (const Float4 &node : nodes) {
        if (node[0] == 0.0f)
            return true;
    }
    return false;
}

// Own components in lanes 1 to 3, -1 (no data) where the weight sum is 0.
void ownComponents(std::vector<Float4> &nodes)
{
    using FTransformMath::component;
    for (Float4 &node : nodes) {
        const float weight = node[0];
        node[1] = component(node[1], weight);
        node[2] = component(node[2], weight);
        node[3] = component(node[3], weight);
    }
}

// The coarsest grid: its empty nodes take the mean of all its data, or
// black where it has none.
void fillFromMean(std::vector<Float4> &nodes)
{
    Float4 total = {};
    for (const Float4 &node : nodes)
        total += node;
    Float4 mean = {};
    if (total[0] != 0.0f)
        mean = Float4{ 0.0f, total[1] / total[0], total[2] / total[0], total[3] / total[0] };
    ownComponents(nodes);
    for (Float4 &node : nodes) {
        if (node[0] == 0.0f)
            node = mean;
    }
}

} // namespace

void GapFiller::push(const Float4 *nodeRow, int columns, int row, std::vector<Float4> &coarser)
{
    const int coarserColumns = coarserNodes(columns);
    // An even row lies on coarse row row / 2 with weight 1; an odd one halfway
    // between two, with 1/2 for each.
    const int top = row / 2;
    const int bottom = (row + 1) / 2;
    const float rowWeight = row % 2 ? 0.5f : 1.0f;
    Float4 *coarseTop = coarser.data() + size_t(top) * size_t(coarserColumns);
    Float4 *coarseBottom = coarser.data() + size_t(bottom) * size_t(coarserColumns);
    for (int i = 0; i < columns; ++i) {
        const Float4 node = nodeRow[i];
        if (node[0] == 0.0f)
            continue; // nothing to add, and keeps the sums of empty rows exact
        const int left = i / 2;
        const int right = (i + 1) / 2;
        const float weight = rowWeight * (i % 2 ? 0.5f : 1.0f);
        coarseTop[left] += node * weight;
        if (right != left)
            coarseTop[right] += node * weight;
        if (bottom != top) {
            coarseBottom[left] += node * weight;
            if (right != left)
                coarseBottom[right] += node * weight;
        }
    }
}

void GapFiller::fill(std::vector<Float4> &nodes, int columns, int rows)
{
    if (!hasGaps(nodes)) {
        ownComponents(nodes);
        return;
    }
    if (columns <= 2 && rows <= 2) {
        fillFromMean(nodes);
        return;
    }
    const int coarserColumns = coarserNodes(columns);
    const int coarserRows = coarserNodes(rows);
    std::vector<Float4> coarser(size_t(coarserColumns) * size_t(coarserRows), Float4{});
    for (int row = 0; row < rows; ++row)
        push(nodes.data() + size_t(row) * size_t(columns), columns, row, coarser);
    fill(coarser, coarserColumns, coarserRows);

    ownComponents(nodes);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            Float4 &node = nodes[size_t(row) * size_t(columns) + size_t(column)];
            if (node[0] == 0.0f)
                node = pull(coarser, coarserColumns, column, row);
        }
    }
}

Float4 GapFiller::pull(const std::vector<Float4> &coarser, int coarserColumns, int column,
                       int row)
{
    const size_t top = size_t(row / 2) * size_t(coarserColumns);
    const size_t bottom = size_t((row + 1) / 2) * size_t(coarserColumns);
    const size_t left = size_t(column / 2);
    const size_t right = size_t((column + 1) / 2);
    // On a coarse node all four are that node, and the sum of four equal
    // values times 1/4 is the value exactly.
    Float4 blend = ((coarser[top + left] + coarser[top + right])
                    + (coarser[bottom + left] + coarser[bottom + right])) * 0.25f;
    blend[0] = 0.0f;
    return blend;
}
