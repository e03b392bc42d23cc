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

// What one thread works in: the spectra of one block.
// What the blocks share: the transform, and each window pixel's weight
// when it is known.
struct Tables
{
    Fourier fourier;
    std::vector<float> decay = std::vector<float>(Window * Window);

    Tables()
    {
        const float centre = float(Window - 1) / 2.0f;
        for (int j = 0; j < Window; ++j) {
            for (int i = 0; i < Window; ++i)
                decay[size_t(j * Window + i)] = std::pow(Decay, std::hypot(float(i) - centre, float(j) - centre));
        }
    }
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

// Fills w's spectra for the block whose window starts at (ox, oy): the
// weights' (repeated) and the weighted brightness's less its plane, which
// the waves then need not describe: a ramp, periodic in no window, would
// take many of them and still come back rippled. Returns the sum of the
// weights, or 0 when fewer than half of the window's pixels are known.
float transformWindow(const QImage &image, const QImage &mask, int ox, int oy, const Tables &tables, Workspace *w)
{
    // Both are real: one complex transform of weight + i weight * brightness
    // carries the two, and the spectrum's symmetry parts them.
    float *zr = w->modelRe.data();
    float *zi = w->modelIm.data();
    std::fill(w->modelRe.begin(), w->modelRe.end(), 0.0f);
    std::fill(w->modelIm.begin(), w->modelIm.end(), 0.0f);
    float total = 0;
    int inside = 0;
    int known = 0;
    double moments[3][4] = {}; // the normal equations of the plane
    for (int j = 0; j < Window; ++j) {
        const int y = oy + j;
        if (y < 0 || y >= image.height())
            continue;
        const QRgb *source = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        const int i0 = std::max(0, -ox);
        const int i1 = std::min(Window, image.width() - ox);
        inside += i1 - i0;
        for (int i = i0; i < i1; ++i) {
            if (qAlpha(damage[ox + i]) == 255)
                continue;
            ++known;
            const float weight = tables.decay[size_t(j * Window + i)];
            const float value = brightness(source[ox + i]);
            zr[j * Size + i] = weight;
            zi[j * Size + i] = value;
            total += weight;
            const double terms[4] = { 1.0, double(i), double(j), double(value) };
            for (int r = 0; r < 3; ++r) {
                for (int k = r; k < 4; ++k)
                    moments[r][k] += double(weight) * terms[r] * terms[k];
            }
        }
    }
    // Scattered samples are too few to tell waves apart: a few hundred
    // waves fitted to them describe the samples and nothing between them.
    if (!(total > 0) || known * 2 < inside)
        return 0;
    moments[1][0] = moments[0][1];
    moments[2][0] = moments[0][2];
    moments[2][1] = moments[1][2];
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

// Takes the picked wave k = (ku, kv) of amplitude c = (cr, ci), and its
// mirror, out of the residual's spectrum: c W(l - k) + conj(c) W(l + k),
// where W is the weights' spectrum repeated over 2 Size x 2 Size.
WAVE_VECTOR_CLONES void subtractWave(float *re, float *im, const float *weightRe, const float *weightIm,
                                     int ku, int kv, float cr, float ci)
{
    for (int v = 0; v < Size; ++v) {
        const float *minusRe = weightRe + (v - kv + Size) * 2 * Size + Size - ku;
        const float *minusIm = weightIm + (v - kv + Size) * 2 * Size + Size - ku;
        const float *plusRe = weightRe + (v + kv) * 2 * Size + ku;
        const float *plusIm = weightIm + (v + kv) * 2 * Size + ku;
        float *rowRe = re + v * Size;
        float *rowIm = im + v * Size;
        for (int u = 0; u < UpdateColumns; ++u) {
            rowRe[u] -= cr * (minusRe[u] + plusRe[u]) - ci * (minusIm[u] - plusIm[u]);
            rowIm[u] -= cr * (minusIm[u] + plusIm[u]) + ci * (minusRe[u] - plusRe[u]);
        }
    }
}

// Models the block at (bx, by) and blends its missing pixels.
void fillBlock(QImage *image, const QImage &mask, int bx, int by, const Tables &tables, Workspace *w)
{
    const int ox = bx * Block - Border;
    const int oy = by * Block - Border;
    const float energy = transformWindow(*image, mask, ox, oy, tables, w);
    if (!(energy > 0))
        return;

    float *re = w->re.data();
    float *im = w->im.data();
    std::vector<float> &modelRe = w->modelRe;
    std::vector<float> &modelIm = w->modelIm;
    std::fill(modelRe.begin(), modelRe.end(), 0.0f);
    std::fill(modelIm.begin(), modelIm.end(), 0.0f);
    for (int pick = 0; pick < Waves; ++pick) {
        // The picked wave k, its mirror -k, and its amplitude c; the model
        // gains c at k and conj(c) at -k, and the residual's spectrum loses
        // c W(l - k) + conj(c) W(l + k). A wave that is its own mirror
        // gains the real c, taken as half at each.
        const int best = strongest(re, im);
        if (re[best] * re[best] + im[best] * im[best] < Faintest * Faintest * energy * energy)
            break;
        const int ku = best % Size;
        const int kv = best / Size;
        const int mirror = ((Size - kv) % Size) * Size + (Size - ku) % Size;
        float cr = Damping * re[best] / energy;
        float ci = Damping * im[best] / energy;
        if (mirror == best) {
            cr *= 0.5f;
            ci = 0.0f;
        }
        modelRe[size_t(best)] += cr;
        modelIm[size_t(best)] += ci;
        modelRe[size_t(mirror)] += cr;
        modelIm[size_t(mirror)] -= ci;
        subtractWave(re, im, w->weightRe.data(), w->weightIm.data(), ku, kv, cr, ci);
    }

    // The model at the block's pixels: the waves summed, by the inverse
    // transform of the columns and then of the block's rows only.
    for (int column = 0; column < Size; ++column)
        tables.fourier.transform(modelRe.data() + column, modelIm.data() + column, Size, +1);
    const int y0 = std::max(0, by * Block);
    const int y1 = std::min(image->height(), (by + 1) * Block);
    const int x1 = std::min(image->width(), (bx + 1) * Block);
    for (int y = y0; y < y1; ++y) {
        float *model = modelRe.data() + (y - oy) * Size;
        tables.fourier.transform(model, modelIm.data() + (y - oy) * Size, 1, +1);
        QRgb *target = reinterpret_cast<QRgb *>(image->scanLine(y));
        const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = bx * Block; x < x1; ++x) {
            if (qAlpha(damage[x]) != 255)
                continue;
            const float change = Share * (model[x - ox] + w->planeAt(x - ox, y - oy) - brightness(target[x]));
            const auto moved = [change](int channel) {
                return std::clamp(int(std::lround(float(channel) + change)), 0, 255);
            };
            target[x] = qRgb(moved(qRed(target[x])), moved(qGreen(target[x])), moved(qBlue(target[x])));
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

    // Each block reads only known pixels and writes only its own missing
    // ones, so blocks are modelled side by side with the bits each has
    // alone. Only the calling thread reports progress.
    image->bits(); // detached once, before the threads write into it
    const Tables tables;
    std::atomic<size_t> next{ 0 };
    std::atomic<bool> stopped{ false };
    std::atomic<bool> outOfMemory{ false };
    const auto work = [&](bool reports) {
        try {
            Workspace workspace;
            for (size_t b = next++; b < blocks.size() && !stopped; b = next++) {
                fillBlock(image, mask, blocks[b] % columns, blocks[b] / columns, tables, &workspace);
                if (reports && progress && !progress(qint64(b) + 1, qint64(blocks.size())))
                    stopped = true;
            }
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
            stopped = true;
        }
    };
    SideBySide::run(blocks.size() / BlocksPerThread + 1, work);
    if (outOfMemory)
        throw std::bad_alloc();
    return !stopped;
}
