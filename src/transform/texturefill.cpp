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
// predictor of its own: too few to fit eight weights.
const int FewestSamples = 12;
// The ridge, as a share of the mean variance: pulls the weights towards
// equal ones where the texture does not decide them.
const double Ridge = 0.1;
// The bending energy's weight beside the predictor's errors, and the
// over-relaxation of each update. Measured on photos: a hundredth keeps the
// predictor in charge where it knows the texture (+0.7 dB over the smooth
// surface alone), and lets the surface decide where it does not.
const float Bending = 0.01f;
const float Relaxation = 1.7f;

// The eight neighbours, in the order of a predictor's weights.
const int NeighbourX[8] = { -1, 0, 1, -1, 1, -1, 0, 1 };
const int NeighbourY[8] = { -1, -1, -1, 0, 0, 1, 1, 1 };

typedef std::array<float, 8> Weights;

// Solves the 8 x 8 system a x = b by elimination with partial pivoting;
// false when it is singular.
bool solve(double a[8][9], double x[8])
{
    for (int c = 0; c < 8; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 8; ++r) {
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        }
        if (!(std::abs(a[pivot][c]) > 1e-12))
            return false;
        if (pivot != c)
            std::swap(a[c], a[pivot]);
        for (int r = c + 1; r < 8; ++r) {
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 9; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 7; r >= 0; --r) {
        double v = a[r][8];
        for (int k = r + 1; k < 8; ++k)
            v -= a[r][k] * x[k];
        x[r] = v / a[r][r];
    }
    return true;
}

// The predictor of the tile (tx, ty), fitted to its known pixels whose eight
// neighbours are known too; false when there are too few.
bool fit(const FillLevel &level, int tx, int ty, Weights *weights)
{
    qsizetype neighbour[8];
    for (int k = 0; k < 8; ++k)
        neighbour[k] = qsizetype(NeighbourY[k]) * level.width + NeighbourX[k];
    double system[8][9] = {};
    int samples = 0;
    const int x0 = std::max(1, tx * TileSize - FitMargin);
    const int x1 = std::min(level.width - 2, (tx + 1) * TileSize - 1 + FitMargin);
    const int y0 = std::max(1, ty * TileSize - FitMargin);
    const int y1 = std::min(level.height - 2, (ty + 1) * TileSize - 1 + FitMargin);
    for (int y = y0; y <= y1; y += FitStride) {
        for (int x = x0 + (y / FitStride) % FitStride; x <= x1; x += FitStride) {
            const qsizetype i = qsizetype(y) * level.width + x;
            bool known = !level.missing[size_t(i)];
            for (int k = 0; k < 8 && known; ++k)
                known = !level.missing[size_t(i + neighbour[k])];
            if (!known)
                continue;
            ++samples;
            for (int c = 0; c < 3; ++c) {
                double v[8];
                double mean = 0;
                for (int k = 0; k < 8; ++k) {
                    v[k] = double(level.rgb[size_t(i + neighbour[k])][c]);
                    mean += v[k];
                }
                mean /= 8;
                const double own = double(level.rgb[size_t(i)][c]) - mean;
                for (int r = 0; r < 8; ++r) {
                    v[r] -= mean;
                    system[r][8] += v[r] * own;
                }
                for (int r = 0; r < 8; ++r) {
                    for (int k = r; k < 8; ++k)
                        system[r][k] += v[r] * v[k];
                }
            }
        }
    }
    if (samples < FewestSamples)
        return false;
    double trace = 0;
    for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < r; ++k)
            system[r][k] = system[k][r];
        trace += system[r][r];
    }
    for (int r = 0; r < 8; ++r)
        system[r][r] += Ridge * trace / 8 + 1e-9;
    double w[8];
    if (!solve(system, w))
        return false;
    double sum = 0;
    for (int k = 0; k < 8; ++k)
        sum += w[k];
    for (int k = 0; k < 8; ++k)
        (*weights)[size_t(k)] = float(w[k] + (1 - sum) / 8);
    return true;
}

} // namespace

void TextureFill::relax(FillLevel *level, int sweeps)
{
    const int width = level->width;
    const int height = level->height;
    if (width < 3 || height < 3 || level->missingCount() == 0)
        return;
    const int columns = (width + TileSize - 1) / TileSize;
    const int rows = (height + TileSize - 1) / TileSize;

    // The tiles whose pixels hold an equation: those with a missing pixel
    // in or next to them.
    std::vector<quint32> missing = level->inner;
    missing.insert(missing.end(), level->rim.begin(), level->rim.end());
    std::vector<qint8> tileState(size_t(columns) * size_t(rows), 0); // 1 wanted, 2 fitted, -1 none
    for (const quint32 i : missing) {
        const int x = int(i % quint32(width));
        const int y = int(i / quint32(width));
        for (int ty = std::max(0, y - 1) / TileSize; ty <= std::min(height - 1, y + 1) / TileSize; ++ty) {
            for (int tx = std::max(0, x - 1) / TileSize; tx <= std::min(width - 1, x + 1) / TileSize; ++tx)
                tileState[size_t(ty) * size_t(columns) + size_t(tx)] = 1;
        }
    }
    std::vector<Weights> weights(tileState.size());
    for (size_t t = 0; t < tileState.size(); ++t) {
        if (tileState[t] == 1)
            tileState[t] = fit(*level, int(t % size_t(columns)), int(t / size_t(columns)), &weights[t]) ? 2 : -1;
    }

    // The equations: one at each pixel, one or more from every edge, whose
    // 3 x 3 neighbourhood has a missing pixel and whose tile has a
    // predictor. Each missing pixel lists the equations it is in, the
    // residuals are kept up to date as it changes.
    std::vector<qint32> equationAt(level->rgb.size(), -1);
    std::vector<quint32> equationPixel;
    std::vector<quint32> equationTile;
    for (const quint32 j : missing) {
        const int jx = int(j % quint32(width));
        const int jy = int(j / quint32(width));
        for (int py = std::max(1, jy - 1); py <= std::min(height - 2, jy + 1); ++py) {
            for (int px = std::max(1, jx - 1); px <= std::min(width - 2, jx + 1); ++px) {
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
    qsizetype neighbour[8];
    for (int k = 0; k < 8; ++k)
        neighbour[k] = qsizetype(NeighbourY[k]) * width + NeighbourX[k];
    // The equation at the pixel of which j is neighbour k, or -1.
    const auto equationOf = [&](quint32 j, int k) -> qint32 {
        const qsizetype p = qsizetype(j) - neighbour[k];
        return p < 0 || p >= qsizetype(equationAt.size()) ? -1 : equationAt[size_t(p)];
    };
    std::vector<FillColour> residual(equationPixel.size());
    for (size_t e = 0; e < equationPixel.size(); ++e) {
        const Weights &w = weights[equationTile[e]];
        FillColour r = x[equationPixel[e]];
        for (int k = 0; k < 8; ++k)
            r -= w[size_t(k)] * x[qsizetype(equationPixel[e]) + neighbour[k]];
        residual[e] = r;
    }

    // What each missing pixel's update divides by: the sum of its squared
    // coefficients in the equations it is in, and the bending's centre.
    std::vector<float> diagonal(missing.size());
    const size_t innerCount = level->inner.size();
    for (size_t m = 0; m < missing.size(); ++m) {
        const quint32 j = missing[m];
        float squares = m < innerCount ? Bending * BendingStencil::Centre : 0.0f;
        if (equationAt[j] >= 0)
            squares += 1.0f;
        for (int k = 0; k < 8; ++k) {
            const qint32 e = equationOf(j, k);
            if (e >= 0)
                squares += weights[equationTile[size_t(e)]][size_t(k)] * weights[equationTile[size_t(e)]][size_t(k)];
        }
        diagonal[m] = squares;
    }
    equationPixel.clear();
    equationPixel.shrink_to_fit();

    const BendingStencil bending(width);
    for (int s = 0; s < sweeps; ++s) {
        for (size_t m = 0; m < missing.size(); ++m) {
            if (!(diagonal[m] > 0.0f))
                continue;
            const quint32 j = missing[m];
            // The equations j is in: its own (coefficient 1) and its
            // neighbours' p = j - offset k, where it is neighbour k.
            qint32 equation[9];
            float coefficient[9];
            int count = 0;
            if (equationAt[j] >= 0) {
                equation[count] = equationAt[j];
                coefficient[count++] = 1.0f;
            }
            for (int k = 0; k < 8; ++k) {
                const qint32 e = equationOf(j, k);
                if (e >= 0) {
                    equation[count] = e;
                    coefficient[count++] = -weights[equationTile[size_t(e)]][size_t(k)];
                }
            }
            FillColour gradient = { 0, 0, 0, 0 };
            for (int t = 0; t < count; ++t)
                gradient += coefficient[t] * residual[size_t(equation[t])];
            if (m < innerCount)
                gradient += Bending * (BendingStencil::Centre * x[j] + bending.around(x + j));
            const FillColour change = (-Relaxation / diagonal[m]) * gradient;
            x[j] += change;
            for (int t = 0; t < count; ++t)
                residual[size_t(equation[t])] += coefficient[t] * change;
        }
    }
}
