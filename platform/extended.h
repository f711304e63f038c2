// Extended-precision helpers for the arithmetic that is fixed to the bit.
#pragma once

#include <cfloat>
#include <cstdint>

static_assert(LDBL_MANT_DIG == 64, "the reduction arithmetic needs the x87 80-bit long double");

namespace redumiro {

using Extended = long double;

// a / b in extended precision; raises EZeroDivide for x / 0 (x != 0), EInvalidOp for 0 / 0,
// infinity / infinity or NaN operands, EOverflow when the quotient is infinite.
Extended DivideExtended(Extended a, Extended b);

// Truncation toward zero to a 64-bit integer; EInvalidOp when the value is NaN or out of range.
std::int64_t TruncExtended(Extended value);

// Truncation toward zero, then the low 32 bits as a signed integer (what storing the truncated
// value into a 32-bit variable does).
std::int32_t TruncToInt32(Extended value);

namespace detail {
// Whether this processor has the x87 store that truncates whatever the rounding mode (fisttp,
// which came with SSE3).
extern const bool kTruncatingStore;
// TruncToInt32Fast without that store: the value is rounded to a whole number and stepped
// toward zero when rounding went past it.
std::int32_t TruncToInt32Shifted(Extended value);
} // namespace detail

// The same result as TruncToInt32, without switching the FPU's rounding mode for every call:
// meant for inner loops, hence inline. Values outside +-2^52 (and NaN) take the TruncToInt32
// road, so the errors are the same too.
inline std::int32_t TruncToInt32Fast(Extended value)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (detail::kTruncatingStore && value > -0x1p52L && value < 0x1p52L) {
        std::int64_t truncated;
        // The store pops the value off the x87 stack, hence the clobber.
        asm("fisttpll %0" : "=m"(truncated) : "t"(value) : "st");
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(truncated));
    }
#endif
    return detail::TruncToInt32Shifted(value);
}

} // namespace redumiro
