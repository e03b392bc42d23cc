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
// the known pixels within Border of it. A window of 64 pixels holds a few
// periods of most textures and enough known pixels around a blotch of 25;
// one of 32 left the model guessing there (-4 dB on a blotched photo), and
// one of 48 gave 0.03 dB less than 64 on photos. Blocks of 32 with the same
// border are modelled four times faster and lose 2.8 dB: a few waves
// describe a small block well and a large one poorly.
const int Block = 16;
const int Border = 24;
const int Window = Block + 2 * Border;
// The waves are those of a discrete Fourier transform of this size, which
// holds the window.
const int Size = 64;
static_assert(Window <= Size, "the window must fit the transform");
const int Bins = Size * Size;
// The spectrum of a real window is symmetric: a wave and its mirror are
// picked together, so only the columns 0 to Size / 2 are searched.
const int HalfColumns = Size / 2 + 1;
// Rows of the spectrum are updated this wide, a whole number of vectors;
// the columns past HalfColumns are never searched.
const int UpdateColumns = 40;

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

// A Size-point complex Fourier transform, in place, on `re` and `im` read
// `stride` apart. `sign` -1 is the forward transform, +1 the inverse (not
// scaled).
class Fourier
{
public:
    Fourier()
    {
        for (int i = 0, j = 0; i < Size; ++i) {
            reversed[size_t(i)] = j;
            int bit = Size >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
        }
        for (int k = 0; k < Size / 2; ++k) {
            const double angle = 2.0 * M_PI * k / Size;
            cosine[size_t(k)] = float(std::cos(angle));
            sine[size_t(k)] = float(std::sin(angle));
        }
    }

    void transform(float *re, float *im, int stride, int sign) const
    {
        float r[Size];
        float m[Size];
        for (int i = 0; i < Size; ++i) {
            r[reversed[size_t(i)]] = re[i * stride];
            m[reversed[size_t(i)]] = im[i * stride];
        }
        for (int length = 2; length <= Size; length <<= 1) {
            const int half = length / 2;
            const int step = Size / length;
            for (int start = 0; start < Size; start += length) {
                for (int j = 0; j < half; ++j) {
                    const float wr = cosine[size_t(j * step)];
                    const float wi = float(sign) * sine[size_t(j * step)];
                    const int a = start + j;
                    const int b = a + half;
                    const float vr = r[b] * wr - m[b] * wi;
                    const float vi = r[b] * wi + m[b] * wr;
                    r[b] = r[a] - vr;
                    m[b] = m[a] - vi;
                    r[a] += vr;
                    m[a] += vi;
                }
            }
        }
        for (int i = 0; i < Size; ++i) {
            re[i * stride] = r[i];
            im[i * stride] = m[i];
        }
    }

    // Rows, then columns, of a Size x Size array.
    void transform2d(float *re, float *im, int sign) const
    {
        for (int row = 0; row < Size; ++row)
            transform(re + row * Size, im + row * Size, 1, sign);
        for (int column = 0; column < Size; ++column)
            transform(re + column, im + column, Size, sign);
    }

private:
    std::array<int, Size> reversed{};
    std::array<float, Size / 2> cosine{};
    std::array<float, Size / 2> sine{};
};

// What the blocks share: the transform, and each window pixel's weight
// when it is known, around damage and among samples.
struct Tables
{
    Fourier fourier;
    std::vector<float> decay = std::vector<float>(Window * Window);
    std::vector<float> sampleDecay = std::vector<float>(Window * Window);

    Tables()
    {
        const float centre = float(Window - 1) / 2.0f;
        for (int j = 0; j < Window; ++j) {
            for (int i = 0; i < Window; ++i) {
                const float distance = std::hypot(float(i) - centre, float(j) - centre);
                decay[size_t(j * Window + i)] = std::pow(Decay, distance);
                sampleDecay[size_t(j * Window + i)] = std::pow(SampleDecay, distance);
            }
        }
    }
};

// How one block's model is fitted and blended.
struct Fit
{
    const std::vector<float> *decay = nullptr;
    int waves = 0;
    float damping = 0;
    float share = 0;
    // The waves picked lie within this many steps of the spectrum's
    // origin; Size for any.
    float band = float(Size);
    // Scattered samples, whose models overlap (Overlap).
    bool samples = false;

    bool limited() const { return band < float(Size / 2); }
};

// What one thread works in: the spectra of one block.
struct Workspace
{
    // The weighted residual's spectrum, then the model's coefficients.
    std::vector<float> re = std::vector<float>(Bins);
    std::vector<float> im = std::vector<float>(Bins);
    std::vector<float> modelRe = std::vector<float>(Bins);
    std::vector<float> modelIm = std::vector<float>(Bins);
    // The weights' spectrum, repeated over 2 Size x 2 Size so that a shift
    // by any wave reads whole rows without wrapping.
    std::vector<float> weightRe = std::vector<float>(4 * Bins);
    std::vector<float> weightIm = std::vector<float>(4 * Bins);
    // The plane a + b i + c j under the waves, at window pixel (i, j).
    float plane[3] = { 0, 0, 0 };
    Fit fit;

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

// How the block whose window starts at (ox, oy) is modelled: as damage in
// a photo, as scattered samples, or (no waves) not at all.
Fit chooseFit(const QImage &mask, int ox, int oy, const Tables &tables)
{
    int inside = 0;
    int known = 0;
    int paired = 0; // known pixels whose left-hand neighbour is known too
    for (int j = 0; j < Window; ++j) {
        const int y = oy + j;
        if (y < 0 || y >= mask.height())
            continue;
        const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        const int i0 = std::max(0, -ox);
        const int i1 = std::min(Window, mask.width() - ox);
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
        fit = { &tables.decay, Waves, Damping, Share };
    } else if (paired * SamplesPairedAtMost < known && known * SamplesRarest >= inside) {
        // known / inside of the window's Size x Size are known, about
        // Size sqrt(known / inside) along a side
        fit = { &tables.sampleDecay, std::min(Waves, known / SampleKnownPerWave), SampleDamping, SampleShare,
                SampleBand * float(Size) * std::sqrt(float(known) / float(inside)), true };
    }
    return fit;
}

// Fills w's spectra for the block whose window starts at (ox, oy): the
// weights' (repeated) and the weighted brightness's less its plane, which
// the waves then need not describe: a ramp, periodic in no window, would
// take many of them and still come back rippled. Returns the sum of the
// weights, or 0 when the block is not to be modelled (w's fit has no
// waves, or no known pixel weighs anything).
float transformWindow(const QImage &image, const QImage &mask, int ox, int oy, const Tables &tables, Workspace *w)
{
    if (w->fit.waves == 0)
        return 0;
    const std::vector<float> &decay = *w->fit.decay;
    // Both are real: one complex transform of weight + i weight * brightness
    // carries the two, and the spectrum's symmetry parts them.
    float *zr = w->modelRe.data();
    float *zi = w->modelIm.data();
    std::fill(w->modelRe.begin(), w->modelRe.end(), 0.0f);
    std::fill(w->modelIm.begin(), w->modelIm.end(), 0.0f);
    float total = 0;
    // The normal equations of the plane, summed in locals: summed in the
    // array itself, each pixel waited on the sums stored for the last, a
    // seventh of the whole repair's time.
    double m00 = 0, m01 = 0, m02 = 0, m03 = 0, m11 = 0, m12 = 0, m13 = 0, m22 = 0, m23 = 0;
    for (int j = 0; j < Window; ++j) {
        const int y = oy + j;
        if (y < 0 || y >= image.height())
            continue;
        const QRgb *source = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        const int i0 = std::max(0, -ox);
        const int i1 = std::min(Window, image.width() - ox);
        for (int i = i0; i < i1; ++i) {
            if (qAlpha(damage[ox + i]) == 255)
                continue;
            const float weight = decay[size_t(j * Window + i)];
            const float value = brightness(source[ox + i]);
            zr[j * Size + i] = weight;
            zi[j * Size + i] = value;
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
        }
    }
    if (!(total > 0))
        return 0;
    const double moments[3][4] = { { m00, m01, m02, m03 }, { m01, m11, m12, m13 }, { m02, m12, m22, m23 } };
    fitPlane(moments, w->plane);
    for (int j = 0; j < Window; ++j) {
        for (int i = 0; i < Window; ++i) {
            if (zr[j * Size + i] > 0)
                zi[j * Size + i] = zr[j * Size + i] * (zi[j * Size + i] - w->planeAt(i, j));
        }
    }
    tables.fourier.transform2d(zr, zi, -1);
    for (int v = 0; v < Size; ++v) {
        for (int u = 0; u < Size; ++u) {
            const int k = v * Size + u;
            const int mirror = ((Size - v) % Size) * Size + (Size - u) % Size;
            // weights: (Z(k) + conj Z(-k)) / 2; brightness: (Z(k) - conj Z(-k)) / 2i
            const float weightRe = 0.5f * (zr[k] + zr[mirror]);
            const float weightIm = 0.5f * (zi[k] - zi[mirror]);
            w->re[size_t(k)] = 0.5f * (zi[k] + zi[mirror]);
            w->im[size_t(k)] = -0.5f * (zr[k] - zr[mirror]);
            for (int a = v; a < 2 * Size; a += Size) {
                for (int b = u; b < 2 * Size; b += Size) {
                    w->weightRe[size_t(a * 2 * Size + b)] = weightRe;
                    w->weightIm[size_t(a * 2 * Size + b)] = weightIm;
                }
            }
        }
    }
    return total;
}

// The wave in the searched half of the spectrum with the most power, the
// first in row order among equals.
WAVE_VECTOR_CLONES int strongest(const float *re, const float *im)
{
    int best = 0;
    qint32 bestBits = -1;
    for (int v = 0; v < Size; ++v) {
        // Powers are never negative, and such floats order as their bits
        // do as integers: a maximum the compiler can take vector-wide.
        qint32 bits[HalfColumns];
        qint32 rowMax = -1;
        for (int u = 0; u < HalfColumns; ++u) {
            const float power = re[v * Size + u] * re[v * Size + u] + im[v * Size + u] * im[v * Size + u];
            std::memcpy(&bits[u], &power, sizeof power);
            rowMax = std::max(rowMax, bits[u]);
        }
        if (rowMax > bestBits) {
            bestBits = rowMax;
            best = v * Size + int(std::find(bits, bits + HalfColumns, rowMax) - bits);
        }
    }
    return best;
}

// The same within band steps of the spectrum's origin: a few rows and
// columns, not worth vectors.
int strongestWithin(const float *re, const float *im, float band)
{
    int best = 0;
    float bestPower = -1;
    for (int v = 0; v < Size; ++v) {
        const int fv = std::min(v, Size - v);
        for (int u = 0; u < HalfColumns && float(fv * fv + u * u) <= band * band; ++u) {
            const float power = re[v * Size + u] * re[v * Size + u] + im[v * Size + u] * im[v * Size + u];
            if (power > bestPower) {
                bestPower = power;
                best = v * Size + u;
            }
        }
    }
    return best;
}

// Takes the picked wave k = (ku, kv) of amplitude c = (cr, ci), and its
// mirror, out of the residual's spectrum: c W(l - k) + conj(c) W(l + k),
// where W is the weights' spectrum repeated over 2 Size x 2 Size. Only the
// rows and columns within reach of the origin are updated: those that are
// searched.
WAVE_VECTOR_CLONES void subtractWave(float *re, float *im, const float *weightRe, const float *weightIm,
                                     int ku, int kv, float cr, float ci, int reach)
{
    const int columns = std::min(UpdateColumns, reach + 1);
    for (int v = 0; v < Size; ++v) {
        if (std::min(v, Size - v) > reach)
            continue;
        const float *minusRe = weightRe + (v - kv + Size) * 2 * Size + Size - ku;
        const float *minusIm = weightIm + (v - kv + Size) * 2 * Size + Size - ku;
        const float *plusRe = weightRe + (v + kv) * 2 * Size + ku;
        const float *plusIm = weightIm + (v + kv) * 2 * Size + ku;
        float *rowRe = re + v * Size;
        float *rowIm = im + v * Size;
        for (int u = 0; u < columns; ++u) {
            rowRe[u] -= cr * (minusRe[u] + plusRe[u]) - ci * (minusIm[u] - plusIm[u]);
            rowIm[u] -= cr * (minusIm[u] + plusIm[u]) + ci * (minusRe[u] - plusRe[u]);
        }
    }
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

// Models a block as fit says from its window at (ox, oy): afterwards the
// columns of w's model hold the waves, transformed back along them only,
// and the rows the caller needs are transformed by it. Returns false when
// the block is not to be modelled.
bool modelBlock(const QImage &image, const QImage &mask, int ox, int oy, const Fit &fit, const Tables &tables,
                Workspace *w)
{
    w->fit = fit;
    const float energy = transformWindow(image, mask, ox, oy, tables, w);
    if (!(energy > 0))
        return false;

    float *re = w->re.data();
    float *im = w->im.data();
    std::vector<float> &modelRe = w->modelRe;
    std::vector<float> &modelIm = w->modelIm;
    std::fill(modelRe.begin(), modelRe.end(), 0.0f);
    std::fill(modelIm.begin(), modelIm.end(), 0.0f);
    for (int pick = 0; pick < w->fit.waves; ++pick) {
        // The picked wave k, its mirror -k, and its amplitude c; the model
        // gains c at k and conj(c) at -k, and the residual's spectrum loses
        // c W(l - k) + conj(c) W(l + k). A wave that is its own mirror
        // gains the real c, taken as half at each.
        const int best = w->fit.limited() ? strongestWithin(re, im, w->fit.band) : strongest(re, im);
        if (re[best] * re[best] + im[best] * im[best] < Faintest * Faintest * energy * energy)
            break;
        const int ku = best % Size;
        const int kv = best / Size;
        const int mirror = ((Size - kv) % Size) * Size + (Size - ku) % Size;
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
        subtractWave(re, im, w->weightRe.data(), w->weightIm.data(), ku, kv, cr, ci,
                     w->fit.limited() ? int(w->fit.band) : Size);
    }
    // Among samples the waves lie in a few columns of the spectrum; the
    // others stay zero, and so would their transforms.
    for (int column = 0; column < Size; ++column) {
        bool zero = true;
        for (int row = 0; row < Size && zero; ++row)
            zero = modelRe[size_t(row * Size + column)] == 0.0f && modelIm[size_t(row * Size + column)] == 0.0f;
        if (!zero)
            tables.fourier.transform(modelRe.data() + column, modelIm.data() + column, Size, +1);
    }
    return true;
}

// The model's row y of the image (the window's row y - oy), transformed;
// the plane is not in it.
const float *modelRow(int y, int oy, const Tables &tables, Workspace *w)
{
    float *model = w->modelRe.data() + (y - oy) * Size;
    tables.fourier.transform(model, w->modelIm.data() + (y - oy) * Size, 1, +1);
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
void fillBlock(QImage *image, const QImage &mask, int bx, int by, const Fit &fit, const Tables &tables, Workspace *w)
{
    const int ox = bx * Block - Border;
    const int oy = by * Block - Border;
    if (!modelBlock(*image, mask, ox, oy, fit, tables, w))
        return;
    const int y1 = std::min(image->height(), (by + 1) * Block);
    const int x1 = std::min(image->width(), (bx + 1) * Block);
    for (int y = by * Block; y < y1; ++y) {
        const float *model = modelRow(y, oy, tables, w);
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
void addSampleBlock(const QImage &image, const QImage &mask, int bx, int by, const Tables &tables, Workspace *w,
                    Overlap *overlap)
{
    const int ox = bx * Block - Border;
    const int oy = by * Block - Border;
    if (!modelBlock(image, mask, ox, oy, chooseFit(mask, ox, oy, tables), tables, w))
        return;
    const int x0 = bx * Block - Overlap::Margin;
    const int y0 = by * Block - Overlap::Margin;
    for (int y = std::max(0, y0); y < std::min(image.height(), y0 + Overlap::Span); ++y) {
        const float *model = modelRow(y, oy, tables, w);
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

    // The damage, and which blocks are samples.
    std::vector<char> isSample(size_t(columns) * size_t(rows), 0);
    eachBlock(blocks, [&](int bx, int by, Workspace *w) {
        const Fit fit = chooseFit(mask, bx * Block - Border, by * Block - Border, tables);
        if (fit.samples) {
            isSample[size_t(by) * size_t(columns) + size_t(bx)] = 1;
            return;
        }
        fillBlock(image, mask, bx, by, fit, tables, w);
        ++done;
    });
    std::vector<int> samples;
    for (int block : blocks) {
        if (isSample[size_t(block)])
            samples.push_back(block);
    }
    if (samples.empty() || stopped)
        return !stopped;

    // The samples, in four turns of blocks two apart, which do not overlap.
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
            addSampleBlock(*image, mask, bx, by, tables, w, &overlap);
            ++done;
        });
    }
    // Only whole: a stop leaves all samples as they were.
    if (!stopped)
        eachBlock(samples, [&](int bx, int by, Workspace *) { blendSampleBlock(image, mask, bx, by, overlap); });
    return !stopped;
}
