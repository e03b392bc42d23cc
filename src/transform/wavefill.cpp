#include "transform/wavefill.h"

#include "transform/sidebyside.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Blocks of this many pixels a side are modelled one at a time, each from
// the known pixels of a window of Size pixels around it; the waves are
// those of a discrete Fourier transform of the window's size. A window of
// 64 holds a few periods of most textures and enough known pixels around a
// blotch of 25; one of 32 left the model guessing there (-4 dB on a
// blotched photo). Blocks of 32 in the same window are modelled four times
// faster and lose 2.8 dB: a few waves describe a small block well and a
// large one poorly.
const int Block = 16;
const int Size = 64;
// Thin damage is modelled from a window of ThinSize, which costs 0.6 of
// the wide one's: blocks whose every missing pixel has a known pixel
// within ThinReach along its row or its column (lines, scratches and
// scanlines up to 4 pixels wide). On photos it gave the same PSNR on grids
// and scratches, 0.06 dB less on scanlines 3 rows high; reaching 3 lost
// 0.06 dB on scratches as well, and a window of 32 up to 0.5 dB.
const int ThinSize = 48;
const int ThinReach = 2;
// The largest transform; sizes are a power of two, or three times one.
const int MostSize = 64;

// Waves picked per block, at most. More keep paying, by less each time: on
// photos 100 waves gave 31.40 dB, 200 gave 31.56 and 400 gave 31.64.
const int Waves = 400;
// Picking stops once the strongest wave left is fainter than this (on the
// 0-255 scale): it would not change a rounded value. Flat sky and shadow
// stop after a few waves; the same PSNR, in three quarters of the time.
const float Faintest = 0.1f;
// A known pixel's weight falls off by this factor for each pixel of
// distance from the window's centre.
const float Decay = 0.8f;
// Only this share of a picked wave's best amplitude is taken at each pick:
// the waves are not orthogonal under the weights, and a full step would
// over-fit the first ones picked.
const float Damping = 0.5f;
// How far the texture's brightness moves towards the model's.
const float Share = 0.5f;

// A window with fewer known pixels than half is either a wide hole, whose
// middle the texture repair carries better than waves fitted to its rim,
// or scattered samples. Their known pixels tell them apart: a hole's rim is
// solid, so most known pixels there have a known neighbour; of samples kept
// at random, as many as are kept (a few in a hundred), and fewer than one
// in SamplesPairedAtMost: the slivers between blotches that overlap have
// more, up to half. A few stray known pixels in the middle of a hole
// are not samples either: fewer than one in SamplesRarest, they tell no
// more than a plane, and one fitted to three or four of them and carried
// across the window missed by up to 160 levels. Holes are left to the
// texture repair.
//
// Samples carry far less than a solid rim, and the model is fitted to them
// more gently: fewer waves (one for every few known pixels), each taken
// with less of its amplitude, from known pixels that weigh in from
// further away. Samples d pixels apart tell nothing of waves shorter than
// about d: a model free to pick them laid a fine hatching over the repair,
// different in each block, so the waves are picked among those at most
// SampleBand times as many per window as the samples along a side. So
// limited, the model earns a larger share than in damage. Tuned on photos
// with 1, 2 and 5 % of the pixels kept: the smoothest surface is 0.1 to
// 0.3 dB above linear interpolation between the samples, the surface with
// the waves 0.6 to 1.0.
const int SamplesPairedAtMost = 4;
const int SamplesRarest = 200;
const int SampleKnownPerWave = 3;
const float SampleDecay = 0.9f;
const float SampleDamping = 0.15f;
const float SampleBand = 1.0f;
const float SampleShare = 0.6f;

// Below this many blocks, a second thread costs more to start than it saves.
const int BlocksPerThread = 64;

// The search and the update of the spectrum are most of the time; on a
// processor with AVX2 they run on vectors twice as wide. Products and sums
// are the same, one by one, so the bits are too.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define WAVE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef WAVE_VECTOR_CLONES
#define WAVE_VECTOR_CLONES
#endif

float brightness(QRgb p)
{
    return 0.299f * float(qRed(p)) + 0.587f * float(qGreen(p)) + 0.114f * float(qBlue(p));
}

// A step of the transforms on `Columns` values side by side (0 when the
// count is known only when run), in arrays that do not overlap.
template <int Columns>
inline void butterfly(float *__restrict ar, float *__restrict am, float *__restrict br, float *__restrict bm,
                      float wr, float wi, int columns)
{
    const int count = Columns > 0 ? Columns : columns;
    for (int c = 0; c < count; ++c) {
        const float vr = br[c] * wr - bm[c] * wi;
        const float vi = br[c] * wi + bm[c] * wr;
        br[c] = ar[c] - vr;
        bm[c] = am[c] - vi;
        ar[c] += vr;
        am[c] += vi;
    }
}

template <int Columns>
inline void addTurned(float *__restrict outRe, float *__restrict outIm, const float *__restrict vr,
                      const float *__restrict vi, float wr, float wi, int columns)
{
    const int count = Columns > 0 ? Columns : columns;
    for (int c = 0; c < count; ++c) {
        outRe[c] += vr[c] * wr - vi[c] * wi;
        outIm[c] += vr[c] * wi + vi[c] * wr;
    }
}

// A complex Fourier transform of `size` points (a power of two, or three
// times one), in place. `sign` -1 is the forward transform, +1 the inverse
// (not scaled).
class Fourier
{
public:
    explicit Fourier(int points)
        : size(points)
        , thirds(points % 3 == 0 ? 3 : 1)
    {
        const int length = size / thirds;
        for (int i = 0, j = 0; i < length; ++i) {
            reversed[size_t(i)] = j;
            int bit = length >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
        }
        for (int k = 0; k < size; ++k) {
            const double angle = 2.0 * M_PI * k / size;
            cosine[size_t(k)] = float(std::cos(angle));
            sine[size_t(k)] = float(std::sin(angle));
        }
    }

    // One sequence, its points `stride` apart.
    void transform(float *re, float *im, int stride, int sign) const
    {
        float r[MostSize];
        float m[MostSize];
        float scratchRe[MostSize];
        float scratchIm[MostSize];
        for (int i = 0; i < size; ++i) {
            r[i] = re[i * stride];
            m[i] = im[i * stride];
        }
        sequences<1>(r, m, 1, 1, sign, scratchRe, scratchIm);
        for (int i = 0; i < size; ++i) {
            re[i * stride] = r[i];
            im[i * stride] = m[i];
        }
    }

    // The columns of a size x size array at once, each step on whole
    // rows, which the compiler takes a vector at a time; each column gets
    // the same sums as from transform() alone. Only the columns within
    // `reach` of column 0 (wrapping round) are transformed, the others
    // left as they are: a spectrum within a band around its origin needs
    // no others, and a column of zeros stays zeros. Works in `scratch`,
    // two arrays of size x size.
    void transformColumns(float *re, float *im, int sign, float *scratchRe, float *scratchIm,
                          int reach = MostSize) const
    {
        if (2 * reach + 1 >= size) {
            sequences<0>(re, im, size, size, sign, scratchRe, scratchIm);
            return;
        }
        sequences<0>(re, im, reach + 1, size, sign, scratchRe, scratchIm);
        sequences<0>(re + size - reach, im + size - reach, reach, size, sign, scratchRe, scratchIm);
    }

    // Rows, then columns, of a size x size array: the rows as the columns
    // of its transpose; the columns only within reach, as above.
    void transform2d(float *re, float *im, int sign, float *scratchRe, float *scratchIm, int reach = MostSize) const
    {
        transpose(re);
        transpose(im);
        transformColumns(re, im, sign, scratchRe, scratchIm);
        transpose(re);
        transpose(im);
        transformColumns(re, im, sign, scratchRe, scratchIm, reach);
    }

private:
    void transpose(float *a) const
    {
        for (int j = 0; j < size; ++j) {
            for (int i = j + 1; i < size; ++i)
                std::swap(a[j * size + i], a[i * size + j]);
        }
    }

    // `columns` sequences side by side (Columns, or any when 0), point i
    // of each in row i, rows `stride` apart: the transforms of every third
    // point (from the first, second and third) into the scratch rows (as
    // far apart) in bit-reversed order, each by radix-2 steps; then each
    // output sums the three, turned.
    template <int Columns>
    void sequences(float *re, float *im, int columns, int stride, int sign, float *scratchRe,
                   float *scratchIm) const
    {
        const size_t row = sizeof(float) * size_t(columns);
        const int length = size / thirds;
        for (int third = 0; third < thirds; ++third) {
            float *r = scratchRe + third * length * stride;
            float *m = scratchIm + third * length * stride;
            for (int i = 0; i < length; ++i) {
                std::memcpy(r + reversed[size_t(i)] * stride, re + (thirds * i + third) * stride, row);
                std::memcpy(m + reversed[size_t(i)] * stride, im + (thirds * i + third) * stride, row);
            }
            for (int points = 2; points <= length; points <<= 1) {
                const int half = points / 2;
                const int step = size / points;
                for (int start = 0; start < length; start += points) {
                    for (int j = 0; j < half; ++j) {
                        const float wr = cosine[size_t(j * step)];
                        const float wi = float(sign) * sine[size_t(j * step)];
                        float *ar = r + (start + j) * stride;
                        float *am = m + (start + j) * stride;
                        butterfly<Columns>(ar, am, ar + half * stride, am + half * stride, wr, wi, columns);
                    }
                }
            }
        }
        if (thirds == 1) {
            for (int k = 0; k < size; ++k) {
                std::memcpy(re + k * stride, scratchRe + k * stride, row);
                std::memcpy(im + k * stride, scratchIm + k * stride, row);
            }
            return;
        }
        for (int k = 0; k < size; ++k) {
            const int i = k % length;
            float *outRe = re + k * stride;
            float *outIm = im + k * stride;
            std::memcpy(outRe, scratchRe + i * stride, row);
            std::memcpy(outIm, scratchIm + i * stride, row);
            for (int third = 1; third < 3; ++third) {
                const int turn = (k * third) % size;
                const float wr = cosine[size_t(turn)];
                const float wi = float(sign) * sine[size_t(turn)];
                addTurned<Columns>(outRe, outIm, scratchRe + (third * length + i) * stride,
                                   scratchIm + (third * length + i) * stride, wr, wi, columns);
            }
        }
    }

    int size;
    int thirds;
    std::array<int, MostSize> reversed{};
    std::array<float, MostSize> cosine{};
    std::array<float, MostSize> sine{};
};

// One size of window around a block, `border` pixels on each side, and
// the transform that holds it; each window pixel's weight when it is
// known, around damage and among samples.
struct Frame
{
    int size;
    int border;
    // The spectrum of a real window is symmetric: a wave and its mirror are
    // picked together, so only the columns 0 to size / 2 - 1 are searched.
    // Column size / 2, waves two pixels long along a row, was not worth
    // its vector: without it photos came back with the same PSNR, their
    // waves a tenth faster.
    int halfColumns;
    // Rows of the spectrum are updated this wide, a whole number of
    // vectors; the columns past halfColumns are never searched.
    int updateColumns;
    Fourier fourier;
    std::vector<float> decay;
    std::vector<float> sampleDecay;

    explicit Frame(int side)
        : size(side)
        , border((side - Block) / 2)
        , halfColumns(side / 2)
        , updateColumns((halfColumns + 7) / 8 * 8)
        , fourier(side)
        , decay(size_t(side * side))
        , sampleDecay(size_t(side * side))
    {
        const float centre = float(size - 1) / 2.0f;
        for (int j = 0; j < size; ++j) {
            for (int i = 0; i < size; ++i) {
                const float distance = std::hypot(float(i) - centre, float(j) - centre);
                decay[size_t(j * size + i)] = std::pow(Decay, distance);
                sampleDecay[size_t(j * size + i)] = std::pow(SampleDecay, distance);
            }
        }
    }
};

// What the blocks share: the frames.
struct Tables
{
    Frame wide{ Size };
    Frame thin{ ThinSize };
};

// How one block's model is fitted and blended.
struct Fit
{
    const Frame *frame = nullptr;
    int waves = 0;
    float damping = 0;
    float share = 0;
    // The waves picked lie within this many steps of the spectrum's
    // origin; the transform's size for any.
    float band = float(MostSize);
    // Scattered samples, whose models overlap (Overlap).
    bool samples = false;

    bool limited() const { return band < float(frame->size / 2); }
    // Each window pixel's weight when it is known.
    const std::vector<float> &decay() const { return samples ? frame->sampleDecay : frame->decay; }
};

// What one thread works in: the spectra of one block.
struct Workspace
{
    // The weighted residual's spectrum, then the model's coefficients.
    // Each size x size, rows size apart.
    std::vector<float> re = std::vector<float>(MostSize * MostSize);
    std::vector<float> im = std::vector<float>(MostSize * MostSize);
    std::vector<float> modelRe = std::vector<float>(MostSize * MostSize);
    std::vector<float> modelIm = std::vector<float>(MostSize * MostSize);
    // The weights' spectrum, each row repeated twice over so that a shift
    // by any wave reads whole rows without wrapping: size x 2 size.
    std::vector<float> weightRe = std::vector<float>(2 * MostSize * MostSize);
    std::vector<float> weightIm = std::vector<float>(2 * MostSize * MostSize);
    // What the transforms work in.
    std::vector<float> scratchRe = std::vector<float>(MostSize * MostSize);
    std::vector<float> scratchIm = std::vector<float>(MostSize * MostSize);
    // The known pixels of the window modelled, (j << 16) + i.
    std::vector<int> known;
    // Among samples, how many columns of each row of the spectrum lie
    // within the band: those searched.
    std::array<int, MostSize> bandColumns{};
    // The plane a + b i + c j under the waves, at window pixel (i, j).
    float plane[3] = { 0, 0, 0 };
    Fit fit;
    // Where the window of the block modelled starts in the image.
    int ox = 0;
    int oy = 0;

    Workspace() { known.reserve(MostSize * MostSize); }

    float planeAt(int i, int j) const { return plane[0] + plane[1] * float(i) + plane[2] * float(j); }
};

// The plane that fits the weighted values of the window best (least
// squares), into *plane; the weighted mean where the known pixels do not
// decide a slope (all on one line).
void fitPlane(const double moments[3][4], float plane[3])
{
    double a[3][4];
    std::copy(&moments[0][0], &moments[0][0] + 12, &a[0][0]);
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r) {
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        }
        if (!(std::abs(a[pivot][c]) > 1e-9 * moments[0][0])) {
            plane[0] = float(moments[0][3] / moments[0][0]);
            plane[1] = plane[2] = 0;
            return;
        }
        std::swap(a[c], a[pivot]);
        for (int r = c + 1; r < 3; ++r) {
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 4; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    double x[3];
    for (int r = 2; r >= 0; --r) {
        double v = a[r][3];
        for (int k = r + 1; k < 3; ++k)
            v -= a[r][k] * x[k];
        x[r] = v / a[r][r];
    }
    for (int k = 0; k < 3; ++k)
        plane[k] = float(x[k]);
}

// Whether every missing pixel of the block at (bx, by) has a known pixel
// within ThinReach along its row or its column.
bool thinDamage(const QImage &mask, int bx, int by)
{
    const auto known = [&mask](int x, int y) {
        return x >= 0 && y >= 0 && x < mask.width() && y < mask.height()
            && qAlpha(reinterpret_cast<const QRgb *>(mask.constScanLine(y))[x]) != 255;
    };
    const int y1 = std::min(mask.height(), (by + 1) * Block);
    const int x1 = std::min(mask.width(), (bx + 1) * Block);
    for (int y = by * Block; y < y1; ++y) {
        for (int x = bx * Block; x < x1; ++x) {
            if (known(x, y))
                continue;
            bool near = false;
            for (int d = 1; d <= ThinReach && !near; ++d)
                near = known(x - d, y) || known(x + d, y) || known(x, y - d) || known(x, y + d);
            if (!near)
                return false;
        }
    }
    return true;
}

// How the block at (bx, by) is modelled: as damage in a photo (thin or
// not), as scattered samples, or (no waves) not at all.
Fit chooseFit(const QImage &mask, int bx, int by, const Tables &tables)
{
    const Frame &wide = tables.wide;
    const int ox = bx * Block - wide.border;
    const int oy = by * Block - wide.border;
    int inside = 0;
    int known = 0;
    int paired = 0; // known pixels whose left-hand neighbour is known too
    for (int j = 0; j < wide.size; ++j) {
        const int y = oy + j;
        if (y < 0 || y >= mask.height())
            continue;
        const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        const int i0 = std::max(0, -ox);
        const int i1 = std::min(wide.size, mask.width() - ox);
        inside += i1 - i0;
        bool previous = false;
        for (int i = i0; i < i1; ++i) {
            const bool isKnown = qAlpha(damage[ox + i]) != 255;
            known += isKnown ? 1 : 0;
            paired += previous && isKnown ? 1 : 0;
            previous = isKnown;
        }
    }
    Fit fit;
    if (known * 2 >= inside) {
        const Frame &frame = thinDamage(mask, bx, by) ? tables.thin : wide;
        fit = { &frame, Waves, Damping, Share };
    } else if (paired * SamplesPairedAtMost < known && known * SamplesRarest >= inside) {
        // known / inside of the window's size x size are known, about
        // size sqrt(known / inside) along a side
        fit = { &wide, std::min(Waves, known / SampleKnownPerWave), SampleDamping, SampleShare,
                SampleBand * float(wide.size) * std::sqrt(float(known) / float(inside)), true };
    }
    return fit;
}

// Where the known pixels of each row of an image are: among samples a
// window then visits its few dozen known pixels, not all of its own, whose
// visit took about a quarter of the waves' time there.
struct KnownColumns
{
    std::vector<int> rowStart; // into x, and one past the last row
    std::vector<int> x;        // each row's in order

    explicit KnownColumns(const QImage &mask)
    {
        rowStart.reserve(size_t(mask.height()) + 1);
        for (int y = 0; y < mask.height(); ++y) {
            rowStart.push_back(int(x.size()));
            const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
            for (int i = 0, width = mask.width(); i < width; ++i) {
                if (qAlpha(damage[i]) != 255)
                    x.push_back(i);
            }
        }
        rowStart.push_back(int(x.size()));
    }
};

// Fills w's spectra for the block whose window starts at (ox, oy): the
// weights' (repeated) and the weighted brightness's less its plane, which
// the waves then need not describe: a ramp, periodic in no window, would
// take many of them and still come back rippled. The known pixels are
// found in the mask, or in `columns` where given. Returns the sum of the
// weights, or 0 when no known pixel weighs anything.
float transformWindow(const QImage &image, const QImage &mask, const KnownColumns *columns, int ox, int oy,
                      Workspace *w)
{
    const std::vector<float> &decay = w->fit.decay();
    const int size = w->fit.frame->size;
    // Both are real: one complex transform of weight + i weight * brightness
    // carries the two, and the spectrum's symmetry parts them.
    float *zr = w->modelRe.data();
    float *zi = w->modelIm.data();
    std::fill(zr, zr + size * size, 0.0f);
    std::fill(zi, zi + size * size, 0.0f);
    float total = 0;
    // The normal equations of the plane, summed in locals: summed in the
    // array itself, each pixel waited on the sums stored for the last, a
    // seventh of the whole repair's time.
    double m00 = 0, m01 = 0, m02 = 0, m03 = 0, m11 = 0, m12 = 0, m13 = 0, m22 = 0, m23 = 0;
    w->known.clear();
    const auto add = [&](int i, int j, QRgb pixel) {
        const float weight = decay[size_t(j * size + i)];
        const float value = brightness(pixel);
        zr[j * size + i] = weight;
        zi[j * size + i] = value;
        total += weight;
        const double wi = double(weight) * double(i);
        const double wj = double(weight) * double(j);
        m00 += double(weight);
        m01 += wi;
        m02 += wj;
        m03 += double(weight) * double(value);
        m11 += wi * double(i);
        m12 += wi * double(j);
        m13 += wi * double(value);
        m22 += wj * double(j);
        m23 += wj * double(value);
        w->known.push_back((j << 16) + i);
    };
    for (int j = 0; j < size; ++j) {
        const int y = oy + j;
        if (y < 0 || y >= image.height())
            continue;
        const QRgb *source = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const int i0 = std::max(0, -ox);
        const int i1 = std::min(size, image.width() - ox);
        if (columns) {
            const int *first = columns->x.data() + columns->rowStart[size_t(y)];
            const int *last = columns->x.data() + columns->rowStart[size_t(y) + 1];
            for (const int *x = std::lower_bound(first, last, ox + i0); x != last && *x < ox + i1; ++x)
                add(*x - ox, j, source[*x]);
        } else {
            const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
            for (int i = i0; i < i1; ++i) {
                if (qAlpha(damage[ox + i]) != 255)
                    add(i, j, source[ox + i]);
            }
        }
    }
    if (!(total > 0))
        return 0;
    const double moments[3][4] = { { m00, m01, m02, m03 }, { m01, m11, m12, m13 }, { m02, m12, m22, m23 } };
    fitPlane(moments, w->plane);
    for (const int at : w->known) {
        const int i = at & 0xffff;
        const int j = at >> 16;
        zi[j * size + i] = zr[j * size + i] * (zi[j * size + i] - w->planeAt(i, j));
    }
    // Among samples only the waves within the band are searched, and the
    // update shifts the weights' spectrum by no more than the band: only
    // the weights within twice the band of the origin are read, and the
    // residual's within it. The rest is neither transformed nor parted.
    const int reach = w->fit.limited() ? std::min(size / 2, 2 * int(w->fit.band)) : size / 2;
    w->fit.frame->fourier.transform2d(zr, zi, -1, w->scratchRe.data(), w->scratchIm.data(), reach);
    for (int v = 0; v < size; ++v) {
        if (std::min(v, size - v) > reach)
            continue;
        const int mirrorRow = v == 0 ? 0 : size - v;
        for (int u = 0; u < size; ++u) {
            if (u == reach + 1)
                u = std::max(u, size - reach);
            const int k = v * size + u;
            const int mirror = mirrorRow * size + (u == 0 ? 0 : size - u);
            // weights: (Z(k) + conj Z(-k)) / 2; brightness: (Z(k) - conj Z(-k)) / 2i
            const float weightRe = 0.5f * (zr[k] + zr[mirror]);
            const float weightIm = 0.5f * (zi[k] - zi[mirror]);
            w->re[size_t(k)] = 0.5f * (zi[k] + zi[mirror]);
            w->im[size_t(k)] = -0.5f * (zr[k] - zr[mirror]);
            for (int b = u; b < 2 * size; b += size) {
                w->weightRe[size_t(v * 2 * size + b)] = weightRe;
                w->weightIm[size_t(v * 2 * size + b)] = weightIm;
            }
        }
    }
    return total;
}

// The wave in the searched half of the spectrum with the most power, the
// first in row order among equals.
template <int Columns>
inline int strongestOf(const float *__restrict re, const float *__restrict im, int size)
{
    int best = 0;
    qint32 bestBits = -1;
    for (int v = 0; v < size; ++v) {
        // Powers are never negative, and such floats order as their bits
        // do as integers: a maximum the compiler can take vector-wide.
        qint32 bits[Columns];
        qint32 rowMax = -1;
        for (int u = 0; u < Columns; ++u) {
            const float power = re[v * size + u] * re[v * size + u] + im[v * size + u] * im[v * size + u];
            std::memcpy(&bits[u], &power, sizeof power);
            rowMax = std::max(rowMax, bits[u]);
        }
        if (rowMax > bestBits) {
            bestBits = rowMax;
            best = v * size + int(std::find(bits, bits + Columns, rowMax) - bits);
        }
    }
    return best;
}

WAVE_VECTOR_CLONES int strongest(const float *re, const float *im, const Frame &frame)
{
    return frame.halfColumns == ThinSize / 2 ? strongestOf<ThinSize / 2>(re, im, frame.size)
                                             : strongestOf<Size / 2>(re, im, frame.size);
}

// The same within the band around the spectrum's origin, bandColumns[v]
// of the columns of row v (none on the rows beyond it): a few rows and
// columns, not worth vectors.
int strongestWithin(const float *re, const float *im, int size, const int *bandColumns)
{
    int best = 0;
    float bestPower = -1;
    for (int v = 0; v < size; ++v) {
        for (int u = 0; u < bandColumns[v]; ++u) {
            const float power = re[v * size + u] * re[v * size + u] + im[v * size + u] * im[v * size + u];
            if (power > bestPower) {
                bestPower = power;
                best = v * size + u;
            }
        }
    }
    return best;
}

// Takes the picked wave k = (ku, kv) of amplitude c = (cr, ci), and its
// mirror, out of the residual's spectrum: c W(l - k) + conj(c) W(l + k),
// where W is the weights' spectrum, its rows repeated twice over. Only the
// rows and columns within reach of the origin are updated: those that are
// searched. Rows as wide as a frame's are updated by a loop of that many
// columns, on pointers the compiler is told do not overlap: it then needs
// no check for overlap or a remainder in every row, which took a quarter
// of the time.
template <int Columns>
inline void subtractRows(float *__restrict re, float *__restrict im, const float *__restrict weightRe,
                         const float *__restrict weightIm, int size, int ku, int kv, float cr, float ci, int reach,
                         int columns)
{
    const int count = Columns > 0 ? Columns : columns;
    for (int v = 0; v < size; ++v) {
        if (std::min(v, size - v) > reach)
            continue;
        const int minusRow = v < kv ? v - kv + size : v - kv;
        const int plusRow = v + kv < size ? v + kv : v + kv - size;
        const float *__restrict minusRe = weightRe + minusRow * 2 * size + size - ku;
        const float *__restrict minusIm = weightIm + minusRow * 2 * size + size - ku;
        const float *__restrict plusRe = weightRe + plusRow * 2 * size + ku;
        const float *__restrict plusIm = weightIm + plusRow * 2 * size + ku;
        float *__restrict rowRe = re + v * size;
        float *__restrict rowIm = im + v * size;
        for (int u = 0; u < count; ++u) {
            rowRe[u] -= cr * (minusRe[u] + plusRe[u]) - ci * (minusIm[u] - plusIm[u]);
            rowIm[u] -= cr * (minusIm[u] + plusIm[u]) + ci * (minusRe[u] - plusRe[u]);
        }
    }
}

WAVE_VECTOR_CLONES void subtractWave(float *re, float *im, const float *weightRe, const float *weightIm,
                                     const Frame &frame, int ku, int kv, float cr, float ci, int reach)
{
    const int columns = std::min(frame.updateColumns, reach + 1);
    static_assert((ThinSize / 2 + 7) / 8 * 8 == 24 && (Size / 2 + 7) / 8 * 8 == 32, "the frames' rows");
    if (columns == 24)
        subtractRows<24>(re, im, weightRe, weightIm, frame.size, ku, kv, cr, ci, reach, columns);
    else if (columns == 32)
        subtractRows<32>(re, im, weightRe, weightIm, frame.size, ku, kv, cr, ci, reach, columns);
    else
        subtractRows<0>(re, im, weightRe, weightIm, frame.size, ku, kv, cr, ci, reach, columns);
}

// Among samples the blocks' models overlap by half a block on each side
// and fade into each other, weighted by this (sin^2, which sums to one over
// two blocks a block apart): with no known pixel between the samples to
// pin a model down, each block's own model left its edges as faint steps
// across the whole photo.
struct Overlap
{
    static const int Margin = Block / 2;
    static const int Span = Block + 2 * Margin;
    std::array<float, Span> weight{};
    // The models' sum at each pixel of the image, and their weights' sum.
    std::vector<float> sum;
    std::vector<float> weights;

    Overlap()
    {
        for (int t = 0; t < Span; ++t) {
            const double s = std::sin(M_PI * (t + 0.5) / Span);
            weight[size_t(t)] = float(s * s);
        }
    }
};

// Models the block at (bx, by) as fit says from the window around it
// (its known pixels found as transformWindow() says): afterwards the
// columns of w's model hold the waves, transformed back along them only,
// and the rows the caller needs are transformed by it. Returns false when
// the block is not to be modelled.
bool modelBlock(const QImage &image, const QImage &mask, const KnownColumns *columns, int bx, int by,
                const Fit &fit, Workspace *w)
{
    if (fit.waves == 0)
        return false;
    w->fit = fit;
    const Frame &frame = *fit.frame;
    const int size = frame.size;
    w->ox = bx * Block - frame.border;
    w->oy = by * Block - frame.border;
    const float energy = transformWindow(image, mask, columns, w->ox, w->oy, w);
    if (!(energy > 0))
        return false;

    // How far from the origin the waves are picked, rows and columns.
    const int reach = fit.limited() ? int(fit.band) : size;
    if (fit.limited()) {
        const float band = fit.band;
        for (int v = 0; v < size; ++v) {
            const int fv = std::min(v, size - v);
            int u = 0;
            while (fv <= reach && u < frame.halfColumns && float(fv * fv + u * u) <= band * band)
                ++u;
            w->bandColumns[size_t(v)] = u;
        }
    }
    float *re = w->re.data();
    float *im = w->im.data();
    float *modelRe = w->modelRe.data();
    float *modelIm = w->modelIm.data();
    std::fill(modelRe, modelRe + size * size, 0.0f);
    std::fill(modelIm, modelIm + size * size, 0.0f);
    for (int pick = 0; pick < w->fit.waves; ++pick) {
        // The picked wave k, its mirror -k, and its amplitude c; the model
        // gains c at k and conj(c) at -k, and the residual's spectrum loses
        // c W(l - k) + conj(c) W(l + k). A wave that is its own mirror
        // gains the real c, taken as half at each.
        const int best = fit.limited() ? strongestWithin(re, im, size, w->bandColumns.data()) : strongest(re, im, frame);
        if (re[best] * re[best] + im[best] * im[best] < Faintest * Faintest * energy * energy)
            break;
        const int ku = best % size;
        const int kv = best / size;
        const int mirror = ((size - kv) % size) * size + (size - ku) % size;
        float cr = w->fit.damping * re[best] / energy;
        float ci = w->fit.damping * im[best] / energy;
        if (mirror == best) {
            cr *= 0.5f;
            ci = 0.0f;
        }
        modelRe[size_t(best)] += cr;
        modelIm[size_t(best)] += ci;
        modelRe[size_t(mirror)] += cr;
        modelIm[size_t(mirror)] -= ci;
        subtractWave(re, im, w->weightRe.data(), w->weightIm.data(), frame, ku, kv, cr, ci, reach);
    }
    // The model's waves lie within the band: the other columns are zeros.
    frame.fourier.transformColumns(modelRe, modelIm, +1, w->scratchRe.data(), w->scratchIm.data(), reach);
    return true;
}

// The model's row y of the image, transformed; the plane is not in it.
const float *modelRow(int y, Workspace *w)
{
    const int size = w->fit.frame->size;
    float *model = w->modelRe.data() + (y - w->oy) * size;
    w->fit.frame->fourier.transform(model, w->modelIm.data() + (y - w->oy) * size, 1, +1);
    return model;
}

// Moves the brightness of the pixel at *target by share of the way to
// `towards`, its colour kept.
void moveBrightness(QRgb *target, float share, float towards)
{
    const float change = share * (towards - brightness(*target));
    const auto moved = [change](int channel) {
        return std::clamp(int(std::lround(float(channel) + change)), 0, 255);
    };
    *target = qRgb(moved(qRed(*target)), moved(qGreen(*target)), moved(qBlue(*target)));
}

// Models the block at (bx, by) as fit says and blends its missing pixels.
void fillBlock(QImage *image, const QImage &mask, int bx, int by, const Fit &fit, Workspace *w)
{
    if (!modelBlock(*image, mask, nullptr, bx, by, fit, w))
        return;
    const int ox = w->ox;
    const int oy = w->oy;
    const int y1 = std::min(image->height(), (by + 1) * Block);
    const int x1 = std::min(image->width(), (bx + 1) * Block);
    for (int y = by * Block; y < y1; ++y) {
        const float *model = modelRow(y, w);
        QRgb *target = reinterpret_cast<QRgb *>(image->scanLine(y));
        const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = bx * Block; x < x1; ++x) {
            if (qAlpha(damage[x]) == 255)
                moveBrightness(&target[x], w->fit.share, model[x - ox] + w->planeAt(x - ox, y - oy));
        }
    }
}

// Models the block at (bx, by) among samples, and adds its model, faded
// out over the margin, to the overlap's sums; blocks that overlap must not
// be added at once.
void addSampleBlock(const QImage &image, const QImage &mask, const KnownColumns &columns, int bx, int by,
                    const Fit &fit, Workspace *w, Overlap *overlap)
{
    if (!modelBlock(image, mask, &columns, bx, by, fit, w))
        return;
    const int ox = w->ox;
    const int oy = w->oy;
    const int x0 = bx * Block - Overlap::Margin;
    const int y0 = by * Block - Overlap::Margin;
    for (int y = std::max(0, y0); y < std::min(image.height(), y0 + Overlap::Span); ++y) {
        const float *model = modelRow(y, w);
        const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        float *sum = overlap->sum.data() + size_t(y) * size_t(image.width());
        float *weights = overlap->weights.data() + size_t(y) * size_t(image.width());
        for (int x = std::max(0, x0); x < std::min(image.width(), x0 + Overlap::Span); ++x) {
            if (qAlpha(damage[x]) != 255)
                continue;
            const float weight = overlap->weight[size_t(y - y0)] * overlap->weight[size_t(x - x0)];
            sum[x] += weight * (model[x - ox] + w->planeAt(x - ox, y - oy));
            weights[x] += weight;
        }
    }
}

// Blends the missing pixels of the block at (bx, by) towards the models
// the overlap has summed there.
void blendSampleBlock(QImage *image, const QImage &mask, int bx, int by, const Overlap &overlap)
{
    const int y1 = std::min(image->height(), (by + 1) * Block);
    const int x1 = std::min(image->width(), (bx + 1) * Block);
    for (int y = by * Block; y < y1; ++y) {
        QRgb *target = reinterpret_cast<QRgb *>(image->scanLine(y));
        const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        const float *sum = overlap.sum.data() + size_t(y) * size_t(image->width());
        const float *weights = overlap.weights.data() + size_t(y) * size_t(image->width());
        for (int x = bx * Block; x < x1; ++x) {
            if (qAlpha(damage[x]) == 255 && weights[x] > 0)
                moveBrightness(&target[x], SampleShare, sum[x] / weights[x]);
        }
    }
}

} // namespace

bool WaveFill::blend(QImage *image, const QImage &mask, const std::function<bool(qint64 done, qint64 total)> &progress)
{
    if (!image || image->isNull() || image->format() != QImage::Format_ARGB32
        || mask.format() != QImage::Format_ARGB32 || mask.size() != image->size())
        return false;

    const int columns = (image->width() + Block - 1) / Block;
    const int rows = (image->height() + Block - 1) / Block;
    std::vector<int> blocks;
    for (int by = 0; by < rows; ++by) {
        const int y1 = std::min(image->height(), (by + 1) * Block);
        for (int bx = 0; bx < columns; ++bx) {
            const int x1 = std::min(image->width(), (bx + 1) * Block);
            bool damaged = false;
            for (int y = by * Block; y < y1 && !damaged; ++y) {
                const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
                for (int x = bx * Block; x < x1 && !damaged; ++x)
                    damaged = qAlpha(damage[x]) == 255;
            }
            if (damaged)
                blocks.push_back(by * columns + bx);
        }
    }
    if (blocks.empty())
        return true;

    // A block reads only known pixels and writes only its own missing
    // ones, so blocks are modelled side by side with the bits each has
    // alone; among samples, blocks that overlap are summed one after the
    // other, in the same order on any number of threads. Only the calling
    // thread reports progress; a block counts once modelled.
    image->bits(); // detached once, before the threads write into it
    const Tables tables;
    const qint64 total = qint64(blocks.size());
    std::atomic<qint64> done{ 0 };
    std::atomic<bool> stopped{ false };
    std::atomic<bool> outOfMemory{ false };
    const auto eachBlock = [&](const std::vector<int> &list, const std::function<void(int, int, Workspace *)> &step) {
        std::atomic<size_t> next{ 0 };
        SideBySide::run(list.size() / BlocksPerThread + 1, [&](bool reports) {
            try {
                Workspace workspace;
                for (size_t b = next++; b < list.size() && !stopped; b = next++) {
                    step(list[b] % columns, list[b] / columns, &workspace);
                    if (reports && progress && !progress(done, total))
                        stopped = true;
                }
            } catch (const std::bad_alloc &) {
                outOfMemory = true;
                stopped = true;
            }
        });
        if (outOfMemory)
            throw std::bad_alloc();
    };

    // The damage, and which blocks are samples, with their fits.
    std::vector<Fit> sampleFits(size_t(columns) * size_t(rows));
    eachBlock(blocks, [&](int bx, int by, Workspace *w) {
        const Fit fit = chooseFit(mask, bx, by, tables);
        if (fit.samples) {
            sampleFits[size_t(by) * size_t(columns) + size_t(bx)] = fit;
            return;
        }
        fillBlock(image, mask, bx, by, fit, w);
        ++done;
    });
    std::vector<int> samples;
    for (int block : blocks) {
        if (sampleFits[size_t(block)].samples)
            samples.push_back(block);
    }
    if (samples.empty() || stopped)
        return !stopped;

    // The samples, in four turns of blocks two apart, which do not overlap.
    const KnownColumns known(mask);
    Overlap overlap;
    overlap.sum.assign(size_t(image->width()) * size_t(image->height()), 0.0f);
    overlap.weights.assign(overlap.sum.size(), 0.0f);
    for (int turn = 0; turn < 4 && !stopped; ++turn) {
        std::vector<int> apart;
        for (int block : samples) {
            if ((block % columns) % 2 == turn % 2 && (block / columns) % 2 == turn / 2)
                apart.push_back(block);
        }
        eachBlock(apart, [&](int bx, int by, Workspace *w) {
            addSampleBlock(*image, mask, known, bx, by, sampleFits[size_t(by) * size_t(columns) + size_t(bx)], w,
                           &overlap);
            ++done;
        });
    }
    // Only whole: a stop leaves all samples as they were.
    if (!stopped)
        eachBlock(samples, [&](int bx, int by, Workspace *) { blendSampleBlock(image, mask, bx, by, overlap); });
    return !stopped;
}
