// The two-lane road of FusedSums.h, arm64's Advanced SIMD (every arm64 processor has it, with
// its fused multiply-add). Nothing here but the vector operations: see FusedSumsKernel.h for why
// the sums are exact.
#include <arm_neon.h>

#include <cstring>

#include "FusedSumsKernel.h"

namespace redumiro {

namespace {

struct TNeon {
    static constexpr int kLanes = 2;
    using D = float64x2_t;
    using M = uint64x2_t;

    static D Broadcast(double value) { return vdupq_n_f64(value); }
    static D Load(const double* p) { return vld1q_f64(p); }
    static void Store(double* p, D v) { vst1q_f64(p, v); }
    // a * b + c and a * b - c, rounded once (negating c is exact).
    static D FusedMultiplyAdd(D a, D b, D c) { return vfmaq_f64(c, a, b); }
    static D FusedMultiplySubtract(D a, D b, D c) { return vfmaq_f64(vnegq_f64(c), a, b); }
    static D Multiply(D a, D b) { return vmulq_f64(a, b); }
    static D Add(D a, D b) { return vaddq_f64(a, b); }
    static D Subtract(D a, D b) { return vsubq_f64(a, b); }
    static D Max(D a, D b) { return vmaxq_f64(a, b); }
    static D Min(D a, D b) { return vminq_f64(a, b); }

    // Eight bytes per lane, read one lane at a time (there is no gather).
    using P = uint64x2_t;
    static const std::int32_t* LoadPositions(const std::int32_t* p) { return p; }
    static int64x2_t LoadShifts(const std::int64_t* p) { return vld1q_s64(p); }
    static P Gather(const std::uint8_t* base, const std::int32_t* positions)
    {
        std::uint64_t first, second;
        std::memcpy(&first, base + positions[0], sizeof first);
        std::memcpy(&second, base + positions[1], sizeof second);
        return vcombine_u64(vcreate_u64(first), vcreate_u64(second));
    }
    // A shift left by a negative count shifts right.
    static P ShiftRight(P v, int64x2_t bits) { return vshlq_u64(v, vnegq_s64(bits)); }
    // A step's pixel: its bytes in the lowest three of the lane.
    using I = uint64x2_t;
    static I First(P pixels) { return pixels; }
    static I Second(P pixels) { return vshrq_n_u64(pixels, 24); }
    template <int Bits>
    static D Byte(I pixel)
    {
        if constexpr (Bits != 0)
            pixel = vshrq_n_u64(pixel, Bits);
        return vcvtq_f64_u64(vandq_u64(pixel, vdupq_n_u64(0xff)));
    }

    static M Greater(D a, D b) { return vcgtq_f64(a, b); }
    static M NoLane() { return vdupq_n_u64(0); }
    static M Or(M a, M b) { return vorrq_u64(a, b); }
    static bool Any(M m) { return (vgetq_lane_u64(m, 0) | vgetq_lane_u64(m, 1)) != 0; }
    // s odd and RN53(s + e * nudge) != s.
    static M Suspect(D s, D residual, D nudge)
    {
        const M same = vceqq_f64(vfmaq_f64(s, residual, nudge), s);
        const M odd = vtstq_u64(vreinterpretq_u64_f64(s), vdupq_n_u64(1));
        return vbicq_u64(odd, same);
    }

    // Two cells (red, green, blue, weight each) to one vector per channel and back.
    static void LoadCells(const double* cells, D& red, D& green, D& blue, D& weight)
    {
        const float64x2x4_t channels = vld4q_f64(cells);
        red = channels.val[0];
        green = channels.val[1];
        blue = channels.val[2];
        weight = channels.val[3];
    }
    static void StoreCells(double* cells, D red, D green, D blue, D weight)
    {
        vst4q_f64(cells, float64x2x4_t{{red, green, blue, weight}});
    }
};

} // namespace

void AccumulateLanesNeon(const TLaneWork& work)
{
    AccumulateGroups<TNeon>(work);
}

} // namespace redumiro
