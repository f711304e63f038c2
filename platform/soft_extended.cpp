/*
 * Division, the three-way comparison and the double-based path for infinities, NaNs and zero
 * divisors. Division passes a 128-bit quotient and a remainder flag to Round for its single
 * rounding. Comparison goes by sign, then infinity, exponent and significand, which works because
 * finite non-zero significands keep bit 63 set.
 */
#include "extended.h"

#if REDUMIRO_HAS_SOFT_EXTENDED

#include <limits>

namespace redumiro {

double TSoftExtended::Representative() const
{
    // Only the kind, the sign and zero-or-not survive (NaN, infinity, signed zero or ±1), which is
    // all the double operations in Special need.
    double value = 0;
    if (kind_ == TKind::nan)
        value = std::numeric_limits<double>::quiet_NaN();
    else if (kind_ == TKind::infinite)
        value = std::numeric_limits<double>::infinity();
    else if (significand_ != 0)
        value = 1;
    return negative_ ? -value : value;
}

TSoftExtended TSoftExtended::Special(const TSoftExtended& a, const TSoftExtended& b, char operation)
{
    const double x = a.Representative(), y = b.Representative();
    switch (operation) {
    case '+':
        return TSoftExtended(x + y);
    case '*':
        return TSoftExtended(x * y);
    // Any other operation character divides.
    default:
        return TSoftExtended(x / y);
    }
}

TSoftExtended operator/(const TSoftExtended& a, const TSoftExtended& b)
{
    using TKind = TSoftExtended::TKind;
    if (a.kind_ != TKind::finite || b.kind_ != TKind::finite || b.significand_ == 0)
        return TSoftExtended::Special(a, b, '/');
    const bool negative = a.negative_ != b.negative_;
    if (a.significand_ == 0) {
        TSoftExtended zero;
        zero.negative_ = negative;
        return zero;
    }
    // The quotient of the significands with 65 bits or more (one below the 64 kept, for the
    // rounding), and the remainder for everything below that.
    const TSoftExtended::TWide numerator = static_cast<TSoftExtended::TWide>(a.significand_) << 64;
    // Both significands have bit 63 set, so the quotient lies in [2^63, 2^65): 2^63 / 2^63 gives
    // 2^64 (65 bits), while 2^63 / (2^64 - 1) gives 64 bits.
    TSoftExtended::TWide quotient = numerator / b.significand_;
    TSoftExtended::TWide remainder = numerator % b.significand_;
    std::int32_t exponent = a.exponent_ - b.exponent_ - 64;
    // Round treats 64 bits as exact, so one more long-division step adds a 65th bit, and the
    // exponent drops by one to match.
    if ((quotient >> 64) == 0) {
        remainder <<= 1;
        quotient <<= 1;
        if (remainder >= b.significand_) {
            quotient |= 1;
            remainder -= b.significand_;
        }
        --exponent;
    }
    return TSoftExtended::Round(negative, quotient, exponent, remainder != 0);
}

std::partial_ordering operator<=>(const TSoftExtended& a, const TSoftExtended& b)
{
    using TKind = TSoftExtended::TKind;
    if (a.kind_ == TKind::nan || b.kind_ == TKind::nan)
        return std::partial_ordering::unordered;
    const auto signOf = [](const TSoftExtended& v) {
        if (v.IsZero())
            return 0;
        return v.negative_ ? -1 : 1;
    };
    const int sa = signOf(a), sb = signOf(b);
    // Different signs, or two zeros of either sign, are decided by sign alone, so -0 compares
    // equal to +0.
    if (sa != sb || sa == 0)
        return sa <=> sb;
    // Same sign, neither zero: compare the magnitudes (infinity above every finite value).
    std::strong_ordering magnitude = std::strong_ordering::equal;
    const bool ia = a.kind_ == TKind::infinite, ib = b.kind_ == TKind::infinite;
    if (ia || ib)
        magnitude = ia <=> ib;
    else if (a.exponent_ != b.exponent_)
        magnitude = a.exponent_ <=> b.exponent_;
    else
        magnitude = a.significand_ <=> b.significand_;
    // Among negatives the larger magnitude is the smaller value.
    return sa < 0 ? 0 <=> magnitude : magnitude <=> 0;
}

} // namespace redumiro

#endif
