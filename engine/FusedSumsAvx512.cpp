// The eight-lane road of FusedSums.h, built with AVX-512 F (and run only where the processor has
// it). Nothing here but the vector body: see FusedSumsKernel.h for why it is exact.
// GCC 12 takes the deliberately undefined start value inside its own AVX-512 intrinsics for an
// uninitialised variable.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include "FusedSumsKernel.h"

namespace redumiro {

namespace {

struct TAvx512 {
    static constexpr int kLanes = 8;
    using D = __m512d;
    using M = __mmask8;

    static D Broadcast(double value) { return _mm512_set1_pd(value); }
    static D Load(const double* p) { return _mm512_loadu_pd(p); }
    static void Store(double* p, D v) { _mm512_storeu_pd(p, v); }
    static D FusedMultiplyAdd(D a, D b, D c) { return _mm512_fmadd_pd(a, b, c); }
    static D FusedMultiplySubtract(D a, D b, D c) { return _mm512_fmsub_pd(a, b, c); }
    static D Multiply(D a, D b) { return _mm512_mul_pd(a, b); }
    static D Add(D a, D b) { return _mm512_add_pd(a, b); }
    static D Subtract(D a, D b) { return _mm512_sub_pd(a, b); }
    static D Max(D a, D b) { return _mm512_max_pd(a, b); }
    static D Min(D a, D b) { return _mm512_min_pd(a, b); }

    // Eight bytes per lane.
    using P = __m512i;
    static __m256i LoadPositions(const std::int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static P LoadShifts(const std::int64_t* p) { return _mm512_loadu_si512(p); }
    static P Gather(const std::uint8_t* base, __m256i positions) { return _mm512_i32gather_epi64(positions, base, 1); }
    static P ShiftRight(P v, P bits) { return _mm512_srlv_epi64(v, bits); }
    // A step's pixel: its bytes in the lowest three of a 32-bit lane (half the width of the
    // eight-byte reads, so the byte work is cheaper).
    using I = __m256i;
    static I First(P pixels) { return _mm512_cvtepi64_epi32(pixels); }
    static I Second(P pixels) { return _mm512_cvtepi64_epi32(_mm512_srli_epi64(pixels, 24)); }
    template <int Bits>
    static D Byte(I pixel)
    {
        return _mm512_cvtepi32_pd(_mm256_and_si256(_mm256_srli_epi32(pixel, Bits), _mm256_set1_epi32(0xff)));
    }

    static M Greater(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static M NoLane() { return 0; }
    static M Or(M a, M b) { return static_cast<M>(a | b); }
    static bool Any(M m) { return m != 0; }
    // s odd and RN53(s + e * nudge) != s.
    static M Suspect(D s, D residual, D nudge)
    {
        const M odd = _mm512_test_epi64_mask(_mm512_castpd_si512(s), _mm512_set1_epi64(1));
        return _mm512_mask_cmp_pd_mask(odd, _mm512_fmadd_pd(residual, nudge, s), s, _CMP_NEQ_UQ);
    }

    // Eight cells (red, green, blue, weight each; two cells to a vector) to one vector per
    // channel. Each pair of cell vectors gives the first four cells' red and green, then their
    // blue and weight; the halves of two such vectors make one channel.
    static void LoadCells(const double* cells, D& red, D& green, D& blue, D& weight)
    {
        const __m512i redGreen = _mm512_setr_epi64(0, 4, 8, 12, 1, 5, 9, 13);
        const __m512i blueWeight = _mm512_setr_epi64(2, 6, 10, 14, 3, 7, 11, 15);
        const D c01 = _mm512_loadu_pd(cells), c23 = _mm512_loadu_pd(cells + 8);
        const D c45 = _mm512_loadu_pd(cells + 16), c67 = _mm512_loadu_pd(cells + 24);
        const D rg0 = _mm512_permutex2var_pd(c01, redGreen, c23), bw0 = _mm512_permutex2var_pd(c01, blueWeight, c23);
        const D rg1 = _mm512_permutex2var_pd(c45, redGreen, c67), bw1 = _mm512_permutex2var_pd(c45, blueWeight, c67);
        red = _mm512_shuffle_f64x2(rg0, rg1, 0x44);
        green = _mm512_shuffle_f64x2(rg0, rg1, 0xee);
        blue = _mm512_shuffle_f64x2(bw0, bw1, 0x44);
        weight = _mm512_shuffle_f64x2(bw0, bw1, 0xee);
    }
    // The way back: the first four cells' red and green, and so on, then two cells per vector.
    static void StoreCells(double* cells, D red, D green, D blue, D weight)
    {
        const __m512i first = _mm512_setr_epi64(0, 4, 8, 12, 1, 5, 9, 13);
        const __m512i second = _mm512_setr_epi64(2, 6, 10, 14, 3, 7, 11, 15);
        const D rg0 = _mm512_shuffle_f64x2(red, green, 0x44), rg1 = _mm512_shuffle_f64x2(red, green, 0xee);
        const D bw0 = _mm512_shuffle_f64x2(blue, weight, 0x44), bw1 = _mm512_shuffle_f64x2(blue, weight, 0xee);
        _mm512_storeu_pd(cells, _mm512_permutex2var_pd(rg0, first, bw0));
        _mm512_storeu_pd(cells + 8, _mm512_permutex2var_pd(rg0, second, bw0));
        _mm512_storeu_pd(cells + 16, _mm512_permutex2var_pd(rg1, first, bw1));
        _mm512_storeu_pd(cells + 24, _mm512_permutex2var_pd(rg1, second, bw1));
    }
};

} // namespace

void AccumulateLanesAvx512(const TLaneWork& work)
{
    AccumulateGroups<TAvx512>(work);
}

} // namespace redumiro
