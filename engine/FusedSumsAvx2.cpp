// The four-lane road of FusedSums.h, built with AVX2 and FMA (and run only where the processor
// has them). Nothing here but the vector body: see FusedSumsKernel.h for why it is exact.
#include <immintrin.h>

#include "FusedSumsKernel.h"
#include "WriteCells.h"

namespace redumiro {

namespace {

struct TAvx2 {
    static constexpr int kLanes = 4;
    using D = __m256d;
    using M = __m256d;

    static D Broadcast(double value) { return _mm256_set1_pd(value); }
    static D Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, D v) { _mm256_storeu_pd(p, v); }
    static D FusedMultiplyAdd(D a, D b, D c) { return _mm256_fmadd_pd(a, b, c); }
    static D FusedMultiplySubtract(D a, D b, D c) { return _mm256_fmsub_pd(a, b, c); }
    static D Multiply(D a, D b) { return _mm256_mul_pd(a, b); }
    static D Add(D a, D b) { return _mm256_add_pd(a, b); }
    static D Subtract(D a, D b) { return _mm256_sub_pd(a, b); }
    static D Max(D a, D b) { return _mm256_max_pd(a, b); }
    static D Min(D a, D b) { return _mm256_min_pd(a, b); }

    // Eight bytes per lane.
    using P = __m256i;
    static __m128i LoadPositions(const std::int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static P LoadShifts(const std::int64_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static P Gather(const std::uint8_t* base, __m128i positions)
    {
        return _mm256_i32gather_epi64(reinterpret_cast<const long long*>(base), positions, 1);
    }
    static P ShiftRight(P v, P bits) { return _mm256_srlv_epi64(v, bits); }
    // A step's pixel: its bytes in the lowest three of the lane.
    using I = __m256i;
    static I First(P pixels) { return pixels; }
    static I Second(P pixels) { return _mm256_srli_epi64(pixels, 24); }
    // The byte at `Bits` as a double: put under the exponent of 2^52, which is then taken away.
    template <int Bits>
    static D Byte(I pixel)
    {
        const __m256i magic = _mm256_set1_epi64x(0x4330000000000000);
        const __m256i byte = _mm256_and_si256(_mm256_srli_epi64(pixel, Bits), _mm256_set1_epi64x(0xff));
        return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(byte, magic)), _mm256_castsi256_pd(magic));
    }

    static M Greater(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static M NoLane() { return _mm256_setzero_pd(); }
    static M Or(M a, M b) { return _mm256_or_pd(a, b); }
    static bool Any(M m) { return _mm256_movemask_pd(m) != 0; }
    // s odd and RN53(s + e * nudge) != s.
    static M Suspect(D s, D residual, D nudge)
    {
        const D moved = _mm256_cmp_pd(_mm256_fmadd_pd(residual, nudge, s), s, _CMP_NEQ_UQ);
        const D odd = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(s), 63));
        return _mm256_and_pd(moved, odd);
    }

    // Four cells (red, green, blue, weight each) to one vector per channel and back: the same
    // 4 x 4 transposition both ways.
    static void Transpose(D& a, D& b, D& c, D& d)
    {
        const D ab0 = _mm256_unpacklo_pd(a, b), ab1 = _mm256_unpackhi_pd(a, b);
        const D cd0 = _mm256_unpacklo_pd(c, d), cd1 = _mm256_unpackhi_pd(c, d);
        a = _mm256_permute2f128_pd(ab0, cd0, 0x20);
        b = _mm256_permute2f128_pd(ab1, cd1, 0x20);
        c = _mm256_permute2f128_pd(ab0, cd0, 0x31);
        d = _mm256_permute2f128_pd(ab1, cd1, 0x31);
    }
    static void LoadCells(const double* cells, D& red, D& green, D& blue, D& weight)
    {
        red = _mm256_loadu_pd(cells);
        green = _mm256_loadu_pd(cells + 4);
        blue = _mm256_loadu_pd(cells + 8);
        weight = _mm256_loadu_pd(cells + 12);
        Transpose(red, green, blue, weight);
    }
    static void StoreCells(double* cells, D red, D green, D blue, D weight)
    {
        Transpose(red, green, blue, weight);
        _mm256_storeu_pd(cells, red);
        _mm256_storeu_pd(cells + 4, green);
        _mm256_storeu_pd(cells + 8, blue);
        _mm256_storeu_pd(cells + 12, weight);
    }
};

} // namespace

void AccumulateLanesAvx2(const TLaneWork& work)
{
    AccumulateGroups<TAvx2>(work);
}

// WriteCellsPortable's steps four cells at a time (see WriteCells.h for why they are exact).
std::int32_t WriteCellsAvx2(const double* cells, const double* weights, std::int32_t width, double redLimit,
                            std::uint8_t* scanLine, std::int32_t* again)
{
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d near = _mm256_set1_pd(0x1p-30);
    const __m256d far = _mm256_set1_pd(1 - 0x1p-30);
    const __m256d cap = _mm256_set1_pd(255);
    const __m256d limit = _mm256_set1_pd(redLimit);
    // b0 b1 b2 b3 g0 g1 g2 g3 r0 r1 r2 r3 to b0 g0 r0 b1 g1 r1 ...
    const __m128i interleave = _mm_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
    std::int32_t count = 0;
    std::int32_t j = 0;
    for (; j + 4 <= width; j += 4, cells += 16) {
        __m256d red = _mm256_loadu_pd(cells), green = _mm256_loadu_pd(cells + 4);
        __m256d blue = _mm256_loadu_pd(cells + 8), weight = _mm256_loadu_pd(cells + 12);
        TAvx2::Transpose(red, green, blue, weight);
        if (weights)
            weight = _mm256_loadu_pd(weights + j);
        const __m256d noPixel = _mm256_cmp_pd(weight, limit, _CMP_LE_OQ);
        __m256d unsure = _mm256_setzero_pd();
        __m128i values[3];
        const __m256d sums[3] = {blue, green, red};
        for (int ch = 0; ch < 3; ++ch) {
            const __m256d shifted = _mm256_add_pd(_mm256_div_pd(sums[ch], weight), half);
            const __m256d whole = _mm256_floor_pd(shifted);
            const __m256d fraction = _mm256_sub_pd(shifted, whole);
            unsure = _mm256_or_pd(unsure, _mm256_or_pd(_mm256_cmp_pd(fraction, near, _CMP_LT_OQ),
                                                       _mm256_cmp_pd(fraction, far, _CMP_GT_OQ)));
            values[ch] = _mm256_cvttpd_epi32(_mm256_min_pd(whole, cap));
        }
        // No pixel: blue 0, green 0, red 255.
        const __m128i none = _mm256_castsi256_si128(
            _mm256_permutevar8x32_epi32(_mm256_castpd_si256(noPixel), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
        values[0] = _mm_andnot_si128(none, values[0]);
        values[1] = _mm_andnot_si128(none, values[1]);
        values[2] = _mm_or_si128(_mm_andnot_si128(none, values[2]), _mm_and_si128(none, _mm_set1_epi32(255)));
        const __m128i bytes = _mm_shuffle_epi8(
            _mm_packus_epi16(_mm_packus_epi32(values[0], values[1]), _mm_packus_epi32(values[2], _mm_setzero_si128())),
            interleave);
        alignas(16) std::uint8_t pixels[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels), bytes);
        for (int b = 0; b < 12; ++b)
            scanLine[3 * j + b] = pixels[b];
        const int redo = _mm256_movemask_pd(_mm256_andnot_pd(noPixel, unsure));
        for (int l = 0; l < 4; ++l)
            if (redo & (1 << l))
                again[count++] = j + l;
    }
    for (; j < width; ++j)
        again[count++] = j;
    return count;
}

} // namespace redumiro
