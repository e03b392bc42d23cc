/*
 * Prepares the bending equation as index offsets from a pixel, taken from a fixed table for pixels
 * far from the edges or summed difference by difference for any pixel; both hold only for rows of
 * the given width.
 */
#include "transform/bendingstencil.h"

#include <algorithm>

BendingStencil::BendingStencil(int width)
{
    // The order matters: around() weighs entries 0 to 3, 4 to 7 and 8 to 11 as groups.
    const int taps[12][2] = { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 },   // -8
                              { -1, -1 }, { 1, -1 }, { -1, 1 }, { 1, 1 }, // 2
                              { -2, 0 }, { 2, 0 }, { 0, -2 }, { 0, 2 } }; // 1
    for (int t = 0; t < 12; ++t)
        offsets[t] = qsizetype(taps[t][1]) * width + taps[t][0];
}

BendingStencil::EdgeTaps BendingStencil::at(int x, int y, int width, int height)
{
    // Each second difference that lies wholly on the level adds, for each
    // of its pixels, its own coefficient at this pixel times that pixel's.
    float weights[5][5];
    for (int r = 0; r < 5; ++r)
        std::fill(weights[r], weights[r] + 5, 0.0f);
    struct Term { int dx, dy; float w; };
    const auto onLevel = [&](const Term *terms, int count) {
        for (int t = 0; t < count; ++t) {
            const int px = x + terms[t].dx;
            const int py = y + terms[t].dy;
            if (px < 0 || py < 0 || px >= width || py >= height)
                return false;
        }
        return true;
    };
    const auto add = [&](const Term *terms, int count, int own, float factor) {
        if (!onLevel(terms, count))
            return;
        for (int t = 0; t < count; ++t)
            weights[terms[t].dy + 2][terms[t].dx + 2] += factor * terms[own].w * terms[t].w;
    };
    // c is the difference's middle relative to this pixel, which is therefore term 1 - c. Far from
    // the edges the centre gets 1 + 4 + 1 along each axis and 4 * 2 from the squares, 20 in all;
    // in the corner of a 3 x 3 level, 1 + 1 + 2 = 4.
    for (int c = -1; c <= 1; ++c) {
        const Term alongX[3] = { { c - 1, 0, 1 }, { c, 0, -2 }, { c + 1, 0, 1 } };
        add(alongX, 3, 1 - c, 1.0f);
        const Term alongY[3] = { { 0, c - 1, 1 }, { 0, c, -2 }, { 0, c + 1, 1 } };
        add(alongY, 3, 1 - c, 1.0f);
    }
    for (int cy = 0; cy <= 1; ++cy) {
        for (int cx = 0; cx <= 1; ++cx) {
            // A mixed difference counts twice in the energy.
            const Term square[4] = { { -cx, -cy, 1 }, { 1 - cx, -cy, -1 }, { -cx, 1 - cy, -1 }, { 1 - cx, 1 - cy, 1 } };
            add(square, 4, cy * 2 + cx, 2.0f);
        }
    }

    EdgeTaps equation;
    equation.centre = weights[2][2];
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            // Differences reaching off the level added nothing, so weights there are 0 and no tap
            // reads outside it.
            if ((dx != 0 || dy != 0) && weights[dy + 2][dx + 2] != 0.0f)
                equation.taps.emplace_back(qsizetype(dy) * width + dx, weights[dy + 2][dx + 2]);
        }
    }
    return equation;
}
