#include "transform/texturefill.h"

#include "transform/bendingstencil.h"
#include "transform/filllevel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// One predictor per tile of this many pixels a side, fitted to the known
// pixels of the tile and of a margin around it.
const int TileSize = 32;
const int FitMargin = 8;
// The fit reads every third pixel of every third row, shifted by a pixel
// from row to row: a ninth of the cost, and on photos the same PSNR to a
// hundredth of a dB.
const int FitStride = 3;
// A tile with fewer known neighbourhoods than this among those read has no
// predictor of its own: too few to trust, even with the ridge.
const int FewestSamples = 12;
// The ridge, as a share of the mean variance: pulls the weights towards
// equal ones where the texture does not decide them. With 24 weights a
// third of the variance is best on photos (0.1: -0.2 dB, 0.6: -0.1 dB).
const double Ridge = 0.3;
// The bending energy's weight beside the predictor's errors, and the
// over-relaxation of each update. Measured on photos: a small weight keeps
// the predictor in charge where it knows the texture, and lets the surface
// decide where it does not (0.01: -0.06 dB, 0.03: -0.2 dB).
const float Bending = 0.003f;
const float Relaxation = 1.7f;

// A pixel is predicted from every pixel within this many along x and y:
// 24 of them. Two pixels reach across a ripple and a grain, where eight
// neighbours see little more than a slope: +0.5 dB on photos over eight;
// a reach of three adds 0.07 dB more at 1.7 times the cost, and 24 taps
// spread along the eight directions to a reach of three do worse than
// these (-0.3 dB).
const int Reach = 2;
const int Taps = (2 * Reach + 1) * (2 * Reach + 1) - 1;

// The neighbours, in the order of a predictor's weights.
struct Neighbours
{
    int x[Taps];
    int y[Taps];

    constexpr Neighbours() : x(), y()
    {
        int k = 0;
        for (int dy = -Reach; dy <= Reach; ++dy) {
            for (int dx = -Reach; dx <= Reach; ++dx) {
                if (dx == 0 && dy == 0)
                    continue;
                x[k] = dx;
                y[k] = dy;
                ++k;
            }
        }
    }
};
constexpr Neighbours Neighbour;

typedef std::array<float, Taps> Weights;

// Solves the Taps x Taps system a x = b by elimination with partial pivoting;
// false when it is singular.
bool solve(double a[Taps][Taps + 1], double x[Taps])
{
    for (int c = 0; c < Taps; ++c) {
        int pivot = c;
        for (int r = c + 1; r < Taps; ++r) {
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        }
        if (!(std::abs(a[pivot][c]) > 1e-12))
            return false;
        if (pivot != c)
            std::swap(a[c], a[pivot]);
        for (int r = c + 1; r < Taps; ++r) {
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < Taps + 1; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    for (int r = Taps - 1; r >= 0; --r) {
        double v = a[r][Taps];
        for (int k = r + 1; k < Taps; ++k)
            v -= a[r][k] * x[k];
        x[r] = v / a[r][r];
    }
    return true;
}

// The predictor of the tile (tx, ty), fitted to its known pixels whose
// neighbours are known too; false when there are too few.
bool fit(const FillLevel &level, int tx, int ty, Weights *weights)
{
    qsizetype neighbour[Taps];
    for (int k = 0; k < Taps; ++k)
        neighbour[k] = qsizetype(Neighbour.y[k]) * level.width + Neighbour.x[k];
    // The three channels' sums side by side, one vector multiply-add for
    // all three: a third of the fit's cost, which on damage that touches
    // every tile (a grid) is most of the repair's. Each tile's few hundred
    // samples sum in single precision to well within what the ridge
    // decides; the system is solved in double.
    FillColour moments[Taps][Taps + 1] = {};
    int samples = 0;
    const int x0 = std::max(Reach, tx * TileSize - FitMargin);
    const int x1 = std::min(level.width - 1 - Reach, (tx + 1) * TileSize - 1 + FitMargin);
    const int y0 = std::max(Reach, ty * TileSize - FitMargin);
    const int y1 = std::min(level.height - 1 - Reach, (ty + 1) * TileSize - 1 + FitMargin);
    for (int y = y0; y <= y1; y += FitStride) {
        for (int x = x0 + (y / FitStride) % FitStride; x <= x1; x += FitStride) {
            const qsizetype i = qsizetype(y) * level.width + x;
            bool known = !level.missing[size_t(i)];
            for (int k = 0; k < Taps && known; ++k)
                known = !level.missing[size_t(i + neighbour[k])];
            if (!known)
                continue;
            ++samples;
            FillColour v[Taps];
            FillColour mean = { 0, 0, 0, 0 };
            for (int k = 0; k < Taps; ++k) {
                v[k] = level.rgb[size_t(i + neighbour[k])];
                mean += v[k];
            }
            mean /= float(Taps);
            const FillColour own = level.rgb[size_t(i)] - mean;
            for (int r = 0; r < Taps; ++r) {
                v[r] -= mean;
                moments[r][Taps] += v[r] * own;
            }
            for (int r = 0; r < Taps; ++r) {
                for (int k = r; k < Taps; ++k)
                    moments[r][k] += v[r] * v[k];
            }
        }
    }
    if (samples < FewestSamples)
        return false;
    double system[Taps][Taps + 1];
    double trace = 0;
    for (int r = 0; r < Taps; ++r) {
        for (int k = r; k <= Taps; ++k)
            system[r][k] = double(moments[r][k][0]) + double(moments[r][k][1]) + double(moments[r][k][2]);
        for (int k = 0; k < r; ++k)
            system[r][k] = system[k][r];
        trace += system[r][r];
    }
    for (int r = 0; r < Taps; ++r)
        system[r][r] += Ridge * trace / Taps + 1e-9;
    double w[Taps];
    if (!solve(system, w))
        return false;
    double sum = 0;
    for (int k = 0; k < Taps; ++k)
        sum += w[k];
    for (int k = 0; k < Taps; ++k)
        (*weights)[size_t(k)] = float(w[k] + (1 - sum) / Taps);
    return true;
}

} // namespace

void TextureFill::relax(FillLevel *level, int sweeps)
{
    const int width = level->width;
    const int height = level->height;
    if (width <= 2 * Reach || height <= 2 * Reach || level->missingCount() == 0)
        return;
    const int columns = (width + TileSize - 1) / TileSize;
    const int rows = (height + TileSize - 1) / TileSize;

    // The tiles whose pixels hold an equation: those with a missing pixel
    // in or within reach of them.
    std::vector<quint32> missing = level->inner;
    missing.insert(missing.end(), level->rim.begin(), level->rim.end());
    std::vector<qint8> tileState(size_t(columns) * size_t(rows), 0); // 1 wanted, 2 fitted, -1 none
    for (const quint32 i : missing) {
        const int x = int(i % quint32(width));
        const int y = int(i / quint32(width));
        for (int ty = std::max(0, y - Reach) / TileSize; ty <= std::min(height - 1, y + Reach) / TileSize; ++ty) {
            for (int tx = std::max(0, x - Reach) / TileSize; tx <= std::min(width - 1, x + Reach) / TileSize; ++tx)
                tileState[size_t(ty) * size_t(columns) + size_t(tx)] = 1;
        }
    }
    std::vector<Weights> weights(tileState.size());
    for (size_t t = 0; t < tileState.size(); ++t) {
        if (tileState[t] == 1)
            tileState[t] = fit(*level, int(t % size_t(columns)), int(t / size_t(columns)), &weights[t]) ? 2 : -1;
    }

    // The equations: one at each pixel, Reach or more from every edge, with
    // a missing pixel among those it is predicted from and a predictor in
    // its tile. Each missing pixel lists the equations it is in, and the
    // residuals are kept up to date as it changes.
    std::vector<qint32> equationAt(level->rgb.size(), -1);
    std::vector<quint32> equationPixel;
    std::vector<quint32> equationTile;
    for (const quint32 j : missing) {
        const int jx = int(j % quint32(width));
        const int jy = int(j / quint32(width));
        for (int py = std::max(Reach, jy - Reach); py <= std::min(height - 1 - Reach, jy + Reach); ++py) {
            for (int px = std::max(Reach, jx - Reach); px <= std::min(width - 1 - Reach, jx + Reach); ++px) {
                const size_t p = size_t(py) * size_t(width) + size_t(px);
                const size_t t = size_t(py / TileSize) * size_t(columns) + size_t(px / TileSize);
                if (equationAt[p] >= 0 || tileState[t] != 2)
                    continue;
                equationAt[p] = qint32(equationPixel.size());
                equationPixel.push_back(quint32(p));
                equationTile.push_back(quint32(t));
            }
        }
    }
    if (equationPixel.empty())
        return;

    FillColour *x = level->rgb.data();
    qsizetype neighbour[Taps];
    for (int k = 0; k < Taps; ++k)
        neighbour[k] = qsizetype(Neighbour.y[k]) * width + Neighbour.x[k];
    // The equation at the pixel of which j is neighbour k, or -1. Equations
    // lie Reach or more from every edge, so an offset that wraps to another
    // row never finds one.
    const auto equationOf = [&](quint32 j, int k) -> qint32 {
        const qsizetype p = qsizetype(j) - neighbour[k];
        return p < 0 || p >= qsizetype(equationAt.size()) ? -1 : equationAt[size_t(p)];
    };
    std::vector<FillColour> residual(equationPixel.size());
    for (size_t e = 0; e < equationPixel.size(); ++e) {
        const Weights &w = weights[equationTile[e]];
        FillColour r = x[equationPixel[e]];
        for (int k = 0; k < Taps; ++k)
            r -= w[size_t(k)] * x[qsizetype(equationPixel[e]) + neighbour[k]];
        residual[e] = r;
    }
    equationPixel.clear();
    equationPixel.shrink_to_fit();

    // The bending energy at the missing pixels near the level's edge. Its
    // equations there must be those of the same energy as the full stencil
    // inside: with none, or the full stencil, the system is no longer the
    // derivative of one energy, and a wider predictor then lets relaxation
    // run away instead of settling.
    const size_t innerCount = level->inner.size();
    std::vector<BendingStencil::EdgeTaps> edge;
    edge.reserve(level->rim.size());
    for (const quint32 i : level->rim)
        edge.push_back(BendingStencil::at(int(i % quint32(width)), int(i / quint32(width)), width, height));

    // What each missing pixel's update divides by: the sum of its squared
    // coefficients in the equations it is in, and the bending's centre.
    std::vector<float> diagonal(missing.size());
    for (size_t m = 0; m < missing.size(); ++m) {
        const quint32 j = missing[m];
        float squares = Bending * (m < innerCount ? BendingStencil::Centre : edge[m - innerCount].centre);
        if (equationAt[j] >= 0)
            squares += 1.0f;
        for (int k = 0; k < Taps; ++k) {
            const qint32 e = equationOf(j, k);
            if (e >= 0)
                squares += weights[equationTile[size_t(e)]][size_t(k)] * weights[equationTile[size_t(e)]][size_t(k)];
        }
        diagonal[m] = squares;
    }

    const BendingStencil bending(width);
    for (int s = 0; s < sweeps; ++s) {
        for (size_t m = 0; m < missing.size(); ++m) {
            if (!(diagonal[m] > 0.0f))
                continue;
            const quint32 j = missing[m];
            // The equations j is in: its own (coefficient 1) and its
            // neighbours' p = j - offset k, where it is neighbour k.
            qint32 equation[Taps + 1];
            float coefficient[Taps + 1];
            int count = 0;
            if (equationAt[j] >= 0) {
                equation[count] = equationAt[j];
                coefficient[count++] = 1.0f;
            }
            for (int k = 0; k < Taps; ++k) {
                const qint32 e = equationOf(j, k);
                if (e >= 0) {
                    equation[count] = e;
                    coefficient[count++] = -weights[equationTile[size_t(e)]][size_t(k)];
                }
            }
            FillColour gradient = { 0, 0, 0, 0 };
            for (int t = 0; t < count; ++t)
                gradient += coefficient[t] * residual[size_t(equation[t])];
            if (m < innerCount) {
                gradient += Bending * (BendingStencil::Centre * x[j] + bending.around(x + j));
            } else {
                const BendingStencil::EdgeTaps &taps = edge[m - innerCount];
                gradient += Bending * (taps.centre * x[j] + taps.around(x + j));
            }
            const FillColour change = (-Relaxation / diagonal[m]) * gradient;
            x[j] += change;
            for (int t = 0; t < count; ++t)
                residual[size_t(equation[t])] += coefficient[t] * change;
        }
    }
}
