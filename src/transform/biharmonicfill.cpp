#include "transform/biharmonicfill.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Sweeps of relaxation at each level of the pyramid. The coarser levels
// bring the far parts of a wide hole close to their final values, so each
// level only has to settle what is within a few pixels; the finest level,
// where thin damage is solved outright, gets more.
const int CoarseSweeps = 60;
const int FineSweeps = 32;

// Over-relaxation: each update moves past the Gauss-Seidel value by this
// factor, which settles the long, smooth modes of the bending equation in
// far fewer sweeps. Below 2, it converges.
const float Relaxation = 1.7f;

// One level of the pyramid: red, green and blue per pixel, which pixels are
// missing, and the missing ones in row order.
struct Level
{
    int width = 0;
    int height = 0;
    std::vector<float> rgb;           // 3 per pixel
    std::vector<quint8> missing;      // 1 where missing
    std::vector<quint32> missingList; // y * width + x

    void listMissing()
    {
        missingList.clear();
        for (quint32 i = 0; i < quint32(missing.size()); ++i) {
            if (missing[i])
                missingList.push_back(i);
        }
    }
};

// How many pixels of a width x height level above `fine` have a known pixel
// below them.
size_t knownByAny(const Level &fine, int width, int height)
{
    std::vector<quint8> known(size_t(width) * size_t(height), 0);
    for (int y = 0; y < fine.height; ++y) {
        for (int x = 0; x < fine.width; ++x) {
            if (!fine.missing[size_t(y) * size_t(fine.width) + size_t(x)])
                known[size_t(y / 2) * size_t(width) + size_t(x / 2)] = 1;
        }
    }
    return size_t(std::count(known.begin(), known.end(), quint8(1)));
}

// The level above. A pixel is known where every one of its up to four
// pixels below is, and takes their mean: the value of any plane at its
// centre, so that a ramp stays a ramp all the way up. That leaves the rim of
// each hole missing at every level, where thin gaps then settle in a few
// sweeps. Where that would keep less than half the pixels that have a known
// pixel below (scattered known pixels, or a level so small that the rims
// meet), a pixel is known where any pixel below is, so that the pyramid
// ends and scattered samples are not lost on the way up.
Level coarser(const Level &fine)
{
    Level level;
    level.width = (fine.width + 1) / 2;
    level.height = (fine.height + 1) / 2;
    const size_t count = size_t(level.width) * size_t(level.height);
    level.rgb.assign(count * 3, 0.0f);
    size_t knownByEvery = 0;
    for (const bool everyPixel : { true, false }) {
        if (!everyPixel && count > 4 && knownByEvery * 2 >= knownByAny(fine, level.width, level.height))
            break;
        level.missing.assign(count, 1);
        for (int y = 0; y < level.height; ++y) {
            for (int x = 0; x < level.width; ++x) {
                float sum[3] = { 0, 0, 0 };
                int known = 0;
                int below = 0;
                for (int dy = 0; dy <= 1; ++dy) {
                    for (int dx = 0; dx <= 1; ++dx) {
                        const int fx = 2 * x + dx;
                        const int fy = 2 * y + dy;
                        if (fx >= fine.width || fy >= fine.height)
                            continue;
                        ++below;
                        const size_t f = size_t(fy) * size_t(fine.width) + size_t(fx);
                        if (fine.missing[f])
                            continue;
                        for (int c = 0; c < 3; ++c)
                            sum[c] += fine.rgb[f * 3 + size_t(c)];
                        ++known;
                    }
                }
                const size_t i = size_t(y) * size_t(level.width) + size_t(x);
                if (known > 0 && (!everyPixel || known == below)) {
                    level.missing[i] = 0;
                    for (int c = 0; c < 3; ++c)
                        level.rgb[i * 3 + size_t(c)] = sum[c] / float(known);
                }
            }
        }
        level.listMissing();
        if (everyPixel)
            knownByEvery = count - level.missingList.size();
    }
    return level;
}

// Starts the missing pixels of a level from the level above, blended
// bilinearly between the centres of its pixels.
void prolong(const Level &coarse, Level *fine)
{
    for (const quint32 i : fine->missingList) {
        const int x = int(i % quint32(fine->width));
        const int y = int(i / quint32(fine->width));
        const float cx = std::clamp((float(x) + 0.5f) * 0.5f - 0.5f, 0.0f, float(coarse.width - 1));
        const float cy = std::clamp((float(y) + 0.5f) * 0.5f - 0.5f, 0.0f, float(coarse.height - 1));
        const int x0 = int(cx);
        const int y0 = int(cy);
        const int x1 = std::min(x0 + 1, coarse.width - 1);
        const int y1 = std::min(y0 + 1, coarse.height - 1);
        const float fx = cx - float(x0);
        const float fy = cy - float(y0);
        for (int c = 0; c < 3; ++c) {
            const auto at = [&](int px, int py) {
                return coarse.rgb[(size_t(py) * size_t(coarse.width) + size_t(px)) * 3 + size_t(c)];
            };
            const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
            const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
            fine->rgb[size_t(i) * 3 + size_t(c)] = top + (bottom - top) * fy;
        }
    }
}

// The weights of the bending energy's equation at a pixel two or more
// pixels from every edge: 20 at the centre, -8 at the four next to it, 2 at
// the four diagonal ones and 1 two pixels away along x and y.
struct Tap { int dx, dy; float w; };
const Tap interiorTaps[] = {
    { -1, 0, -8 }, { 1, 0, -8 }, { 0, -1, -8 }, { 0, 1, -8 },
    { -1, -1, 2 }, { 1, -1, 2 }, { -1, 1, 2 }, { 1, 1, 2 },
    { -2, 0, 1 }, { 2, 0, 1 }, { 0, -2, 1 }, { 0, 2, 1 },
};

// Near an edge the energy has fewer terms: only the second differences
// (along x, along y, and mixed) that lie wholly on the canvas count. Gives
// the centre weight and the others for the pixel (x, y).
float edgeTaps(int x, int y, int width, int height, float weights[5][5])
{
    for (int r = 0; r < 5; ++r)
        std::fill(weights[r], weights[r] + 5, 0.0f);
    struct Term { int dx, dy; float w; };
    const auto add = [&](const Term *terms, int count, int own) {
        for (int t = 0; t < count; ++t) {
            const int px = x + terms[t].dx;
            const int py = y + terms[t].dy;
            if (px < 0 || py < 0 || px >= width || py >= height)
                return;
        }
        for (int t = 0; t < count; ++t)
            weights[terms[t].dy + 2][terms[t].dx + 2] += terms[own].w * terms[t].w;
    };
    for (int c = -1; c <= 1; ++c) {
        const Term alongX[3] = { { c - 1, 0, 1 }, { c, 0, -2 }, { c + 1, 0, 1 } };
        add(alongX, 3, 1 - c);
        const Term alongY[3] = { { 0, c - 1, 1 }, { 0, c, -2 }, { 0, c + 1, 1 } };
        add(alongY, 3, 1 - c);
    }
    for (int cy = 0; cy <= 1; ++cy) {
        for (int cx = 0; cx <= 1; ++cx) {
            // A mixed difference counts twice in the energy.
            const Term square[4] = { { -cx, -cy, 1 }, { 1 - cx, -cy, -1 }, { -cx, 1 - cy, -1 }, { 1 - cx, 1 - cy, 1 } };
            for (int t = 0; t < 4; ++t) {
                const int px = x + square[t].dx;
                const int py = y + square[t].dy;
                if (px < 0 || py < 0 || px >= width || py >= height)
                    goto skip;
            }
            for (int t = 0; t < 4; ++t)
                weights[square[t].dy + 2][square[t].dx + 2] += 2.0f * square[cy * 2 + cx].w * square[t].w;
        skip:;
        }
    }
    return weights[2][2];
}

// Over-relaxed Gauss-Seidel sweeps over the missing pixels of a level, in
// row order: each moves towards the value that zeroes the bending equation
// at it, the others held where they are.
void relax(Level *level, int sweeps)
{
    const int width = level->width;
    const int height = level->height;
    float *rgb = level->rgb.data();
    for (int s = 0; s < sweeps; ++s) {
        for (const quint32 i : level->missingList) {
            const int x = int(i % quint32(width));
            const int y = int(i / quint32(width));
            float sum[3] = { 0, 0, 0 };
            float centre;
            if (x >= 2 && y >= 2 && x + 2 < width && y + 2 < height) {
                centre = 20.0f;
                for (const Tap &tap : interiorTaps) {
                    const float *p = rgb + (qsizetype(i) + qsizetype(tap.dy) * width + tap.dx) * 3;
                    sum[0] += tap.w * p[0];
                    sum[1] += tap.w * p[1];
                    sum[2] += tap.w * p[2];
                }
            } else {
                float weights[5][5];
                centre = edgeTaps(x, y, width, height, weights);
                if (centre <= 0.0f)
                    continue;
                for (int dy = -2; dy <= 2; ++dy) {
                    for (int dx = -2; dx <= 2; ++dx) {
                        const float w = weights[dy + 2][dx + 2];
                        if ((dx == 0 && dy == 0) || w == 0.0f)
                            continue;
                        const float *p = rgb + (qsizetype(i) + qsizetype(dy) * width + dx) * 3;
                        sum[0] += w * p[0];
                        sum[1] += w * p[1];
                        sum[2] += w * p[2];
                    }
                }
            }
            float *own = rgb + qsizetype(i) * 3;
            for (int c = 0; c < 3; ++c) {
                const float target = -sum[c] / centre;
                own[c] += Relaxation * (target - own[c]);
            }
        }
    }
}

int level8(float value)
{
    if (!(value > 0.0f)) // NaN as well
        return 0;
    return value >= 255.0f ? 255 : int(std::lround(value));
}

} // namespace

bool BiharmonicFill::fill(QImage *image, const QImage &mask,
                          const std::function<bool(qint64 done, qint64 total)> &progress)
{
    if (!image || image->isNull() || image->format() != QImage::Format_ARGB32
        || mask.format() != QImage::Format_ARGB32 || mask.size() != image->size())
        return false;

    std::vector<Level> levels(1);
    Level &base = levels.front();
    base.width = image->width();
    base.height = image->height();
    const size_t count = size_t(base.width) * size_t(base.height);
    base.rgb.assign(count * 3, 0.0f);
    base.missing.assign(count, 0);
    for (int y = 0; y < base.height; ++y) {
        const QRgb *source = reinterpret_cast<const QRgb *>(image->constScanLine(y));
        const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0; x < base.width; ++x) {
            const size_t i = size_t(y) * size_t(base.width) + size_t(x);
            if (qAlpha(damage[x]) == 255) {
                base.missing[i] = 1;
            } else {
                base.rgb[i * 3] = float(qRed(source[x]));
                base.rgb[i * 3 + 1] = float(qGreen(source[x]));
                base.rgb[i * 3 + 2] = float(qBlue(source[x]));
            }
        }
    }
    base.listMissing();
    if (base.missingList.empty())
        return true;
    if (base.missingList.size() == count)
        return false;
    const std::vector<quint32> missingPixels = base.missingList;

    // Up the pyramid until no pixel is missing.
    while (!levels.back().missingList.empty())
        levels.push_back(coarser(levels.back()));

    const qint64 total = qint64(levels.size());
    for (size_t l = levels.size() - 1; l-- > 0;) {
        prolong(levels[l + 1], &levels[l]);
        relax(&levels[l], l == 0 ? FineSweeps : CoarseSweeps);
        levels.pop_back();
        if (progress && !progress(total - qint64(l), total))
            return false;
    }

    const Level &result = levels.front();
    for (const quint32 i : missingPixels) {
        const int x = int(i % quint32(result.width));
        const int y = int(i / quint32(result.width));
        const float *p = result.rgb.data() + size_t(i) * 3;
        reinterpret_cast<QRgb *>(image->scanLine(y))[x] = qRgb(level8(p[0]), level8(p[1]), level8(p[2]));
    }
    return true;
}
