#ifndef BENDINGSTENCIL_H
#define BENDINGSTENCIL_H

#include "transform/filllevel.h"

#include <utility>
#include <vector>

// The thin-plate bending energy's equation at a pixel: the energy's
// derivative with respect to that pixel, over the squared second
// differences (along x, along y, and mixed) that lie wholly on the level.
// Two or more pixels from every edge it is the full stencil: 20 at the
// centre, -8 at the four next to it, 2 at the four diagonal ones and 1 two
// pixels away along x and y. Nearer an edge it has fewer terms (EdgeTaps);
// using those there, and not the full stencil or none, keeps the equations
// of all pixels the derivatives of one energy, which relaxation then only
// ever lowers.
class BendingStencil
{
public:
    explicit BendingStencil(int width);

    static constexpr float Centre = 20.0f;

    // The equation's sum at *p without its centre term, for a pixel two or
    // more pixels from every edge.
    FillColour around(const FillColour *p) const
    {
        const FillColour near = p[offsets[0]] + p[offsets[1]] + p[offsets[2]] + p[offsets[3]];
        const FillColour diagonal = p[offsets[4]] + p[offsets[5]] + p[offsets[6]] + p[offsets[7]];
        const FillColour far = p[offsets[8]] + p[offsets[9]] + p[offsets[10]] + p[offsets[11]];
        return 2.0f * diagonal + far - 8.0f * near;
    }

    // The equation at a pixel near the edge: its centre weight and the
    // offsets and weights of the others.
    struct EdgeTaps
    {
        float centre = 0.0f;
        std::vector<std::pair<qsizetype, float>> taps;

        // The equation's sum at *p without its centre term.
        FillColour around(const FillColour *p) const
        {
            FillColour sum = { 0, 0, 0, 0 };
            for (const auto &tap : taps)
                sum += tap.second * p[tap.first];
            return sum;
        }
    };

    // The equation at pixel (x, y) of a width x height level, whatever its
    // distance from the edges. Its centre is 0 on a level too small to hold
    // any second difference through the pixel.
    static EdgeTaps at(int x, int y, int width, int height);

private:
    qsizetype offsets[12];
};

#endif // BENDINGSTENCIL_H
