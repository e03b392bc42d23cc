// The reconstruction kernel's code for processors with AVX-512 F and BW,
// compiled with their flags (src/transform/CMakeLists.txt) and called only
// once the processor is known to have them: dense rows summed sixteen cells
// at a time, in vectors twice as wide as AVX2's. The rows are written and
// the known pixels found by the AVX2 code. Uses no inline function of a
// shared header (kernelcode.h).

#include "transform/kernelcode.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "transform/densecellsums.h"

namespace {

// Zero-masking forms of the intrinsics with every lane kept give what the
// plain forms give; GCC 12 builds the plain ones on an undefined vector,
// which its -Wuninitialized reports.
const __mmask16 everyLane = 0xFFFF;
const __mmask8 everyQuadword = 0xFF;
const int alphaBits = int(0xff000000u);

// Indices that join the low (or the high) halves of two vectors.
inline __m512i lowHalves()
{
    return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
}

inline __m512i highHalves()
{
    return _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
}

// Eight pixels a radius apart from `pixels` on, in order.
inline __m256i everyRadius(const QRgb *pixels, int radius)
{
    return _mm256_setr_epi32(int(pixels[0]), int(pixels[radius]), int(pixels[2 * radius]),
                             int(pixels[3 * radius]), int(pixels[4 * radius]),
                             int(pixels[5 * radius]), int(pixels[6 * radius]),
                             int(pixels[7 * radius]));
}

// The dense sums' lanes (densecellsums.h): lane j follows cell c + j, in
// order.
struct SixteenLanes
{
    static constexpr int cells = 16;
    typedef __m512 Vector;
    typedef __m512i Ints;
    typedef __mmask16 Known;

    struct Nodes
    {
        __m512 weight, red, green, blue;
    };

    struct Column
    {
        __m512 red, green, blue;
        Known known;
    };

    static Nodes loadNodes(const NodeSums *nodes)
    {
        const float *values = reinterpret_cast<const float *>(nodes);
        // Weights and reds, then greens and blues, of four nodes from each
        // of two vectors; then the halves of two such joined.
        const __m512i weightsAndReds =
            _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
        const __m512i greensAndBlues =
            _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
        const __m512 m0 = _mm512_loadu_ps(values);
        const __m512 m1 = _mm512_loadu_ps(values + 16);
        const __m512 m2 = _mm512_loadu_ps(values + 32);
        const __m512 m3 = _mm512_loadu_ps(values + 48);
        const __m512 firstWr = _mm512_permutex2var_ps(m0, weightsAndReds, m1);
        const __m512 firstGb = _mm512_permutex2var_ps(m0, greensAndBlues, m1);
        const __m512 lastWr = _mm512_permutex2var_ps(m2, weightsAndReds, m3);
        const __m512 lastGb = _mm512_permutex2var_ps(m2, greensAndBlues, m3);
        return Nodes{ _mm512_permutex2var_ps(firstWr, lowHalves(), lastWr),
                      _mm512_permutex2var_ps(firstWr, highHalves(), lastWr),
                      _mm512_permutex2var_ps(firstGb, lowHalves(), lastGb),
                      _mm512_permutex2var_ps(firstGb, highHalves(), lastGb) };
    }

    static void storeNodes(const Nodes &sums, NodeSums *nodes)
    {
        float *values = reinterpret_cast<float *>(nodes);
        // Nodes 0 to 3 and 4 to 7 of eight weights, reds (at 8), greens (at
        // 16) and blues (at 24).
        const __m512i firstFour =
            _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
        const __m512i lastFour =
            _mm512_setr_epi32(4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31);
        const __m512 firstWr = _mm512_permutex2var_ps(sums.weight, lowHalves(), sums.red);
        const __m512 lastWr = _mm512_permutex2var_ps(sums.weight, highHalves(), sums.red);
        const __m512 firstGb = _mm512_permutex2var_ps(sums.green, lowHalves(), sums.blue);
        const __m512 lastGb = _mm512_permutex2var_ps(sums.green, highHalves(), sums.blue);
        _mm512_storeu_ps(values, _mm512_permutex2var_ps(firstWr, firstFour, firstGb));
        _mm512_storeu_ps(values + 16, _mm512_permutex2var_ps(firstWr, lastFour, firstGb));
        _mm512_storeu_ps(values + 32, _mm512_permutex2var_ps(lastWr, firstFour, lastGb));
        _mm512_storeu_ps(values + 48, _mm512_permutex2var_ps(lastWr, lastFour, lastGb));
    }

    static Nodes broadcastNode(const NodeSums &node)
    {
        return Nodes{ _mm512_set1_ps(node[0]), _mm512_set1_ps(node[1]), _mm512_set1_ps(node[2]),
                      _mm512_set1_ps(node[3]) };
    }

    // Right node j is left node j + 1, and the last one goes to lane 0.
    static Nodes movedToLeftLanes(const Nodes &right)
    {
        const __m512i order =
            _mm512_setr_epi32(15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
        return Nodes{ _mm512_maskz_permutexvar_ps(everyLane, order, right.weight),
                      _mm512_maskz_permutexvar_ps(everyLane, order, right.red),
                      _mm512_maskz_permutexvar_ps(everyLane, order, right.green),
                      _mm512_maskz_permutexvar_ps(everyLane, order, right.blue) };
    }

    static Nodes leftNodes(const Nodes &moved, const Nodes &movedBefore)
    {
        return Nodes{ _mm512_mask_mov_ps(moved.weight, 1, movedBefore.weight),
                      _mm512_mask_mov_ps(moved.red, 1, movedBefore.red),
                      _mm512_mask_mov_ps(moved.green, 1, movedBefore.green),
                      _mm512_mask_mov_ps(moved.blue, 1, movedBefore.blue) };
    }

    static NodeSums firstLane(const Nodes &nodes)
    {
        return NodeSums{ _mm512_cvtss_f32(nodes.weight), _mm512_cvtss_f32(nodes.red),
                         _mm512_cvtss_f32(nodes.green), _mm512_cvtss_f32(nodes.blue) };
    }

    static Ints pixelsOfCells(const QRgb *pixels, int radius)
    {
        return _mm512_maskz_inserti64x4(everyQuadword,
                                        _mm512_castsi256_si512(everyRadius(pixels, radius)),
                                        everyRadius(pixels + 8 * radius, radius), 1);
    }

    static Known known(Ints maskPixels)
    {
        const __m512i alpha = _mm512_set1_epi32(alphaBits);
        return _mm512_cmpneq_epi32_mask(_mm512_and_si512(maskPixels, alpha), alpha);
    }

    static Ints knownOnly(Ints values, Known known)
    {
        return _mm512_maskz_mov_epi32(known, values);
    }

    static Vector knownOnly(Vector values, Known known)
    {
        return _mm512_maskz_mov_ps(known, values);
    }

    static void channels(Ints values, Column &column)
    {
        const __m512i redBytes = _mm512_maskz_broadcast_i32x4(everyLane, channelBytes(2));
        const __m512i greenBytes = _mm512_maskz_broadcast_i32x4(everyLane, channelBytes(1));
        column.red = _mm512_maskz_cvtepi32_ps(everyLane, _mm512_shuffle_epi8(values, redBytes));
        column.green =
            _mm512_maskz_cvtepi32_ps(everyLane, _mm512_shuffle_epi8(values, greenBytes));
        column.blue = _mm512_maskz_cvtepi32_ps(
            everyLane, _mm512_and_si512(values, _mm512_set1_epi32(0xff)));
    }

    static Vector broadcast(float weight) { return _mm512_set1_ps(weight); }

    // The largest alpha byte of the pixels, as in the AVX2 code, sixteen
    // pixels an instruction.
    static bool anyMissing(const QRgb *mask, int count)
    {
        const __m512i alpha = _mm512_set1_epi32(alphaBits);
        __m512i largest = _mm512_setzero_si512();
        for (int i = 0; i < count; i += 16)
            largest = _mm512_max_epu8(largest, _mm512_loadu_si512(mask + i));
        return _mm512_cmpeq_epi32_mask(_mm512_and_si512(largest, alpha), alpha) != 0;
    }
};

const KernelCode avx512Code = {
    "AVX-512",
    0,
    { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr },
    nullptr,
    nullptr,
    SixteenLanes::cells,
    &sumCells<SixteenLanes>,
};

} // namespace

const KernelCode *avx512KernelCode()
{
    return &avx512Code;
}

#else

const KernelCode *avx512KernelCode()
{
    return nullptr;
}

#endif
