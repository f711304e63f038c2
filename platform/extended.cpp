#include "extended.h"

#include "errors.h"

#include <cmath>

namespace redumiro {

namespace {

bool IsNaN(Extended value)
{
#if REDUMIRO_X87_EXTENDED
    return std::isnan(value);
#else
    return value.IsNaN();
#endif
}

bool IsInfinite(Extended value)
{
#if REDUMIRO_X87_EXTENDED
    return std::isinf(value);
#else
    return value.IsInfinite();
#endif
}

} // namespace

Extended DivideExtended(Extended a, Extended b)
{
    if (IsNaN(a) || IsNaN(b) || (IsInfinite(a) && IsInfinite(b)))
        throw EInvalidOp();
    if (b == 0) {
        if (a == 0)
            throw EInvalidOp();
        throw EZeroDivide();
    }
    const Extended quotient = a / b;
    if (IsInfinite(quotient))
        throw EOverflow();
    return quotient;
}

std::int64_t TruncExtended(Extended value)
{
    // Every value strictly between -(2^63 + 1) and 2^63 truncates into the 64-bit range; both
    // bounds are exact in a 64-bit significand.
#if REDUMIRO_X87_EXTENDED
    constexpr Extended upper = 0x1p63L;
    constexpr Extended lower = -0x1p63L - 1;
#else
    constexpr Extended upper = TSoftExtended::FromParts(false, 1, 63);
    constexpr Extended lower = TSoftExtended::FromParts(true, (std::uint64_t{1} << 63) + 1, 0);
#endif
    if (!(value > lower && value < upper))
        throw EInvalidOp();
#if REDUMIRO_X87_EXTENDED
    return static_cast<std::int64_t>(value);
#else
    const std::uint64_t magnitude = value.TruncatedMagnitude();
    return static_cast<std::int64_t>(value.Negative() ? 0 - magnitude : magnitude);
#endif
}

std::int32_t TruncToInt32(Extended value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(TruncExtended(value)));
}

#if REDUMIRO_X87_EXTENDED
namespace detail {

namespace {

bool HasTruncatingStore()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse3");
}

} // namespace

// Read before this is set (by another file's static initialisation), it is false, and the
// shifted road gives the same results.
const bool kTruncatingStore = HasTruncatingStore();

std::int32_t TruncToInt32Shifted(Extended value)
{
    if (!(value > -0x1p52L && value < 0x1p52L))
        return TruncToInt32(value);
    // Adding 1.5 x 2^63 moves the value into the binade whose spacing is 1, so the sum is rounded
    // to a whole number in the default rounding mode; subtracting it back is exact. The nearest
    // whole number is then stepped toward zero when it lies beyond the value.
    constexpr Extended shifter = 0x1.8p63L;
    Extended whole = (value + shifter) - shifter;
    if (value >= 0 && whole > value)
        whole -= 1;
    else if (value < 0 && whole < value)
        whole += 1;
    // `whole` is an integer below 2^52: the conversion through double is exact and needs no
    // rounding-mode change.
    const auto truncated = static_cast<std::int64_t>(static_cast<double>(whole));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(truncated));
}

} // namespace detail
#endif

} // namespace redumiro
