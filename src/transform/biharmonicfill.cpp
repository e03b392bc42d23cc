#include "transform/biharmonicfill.h"

#include "transform/bendingstencil.h"
#include "transform/filllevel.h"
#include "transform/sidebyside.h"
#include "transform/texturefill.h"
#include "transform/wavefill.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

// At most this many sweeps of relaxation at each level of the pyramid. The
// coarser levels bring the far parts of a wide hole close to their final
// values, so each level only has to settle what is within a few pixels; the
// finest level, where thin damage is solved outright, gets more.
const int CoarseSweeps = 60;
const int FineSweeps = 32;

// Sweeps of the photo's texture at each level, after the smooth surface
// has settled there (TextureFill).
const int TextureSweeps = 20;

// A level where most pixels are missing (scattered samples) starts close to
// its answer from the level above, and each sweep there costs a whole
// level: it gets this many times fewer sweeps, which changes its result by
// hundredths of a dB and its time by half.
const int SparseDivisor = 3;

// A sweep that moves no channel by more than this (on the 0-255 scale) ends
// a level's relaxation early: what is left would not change a rounded value.
const float Settled = 0.005f;

// Over-relaxation: each update moves past the Gauss-Seidel value by this
// factor, which settles the long, smooth modes of the bending equation in
// far fewer sweeps. Below 2, it converges.
const float Relaxation = 1.7f;

// The damage is gathered into patches of tiles this many pixels a side, and
// each patch is solved on its own with this many known pixels around it, so
// that the cost follows the damage and not the canvas. The bending equation
// reaches two pixels; the rest of the margin gives the coarser levels of the
// pyramid a ring of known pixels to start from.
const int TileSize = 32;
const int Margin = 32;

// A pixel farther than this from every known pixel (along rows, columns or
// diagonals) is deep in its hole: a level with such a pixel gets a coarser
// level above it. Holes no wider than about twice this settle by relaxation
// alone, from a first guess filled in from their rim.
const int Shallow = 2;

// Below this many missing pixels, solving patches on several threads costs
// more in starting them than it saves.
const qint64 MissingPerThread = 20000;

// Whether some missing pixel of the level has no known pixel within Shallow.
bool hasDeepHoles(const FillLevel &level)
{
    const auto deep = [&level](quint32 i) {
        const int x = int(i % quint32(level.width));
        const int y = int(i / quint32(level.width));
        for (int py = std::max(0, y - Shallow); py <= std::min(level.height - 1, y + Shallow); ++py) {
            for (int px = std::max(0, x - Shallow); px <= std::min(level.width - 1, x + Shallow); ++px) {
                if (!level.missing[size_t(py) * size_t(level.width) + size_t(px)])
                    return false;
            }
        }
        return true;
    };
    return std::any_of(level.inner.begin(), level.inner.end(), deep)
        || std::any_of(level.rim.begin(), level.rim.end(), deep);
}

// How many pixels of a width x height level above `fine` have a known pixel
// below them.
size_t knownByAny(const FillLevel &fine, int width, int height)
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
// meet), a pixel is known where any pixel below is, so that scattered
// samples are not lost on the way up.
FillLevel coarser(const FillLevel &fine)
{
    FillLevel level;
    level.width = (fine.width + 1) / 2;
    level.height = (fine.height + 1) / 2;
    const size_t count = size_t(level.width) * size_t(level.height);
    level.rgb.assign(count, FillColour{ 0, 0, 0, 0 });
    size_t knownByEvery = 0;
    for (const bool everyPixel : { true, false }) {
        if (!everyPixel && count > 4 && knownByEvery * 2 >= knownByAny(fine, level.width, level.height))
            break;
        level.missing.assign(count, 1);
        knownByEvery = 0;
        for (int y = 0; y < level.height; ++y) {
            for (int x = 0; x < level.width; ++x) {
                FillColour sum = { 0, 0, 0, 0 };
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
                        sum += fine.rgb[f];
                        ++known;
                    }
                }
                const size_t i = size_t(y) * size_t(level.width) + size_t(x);
                if (known > 0 && (!everyPixel || known == below)) {
                    level.missing[i] = 0;
                    level.rgb[i] = sum / float(known);
                    ++knownByEvery;
                }
            }
        }
    }
    level.listMissing();
    return level;
}

// Starts the missing pixels of a level from the level above, blended
// bilinearly between the centres of its pixels.
void prolong(const FillLevel &coarse, FillLevel *fine)
{
    const auto start = [&](quint32 i) {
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
        const auto at = [&](int px, int py) { return coarse.rgb[size_t(py) * size_t(coarse.width) + size_t(px)]; };
        const FillColour top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
        const FillColour bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
        fine->rgb[i] = top + (bottom - top) * fy;
    };
    std::for_each(fine->inner.begin(), fine->inner.end(), start);
    std::for_each(fine->rim.begin(), fine->rim.end(), start);
}

// Starts the missing pixels of the top level, which has no level above, from
// their rim inwards: each ring takes the mean of its neighbours that already
// have a value. The holes there are shallow, so relaxation then has little
// to carry.
void fillInward(FillLevel *level)
{
    std::vector<quint8> valued(level->missing.size());
    std::transform(level->missing.begin(), level->missing.end(), valued.begin(),
                   [](quint8 missing) { return quint8(!missing); });
    std::vector<quint32> pending = level->inner;
    pending.insert(pending.end(), level->rim.begin(), level->rim.end());
    std::vector<quint32> ring;
    std::vector<quint32> rest;
    while (!pending.empty()) {
        ring.clear();
        rest.clear();
        for (const quint32 i : pending) {
            const int x = int(i % quint32(level->width));
            const int y = int(i / quint32(level->width));
            FillColour sum = { 0, 0, 0, 0 };
            int count = 0;
            for (int py = std::max(0, y - 1); py <= std::min(level->height - 1, y + 1); ++py) {
                for (int px = std::max(0, x - 1); px <= std::min(level->width - 1, x + 1); ++px) {
                    const size_t n = size_t(py) * size_t(level->width) + size_t(px);
                    if (valued[n]) {
                        sum += level->rgb[n];
                        ++count;
                    }
                }
            }
            if (count > 0) {
                level->rgb[i] = sum / float(count);
                ring.push_back(i);
            } else {
                rest.push_back(i);
            }
        }
        if (ring.empty())
            return; // nothing known to start from
        for (const quint32 i : ring)
            valued[i] = 1;
        pending.swap(rest);
    }
}

FillColour magnitude(FillColour change)
{
    return change < 0.0f ? -change : change;
}

FillColour larger(FillColour a, FillColour b)
{
    return a > b ? a : b;
}

// Over-relaxed Gauss-Seidel sweeps over the missing pixels of a level, in
// row order: each moves towards the value that zeroes the bending equation
// at it, the others held where they are. Stops after `sweeps`, or sooner
// once a sweep moves nothing by more than Settled.
void relax(FillLevel *level, int sweeps)
{
    const int width = level->width;
    FillColour *rgb = level->rgb.data();
    const BendingStencil bending(width);

    // The rim's equations depend on where each pixel sits; they are worked
    // out once for all sweeps.
    std::vector<std::pair<quint32, BendingStencil::EdgeTaps>> rim;
    for (const quint32 i : level->rim) {
        BendingStencil::EdgeTaps equation = BendingStencil::at(int(i % quint32(width)), int(i / quint32(width)),
                                                               width, level->height);
        if (equation.centre > 0.0f)
            rim.emplace_back(i, std::move(equation));
    }

    const float innerStep = Relaxation / BendingStencil::Centre;
    for (int s = 0; s < sweeps; ++s) {
        FillColour moved = { 0, 0, 0, 0 };
        for (const quint32 i : level->inner) {
            // The value that zeroes the equation, less the current one,
            // times the centre's weight.
            const FillColour residual = -bending.around(rgb + i) - BendingStencil::Centre * rgb[i];
            const FillColour change = innerStep * residual;
            rgb[i] += change;
            moved = larger(moved, magnitude(change));
        }
        for (const auto &[i, equation] : rim) {
            const FillColour change = Relaxation * (-equation.around(rgb + i) / equation.centre - rgb[i]);
            rgb[i] += change;
            moved = larger(moved, magnitude(change));
        }
        if (std::max(std::max(moved[0], moved[1]), moved[2]) < Settled)
            return;
    }
}

int level8(float value)
{
    if (!(value > 0.0f)) // NaN as well
        return 0;
    return value >= 255.0f ? 255 : int(std::lround(value));
}

bool isMissing(QRgb damage)
{
    return qAlpha(damage) == 255;
}

// A patch of damage: tiles that touch along an edge or a corner, and the
// rectangle of pixels solved for them.
struct Patch
{
    int id = 0;
    QRect tiles;
    QRect pixels;
    qint64 missing = 0;
};

// Gathers the damaged tiles into patches. tileOf gets, per tile, the patch
// that owns it, or -1 where the tile has no damage.
std::vector<Patch> findPatches(const QImage &mask, std::vector<int> *tileOf, int columns, int rows)
{
    std::vector<qint64> missingInTile(size_t(columns) * size_t(rows), 0);
    const int width = mask.width();
    for (int y = 0; y < mask.height(); ++y) {
        const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        qint64 *row = missingInTile.data() + size_t(y / TileSize) * size_t(columns);
        for (int tile = 0; tile < columns; ++tile) {
            const int end = std::min(width, (tile + 1) * TileSize);
            int count = 0;
            for (int x = tile * TileSize; x < end; ++x)
                count += isMissing(damage[x]) ? 1 : 0;
            row[tile] += count;
        }
    }
    tileOf->assign(missingInTile.size(), -1);
    std::vector<Patch> patches;
    std::vector<int> stack;
    for (int start = 0; start < int(missingInTile.size()); ++start) {
        if (missingInTile[size_t(start)] == 0 || (*tileOf)[size_t(start)] >= 0)
            continue;
        Patch patch;
        patch.id = int(patches.size());
        patch.tiles = QRect(start % columns, start / columns, 1, 1);
        (*tileOf)[size_t(start)] = patch.id;
        stack.assign(1, start);
        while (!stack.empty()) {
            const int tile = stack.back();
            stack.pop_back();
            const int tx = tile % columns;
            const int ty = tile / columns;
            patch.tiles |= QRect(tx, ty, 1, 1);
            patch.missing += missingInTile[size_t(tile)];
            for (int ny = std::max(0, ty - 1); ny <= std::min(rows - 1, ty + 1); ++ny) {
                for (int nx = std::max(0, tx - 1); nx <= std::min(columns - 1, tx + 1); ++nx) {
                    const int n = ny * columns + nx;
                    if (missingInTile[size_t(n)] > 0 && (*tileOf)[size_t(n)] < 0) {
                        (*tileOf)[size_t(n)] = patch.id;
                        stack.push_back(n);
                    }
                }
            }
        }
        const QRect area(patch.tiles.x() * TileSize, patch.tiles.y() * TileSize,
                         patch.tiles.width() * TileSize, patch.tiles.height() * TileSize);
        patch.pixels = area.adjusted(-Margin, -Margin, Margin, Margin) & mask.rect();
        patches.push_back(patch);
    }
    return patches;
}

// Solves one patch on its own pyramid and writes its missing pixels into
// *image. Returns false when progress asks to stop.
bool fillPatch(QImage *image, const QImage &mask, const Patch &patch, const std::vector<int> &tileOf,
               int columns, BiharmonicFill::Texture texture,
               const std::function<bool(int levelsDone, int levels)> &progress)
{
    const QRect area = patch.pixels;
    std::vector<FillLevel> levels(1);
    FillLevel &base = levels.front();
    base.width = area.width();
    base.height = area.height();
    const size_t count = size_t(base.width) * size_t(base.height);
    base.rgb.resize(count);
    base.missing.assign(count, 0);
    for (int y = 0; y < base.height; ++y) {
        const QRgb *source = reinterpret_cast<const QRgb *>(image->constScanLine(area.y() + y)) + area.x();
        const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(area.y() + y)) + area.x();
        for (int x = 0; x < base.width; ++x) {
            const size_t i = size_t(y) * size_t(base.width) + size_t(x);
            if (isMissing(damage[x])) {
                base.missing[i] = 1;
                base.rgb[i] = FillColour{ 0, 0, 0, 0 };
            } else {
                base.rgb[i] = FillColour{ float(qRed(source[x])), float(qGreen(source[x])), float(qBlue(source[x])), 0 };
            }
        }
    }
    base.listMissing();

    // Up the pyramid while some hole is too deep to settle by relaxation.
    while (hasDeepHoles(levels.back()) && levels.back().width * levels.back().height > 1)
        levels.push_back(coarser(levels.back()));

    const int total = int(levels.size());
    fillInward(&levels.back());
    for (int l = total - 1; l >= 0; --l) {
        if (l + 1 < int(levels.size())) {
            prolong(levels[size_t(l) + 1], &levels[size_t(l)]);
            levels.pop_back();
        }
        FillLevel &level = levels[size_t(l)];
        const bool sparse = level.missingCount() * 2 > size_t(level.width) * size_t(level.height);
        relax(&level, (l == 0 ? FineSweeps : CoarseSweeps) / (sparse ? SparseDivisor : 1));
        // Scattered samples leave no texture to learn around them.
        if (texture == BiharmonicFill::Texture::Follow && !sparse)
            TextureFill::relax(&level, TextureSweeps);
        if (progress && !progress(total - l, total))
            return false;
    }

    const FillLevel &result = levels.front();
    const auto write = [&](quint32 i) {
        const int x = int(i % quint32(result.width)) + area.x();
        const int y = int(i / quint32(result.width)) + area.y();
        // Damage of another patch inside this rectangle is that patch's.
        if (tileOf[size_t(y / TileSize) * size_t(columns) + size_t(x / TileSize)] != patch.id)
            return;
        const FillColour p = result.rgb[i];
        reinterpret_cast<QRgb *>(image->scanLine(y))[x] = qRgb(level8(p[0]), level8(p[1]), level8(p[2]));
    };
    std::for_each(result.inner.begin(), result.inner.end(), write);
    std::for_each(result.rim.begin(), result.rim.end(), write);
    return true;
}

} // namespace

bool BiharmonicFill::fill(QImage *image, const QImage &mask,
                          const std::function<bool(qint64 done, qint64 total)> &progress, Texture texture)
{
    if (!image || image->isNull() || image->format() != QImage::Format_ARGB32
        || mask.format() != QImage::Format_ARGB32 || mask.size() != image->size())
        return false;

    const int columns = (image->width() + TileSize - 1) / TileSize;
    const int rows = (image->height() + TileSize - 1) / TileSize;
    std::vector<int> tileOf;
    const std::vector<Patch> patches = findPatches(mask, &tileOf, columns, rows);
    qint64 total = 0;
    for (const Patch &patch : patches)
        total += patch.missing;
    if (total == 0)
        return true;
    if (total == qint64(image->width()) * qint64(image->height()))
        return false;
    // Following the texture ends with the waves' blend (WaveFill), which
    // takes about as long again: the patches report the first half.
    const bool waves = texture == Texture::Follow;
    const qint64 reported = waves ? 2 * total : total;

    // Patches share no missing pixel and read only known ones, so they are
    // solved side by side, the largest first, each with the same bits it
    // would have alone. Only the calling thread reports progress.
    std::vector<size_t> order(patches.size());
    for (size_t p = 0; p < order.size(); ++p)
        order[p] = p;
    std::stable_sort(order.begin(), order.end(),
                     [&patches](size_t a, size_t b) { return patches[a].missing > patches[b].missing; });
    image->bits(); // detached once, before the threads write into it
    std::atomic<size_t> next{ 0 };
    std::atomic<qint64> done{ 0 };
    std::atomic<bool> stopped{ false };
    std::atomic<bool> outOfMemory{ false };
    const auto work = [&](bool reports) {
        try {
            for (size_t p = next++; p < order.size() && !stopped; p = next++) {
                const Patch &patch = patches[order[p]];
                const qint64 before = done;
                std::function<bool(int, int)> report;
                if (progress && reports) {
                    report = [&](int levelsDone, int levels) {
                        return !stopped && progress(before + patch.missing * levelsDone / levels, reported);
                    };
                } else {
                    report = [&](int, int) { return !stopped.load(); };
                }
                if (!fillPatch(image, mask, patch, tileOf, columns, texture, report))
                    stopped = true;
                done += patch.missing;
            }
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
            stopped = true;
        }
    };
    SideBySide::run(total >= MissingPerThread ? patches.size() : 1, work);
    if (outOfMemory)
        throw std::bad_alloc();
    if (stopped)
        return false;
    if (!waves)
        return true;
    return WaveFill::blend(image, mask, [&](qint64 blocks, qint64 allBlocks) {
        return !progress || progress(total + total * blocks / allBlocks, reported);
    });
}
