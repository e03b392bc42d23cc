// The reconstruction kernel's code for processors with AVX2, compiled with
// -mavx2 (src/transform/CMakeLists.txt) and called only once the processor
// is known to have it: pixels written eight at a time, known pixels found
// sixteen at a time, dense rows summed eight cells at a time. The same
// products and sums in the same order as the generic code, lane by lane, so
// the same bits. Uses no inline function of a shared header (kernelcode.h).

#include "transform/kernelcode.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "transform/densecellsums.h"

namespace {

const int alphaBits = int(0xff000000u);

// A KnownFinder: sixteen pixels at a time while all are missing, then eight
// at a time to the first known one.
int nextKnown(const QRgb *mask, int from, int end)
{
    int x = from;
    const __m256i alpha = _mm256_set1_epi32(alphaBits);
    for (; x + 16 <= end; x += 16) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mask + x));
        const __m256i second =
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mask + x + 8));
        // Bits of alpha that are clear in either half: some pixel is known.
        const __m256i alphas = _mm256_and_si256(_mm256_and_si256(first, second), alpha);
        if (!_mm256_testc_si256(alphas, alpha))
            break;
    }
    for (; x + 8 <= end; x += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mask + x));
        const __m256i missing = _mm256_cmpeq_epi32(_mm256_and_si256(pixels, alpha), alpha);
        const int known = ~_mm256_movemask_ps(_mm256_castsi256_ps(missing)) & 0xff;
        if (known)
            return x + __builtin_ctz(unsigned(known));
    }
    while (x < end && (mask[x] & 0xff000000u) == 0xff000000u)
        ++x;
    return x;
}

// The dense sums' lanes (densecellsums.h). The lanes hold the cells in the
// order 0 2 4 6 1 3 5 7, which is what the transposition of eight nodes'
// sums gives.
struct EightLanes
{
    static constexpr int cells = 8;
    typedef __m256 Vector;
    typedef __m256i Ints;
    typedef __m256i Known; // all bits set where the pixel is known

    struct Nodes
    {
        __m256 weight, red, green, blue;
    };

    struct Column
    {
        __m256 red, green, blue;
        Known known;
    };

    static Nodes loadNodes(const NodeSums *nodes)
    {
        const float *values = reinterpret_cast<const float *>(nodes);
        const __m256 m0 = _mm256_loadu_ps(values);
        const __m256 m1 = _mm256_loadu_ps(values + 8);
        const __m256 m2 = _mm256_loadu_ps(values + 16);
        const __m256 m3 = _mm256_loadu_ps(values + 24);
        const __m256 t0 = _mm256_unpacklo_ps(m0, m1);
        const __m256 t1 = _mm256_unpackhi_ps(m0, m1);
        const __m256 t2 = _mm256_unpacklo_ps(m2, m3);
        const __m256 t3 = _mm256_unpackhi_ps(m2, m3);
        return Nodes{ _mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xEE),
                      _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xEE) };
    }

    static void storeNodes(const Nodes &sums, NodeSums *nodes)
    {
        float *values = reinterpret_cast<float *>(nodes);
        const __m256 t0 = _mm256_unpacklo_ps(sums.weight, sums.red);
        const __m256 t1 = _mm256_unpackhi_ps(sums.weight, sums.red);
        const __m256 t2 = _mm256_unpacklo_ps(sums.green, sums.blue);
        const __m256 t3 = _mm256_unpackhi_ps(sums.green, sums.blue);
        _mm256_storeu_ps(values, _mm256_shuffle_ps(t0, t2, 0x44));
        _mm256_storeu_ps(values + 8, _mm256_shuffle_ps(t0, t2, 0xEE));
        _mm256_storeu_ps(values + 16, _mm256_shuffle_ps(t1, t3, 0x44));
        _mm256_storeu_ps(values + 24, _mm256_shuffle_ps(t1, t3, 0xEE));
    }

    static Nodes broadcastNode(const NodeSums &node)
    {
        return Nodes{ _mm256_set1_ps(node[0]), _mm256_set1_ps(node[1]), _mm256_set1_ps(node[2]),
                      _mm256_set1_ps(node[3]) };
    }

    static Nodes movedToLeftLanes(const Nodes &right)
    {
        const __m256i order = _mm256_setr_epi32(7, 4, 5, 6, 0, 1, 2, 3);
        return Nodes{ _mm256_permutevar8x32_ps(right.weight, order),
                      _mm256_permutevar8x32_ps(right.red, order),
                      _mm256_permutevar8x32_ps(right.green, order),
                      _mm256_permutevar8x32_ps(right.blue, order) };
    }

    static Nodes leftNodes(const Nodes &moved, const Nodes &movedBefore)
    {
        return Nodes{ _mm256_blend_ps(moved.weight, movedBefore.weight, 1),
                      _mm256_blend_ps(moved.red, movedBefore.red, 1),
                      _mm256_blend_ps(moved.green, movedBefore.green, 1),
                      _mm256_blend_ps(moved.blue, movedBefore.blue, 1) };
    }

    static NodeSums firstLane(const Nodes &nodes)
    {
        return NodeSums{ _mm256_cvtss_f32(nodes.weight), _mm256_cvtss_f32(nodes.red),
                         _mm256_cvtss_f32(nodes.green), _mm256_cvtss_f32(nodes.blue) };
    }

    // Eight loads put together beat a gather, which on some processors
    // costs more than the sums it feeds.
    static Ints pixelsOfCells(const QRgb *pixels, int radius)
    {
        return _mm256_setr_epi32(int(pixels[0]), int(pixels[2 * radius]),
                                 int(pixels[4 * radius]), int(pixels[6 * radius]),
                                 int(pixels[radius]), int(pixels[3 * radius]),
                                 int(pixels[5 * radius]), int(pixels[7 * radius]));
    }

    static Known known(Ints maskPixels)
    {
        const __m256i alpha = _mm256_set1_epi32(alphaBits);
        return _mm256_xor_si256(_mm256_cmpeq_epi32(_mm256_and_si256(maskPixels, alpha), alpha),
                                _mm256_set1_epi32(-1));
    }

    static Ints knownOnly(Ints values, Known known) { return _mm256_and_si256(values, known); }

    static Vector knownOnly(Vector values, Known known)
    {
        return _mm256_and_ps(values, _mm256_castsi256_ps(known));
    }

    static void channels(Ints values, Column &column)
    {
        const __m256i redBytes = _mm256_broadcastsi128_si256(channelBytes(2));
        const __m256i greenBytes = _mm256_broadcastsi128_si256(channelBytes(1));
        column.red = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(values, redBytes));
        column.green = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(values, greenBytes));
        column.blue = _mm256_cvtepi32_ps(_mm256_and_si256(values, _mm256_set1_epi32(0xff)));
    }

    static Vector broadcast(float weight) { return _mm256_set1_ps(weight); }

    // A pixel is missing where its alpha is 0xff, so the largest alpha among
    // them tells, taken byte by byte across the pixels: one instruction per
    // eight.
    static bool anyMissing(const QRgb *mask, int count)
    {
        const __m256i alpha = _mm256_set1_epi32(alphaBits);
        __m256i largest = _mm256_setzero_si256();
        for (int i = 0; i < count; i += 8) {
            largest = _mm256_max_epu8(
                largest, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mask + i)));
        }
        const __m256i missing = _mm256_cmpeq_epi32(_mm256_and_si256(largest, alpha), alpha);
        return !_mm256_testz_si256(missing, missing);
    }
};

// The blend of one channel of eight pixels, in blendXWeighted's order.
inline __m256 blendEight(const float *leftTop, const float *rightBottom,
                         const float *leftBottom, const float *rightTop, __m256 wt, __m256 wb)
{
    const __m256 sum = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(leftTop), wt),
                                     _mm256_mul_ps(_mm256_loadu_ps(rightBottom), wb));
    return _mm256_add_ps(_mm256_add_ps(sum, _mm256_mul_ps(_mm256_loadu_ps(leftBottom), wb)),
                         _mm256_mul_ps(_mm256_loadu_ps(rightTop), wt));
}

// roundChannel on eight lanes at or above zero: its first arm.
inline __m256i roundEightNonNegative(__m256 value)
{
    return _mm256_cvttps_epi32(_mm256_add_ps(value, _mm256_set1_ps(0.5f)));
}

// roundChannel on eight lanes, both arms.
inline __m256i roundEight(__m256 value)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 atLeastZero = _mm256_cmp_ps(value, _mm256_setzero_ps(), _CMP_GE_OQ);
    const __m256i nonNegative = roundEightNonNegative(value);
    const __m256i below = _mm256_cvttps_epi32(_mm256_sub_ps(value, _mm256_set1_ps(1.0f)));
    const __m256i negative = _mm256_add_epi32(
        _mm256_cvttps_epi32(
            _mm256_add_ps(_mm256_sub_ps(value, _mm256_cvtepi32_ps(below)), half)),
        below);
    return _mm256_blendv_epi8(negative, nonNegative, _mm256_castps_si256(atLeastZero));
}

// A RowWriter, eight pixels at a time.
template <bool markUndefined, bool keepKnownPixels, bool masked>
int writeRow(const RowToWrite &row, QRgb *target, int x, int width)
{
    const WeightedRow &top = row.top;
    const WeightedRow &bottom = row.bottom;
    const __m256 wt = _mm256_set1_ps(row.wt);
    const __m256 wb = _mm256_set1_ps(row.wb);
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256i alpha = _mm256_set1_epi32(alphaBits);
    // Held here: the target's stores could otherwise change them, as far as
    // the compiler knows, and they would be loaded again after each.
    const QRgb *const sourceRow = row.source;
    const QRgb *const maskRow = row.mask;
    for (; x + 8 <= width; x += 8) {
        // Kept known pixels need no blend: where all eight are known, which
        // is most of a damaged image, they are the source's.
        __m256i missing = _mm256_setzero_si256();
        __m256i source = _mm256_setzero_si256();
        if (keepKnownPixels) {
            source = _mm256_or_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(sourceRow + x)), alpha);
            if (masked) {
                const __m256i mask =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(maskRow + x));
                missing = _mm256_cmpeq_epi32(_mm256_and_si256(mask, alpha), alpha);
            }
            if (_mm256_testz_si256(missing, missing)) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(target + x), source);
                continue;
            }
        }
        const __m256 redBlend = blendEight(&top.leftRed[x], &bottom.rightRed[x],
                                           &bottom.leftRed[x], &top.rightRed[x], wt, wb);
        const __m256 greenBlend = blendEight(&top.leftGreen[x], &bottom.rightGreen[x],
                                             &bottom.leftGreen[x], &top.rightGreen[x], wt, wb);
        const __m256 blueBlend = blendEight(&top.leftBlue[x], &bottom.rightBlue[x],
                                            &bottom.leftBlue[x], &top.rightBlue[x], wt, wb);
        // Mostly every channel of the eight is at or above zero, and one
        // test covers them all.
        const __m256 zero = _mm256_setzero_ps();
        const __m256 atLeastZero =
            _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(redBlend, zero, _CMP_GE_OQ),
                                        _mm256_cmp_ps(greenBlend, zero, _CMP_GE_OQ)),
                          _mm256_cmp_ps(blueBlend, zero, _CMP_GE_OQ));
        __m256i red, green, blue;
        if (_mm256_movemask_ps(atLeastZero) == 0xff) {
            red = roundEightNonNegative(redBlend);
            green = roundEightNonNegative(greenBlend);
            blue = roundEightNonNegative(blueBlend);
        } else {
            red = roundEight(redBlend);
            green = roundEight(greenBlend);
            blue = roundEight(blueBlend);
        }
        __m256i value = _mm256_or_si256(
            _mm256_or_si256(alpha, _mm256_slli_epi32(_mm256_and_si256(red, byte), 16)),
            _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(green, byte), 8),
                            _mm256_and_si256(blue, byte)));
        if (markUndefined) {
            const __m256i lacks = _mm256_or_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&top.lacksData[x])),
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&bottom.lacksData[x])));
            value = _mm256_or_si256(value, lacks); // white is every bit set
        }
        if (keepKnownPixels) {
            value = _mm256_or_si256(_mm256_and_si256(missing, value),
                                    _mm256_andnot_si256(missing, source));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(target + x), value);
    }
    return x;
}

const KernelCode avx2Code = {
    "AVX2",
    8,
    rowWritersFor([](auto c) { return &writeRow<c.markUndefined, c.keepKnownPixels, c.masked>; }),
    &nextKnown,
    &listKnownWith<&nextKnown>,
    EightLanes::cells,
    &sumCells<EightLanes>,
};

} // namespace

const KernelCode *avx2KernelCode()
{
    return &avx2Code;
}

#else

const KernelCode *avx2KernelCode()
{
    return nullptr;
}

#endif
