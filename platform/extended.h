// Extended-precision helpers for the arithmetic that is fixed to the bit, and the choice of the
// extended type: the x87 unit's `long double` on x86, the exact software equivalent
// (soft_extended.h) on every other processor, or on x86 too when the build asks for it
// (REDUMIRO_SOFT_EXTENDED, the CMake option of that name). Both give the same bits.
#pragma once

#include <cfloat>
#include <cstdint>

#if !defined(REDUMIRO_SOFT_EXTENDED) && LDBL_MANT_DIG == 64 && defined(__GNUC__) &&                                  \
    (defined(__x86_64__) || defined(__i386__))
#define REDUMIRO_X87_EXTENDED 1
#else
#define REDUMIRO_X87_EXTENDED 0
#endif

// The software type is there wherever it can be built (tests hold the two against each other).
#if defined(__SIZEOF_INT128__) && DBL_MANT_DIG == 53 && FLT_RADIX == 2
#define REDUMIRO_HAS_SOFT_EXTENDED 1
#include "soft_extended.h"
#else
#define REDUMIRO_HAS_SOFT_EXTENDED 0
#endif

#if !REDUMIRO_X87_EXTENDED && !REDUMIRO_HAS_SOFT_EXTENDED
#error "Redumiro's arithmetic needs either the x87 unit's extended type (x86 with GCC or Clang) or IEEE doubles and 128-bit integers (a 64-bit processor with GCC or Clang) for its software equivalent"
#endif

namespace redumiro {

#if REDUMIRO_X87_EXTENDED
using Extended = long double;
inline Extended Abs(Extended value)
{
    return __builtin_fabsl(value);
}
// 0.000001 in extended precision.
inline constexpr Extended kOneMillionth = 0.000001L;
#else
using Extended = TSoftExtended;
// 0.000001 rounded to a 64-bit significand, as the x87 unit reads the constant.
inline constexpr Extended kOneMillionth = TSoftExtended::FromParts(false, 0x8637bd05af6c69b6, -83);
#endif

// True when `Extended` is the x87 unit's type.
constexpr bool kExtendedIsX87 = REDUMIRO_X87_EXTENDED != 0;

// a / b in extended precision; raises EZeroDivide for x / 0 (x != 0), EInvalidOp for 0 / 0,
// infinity / infinity or NaN operands, EOverflow when the quotient is infinite.
Extended DivideExtended(Extended a, Extended b);

// Truncation toward zero to a 64-bit integer; EInvalidOp when the value is NaN or out of range.
std::int64_t TruncExtended(Extended value);

// Truncation toward zero, then the low 32 bits as a signed integer (what storing the truncated
// value into a 32-bit variable does).
std::int32_t TruncToInt32(Extended value);

#if REDUMIRO_X87_EXTENDED
namespace detail {
// Whether this processor has the x87 store that truncates whatever the rounding mode (fisttp,
// which came with SSE3).
extern const bool kTruncatingStore;
// TruncToInt32Fast without that store: the value is rounded to a whole number and stepped
// toward zero when rounding went past it.
std::int32_t TruncToInt32Shifted(Extended value);
} // namespace detail
#endif

// The same result as TruncToInt32, without switching the FPU's rounding mode for every call:
// meant for inner loops, hence inline. Values outside +-2^52 (and NaN) take the TruncToInt32
// road, so the errors are the same too.
inline std::int32_t TruncToInt32Fast(Extended value)
{
#if REDUMIRO_X87_EXTENDED
    if (detail::kTruncatingStore && value > -0x1p52L && value < 0x1p52L) {
        std::int64_t truncated;
        // The store pops the value off the x87 stack, hence the clobber.
        asm("fisttpll %0" : "=m"(truncated) : "t"(value) : "st");
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(truncated));
    }
    return detail::TruncToInt32Shifted(value);
#else
    // Below 2^52 in magnitude the software value truncates by a shift.
    if (!value.IsNaN() && !value.IsInfinite() && (value.IsZero() || value.Exponent() < 52 - 63)) {
        const auto magnitude = static_cast<std::uint32_t>(value.TruncatedMagnitude());
        return static_cast<std::int32_t>(value.Negative() ? 0u - magnitude : magnitude);
    }
    return TruncToInt32(value);
#endif
}

} // namespace redumiro
