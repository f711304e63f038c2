// TSoftExtended: the x87 unit's extended type (64-bit significand, round to nearest even) in
// software, for processors that have no such type.
//
// What it covers, and why that is enough
// --------------------------------------
// The arithmetic fixed to the bit forms its intermediates in extended precision and rounds a
// value to double only when it is stored. Its operands are 32-bit integers, doubles, and the
// results of one to three additions, subtractions, multiplications or divisions of them; the
// results are stored as doubles, truncated toward zero, or compared. On the x87 unit (precision
// control at 64 bits, the Linux default) every such operation is IEEE's: the exact result rounded
// once to a 64-bit significand, ties to even. This type does exactly that, and nothing more:
//   - values: sign, a 64-bit significand with its top bit set (or zero) and a 32-bit exponent;
//     infinities and NaN only as the double operands they come from (an x87 operation on them
//     gives what the double operation gives, which is what happens here too);
//   - +, -, *, /: the exact result is formed in 128 bits (with a sticky bit for what lies below
//     them) and rounded once to 64 bits, ties to even; zeros take IEEE's signs (x - x is +0);
//   - the conversion to double (what storing does): the 64-bit value rounded to 53 bits, ties to
//     even, to a subnormal or zero below the doubles' normal range and to infinity above it;
//   - comparisons and the absolute value, exact.
// The x87 unit's exponent range (about 2^-16382 to 2^16384) is wider than anything these
// operands reach: the product of two doubles stays within 2^-2148 to 2^2048. Results beyond its
// top become infinity as on the x87 unit (DivideExtended then raises EOverflow); its bottom is
// never reached, so there is no denormal extended value here.
//
// The raising of errors (division by zero, 0 / 0, invalid conversions) lives in extended.h's
// functions, as it does on the x87 road: the operators here give infinity or NaN as the masked
// x87 unit would, and nothing in the engine lets one reach them.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>

namespace redumiro {

class TSoftExtended {
public:
    constexpr TSoftExtended() = default;

    // Exact: every integer of up to 64 bits fits a 64-bit significand.
    template <std::integral T>
    constexpr TSoftExtended(T value)
    {
        if (value == 0)
            return;
        negative_ = value < 0;
        std::uint64_t magnitude = static_cast<std::uint64_t>(value);
        if (negative_)
            magnitude = 0 - magnitude;
        const int zeros = std::countl_zero(magnitude);
        significand_ = magnitude << zeros;
        exponent_ = -zeros;
    }

    // Exact, as loading a double onto the x87 stack is.
    TSoftExtended(double value);

    // significand * 2^exponent, exactly (significand != 0 need not be normalised).
    static constexpr TSoftExtended FromParts(bool negative, std::uint64_t significand, std::int32_t exponent)
    {
        TSoftExtended result(significand);
        result.exponent_ += exponent;
        result.negative_ = negative;
        return result;
    }

    // Rounded to the nearest double, ties to even: what storing an extended value does.
    explicit operator double() const;

    bool IsNaN() const { return kind_ == TKind::nan; }
    bool IsInfinite() const { return kind_ == TKind::infinite; }
    bool IsZero() const { return kind_ == TKind::finite && significand_ == 0; }
    bool Negative() const { return negative_; }
    // For a finite non-zero value: value = Significand() * 2^Exponent(), bit 63 set.
    std::uint64_t Significand() const { return significand_; }
    std::int32_t Exponent() const { return exponent_; }

    // Toward zero; the value must be finite and strictly between -2^64 and 2^64 (the caller
    // checks the range it needs). The magnitude, with the sign apart.
    std::uint64_t TruncatedMagnitude() const
    {
        if (significand_ == 0 || exponent_ <= -64)
            return 0;
        return exponent_ >= 0 ? significand_ : significand_ >> -exponent_;
    }

    TSoftExtended operator-() const
    {
        TSoftExtended result = *this;
        result.negative_ = !negative_;
        return result;
    }
    friend TSoftExtended Abs(TSoftExtended value)
    {
        value.negative_ = false;
        return value;
    }

    friend TSoftExtended operator+(const TSoftExtended& a, const TSoftExtended& b) { return Add(a, b, b.negative_); }
    friend TSoftExtended operator-(const TSoftExtended& a, const TSoftExtended& b) { return Add(a, b, !b.negative_); }
    friend TSoftExtended operator*(const TSoftExtended& a, const TSoftExtended& b);
    friend TSoftExtended operator/(const TSoftExtended& a, const TSoftExtended& b);

    friend std::partial_ordering operator<=>(const TSoftExtended& a, const TSoftExtended& b);
    friend bool operator==(const TSoftExtended& a, const TSoftExtended& b) { return (a <=> b) == 0; }

private:
    enum class TKind : std::uint8_t { finite, infinite, nan };
    using TWide = unsigned __int128;

    // a + b, with b's sign taken as `bNegative`.
    static TSoftExtended Add(const TSoftExtended& a, const TSoftExtended& b, bool bNegative);
    // magnitude * 2^exponent, plus something less than 2^exponent when `sticky`, rounded to 64
    // bits. With `sticky`, the magnitude must have more than 64 bits.
    static TSoftExtended Round(bool negative, TWide magnitude, std::int32_t exponent, bool sticky);
    // An operation on an infinity or a NaN (or a division by zero), done in doubles: only the
    // signs and the zeros of the finite operands matter then.
    static TSoftExtended Special(const TSoftExtended& a, const TSoftExtended& b, char operation);
    double Representative() const;

    std::uint64_t significand_ = 0;
    std::int32_t exponent_ = 0;
    bool negative_ = false;
    TKind kind_ = TKind::finite;
};

inline TSoftExtended::TSoftExtended(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    negative_ = (bits >> 63) != 0;
    const auto field = static_cast<std::int32_t>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (field == 0x7ff) {
        kind_ = fraction == 0 ? TKind::infinite : TKind::nan;
    } else if (field != 0) {
        significand_ = (fraction | (std::uint64_t{1} << 52)) << 11;
        exponent_ = field - 1086;
    } else if (fraction != 0) {
        const int zeros = std::countl_zero(fraction);
        significand_ = fraction << zeros;
        exponent_ = -1074 - zeros;
    }
}

inline TSoftExtended TSoftExtended::Round(bool negative, TWide magnitude, std::int32_t exponent, bool sticky)
{
    TSoftExtended result;
    result.negative_ = negative;
    const auto high = static_cast<std::uint64_t>(magnitude >> 64);
    if (high == 0) {
        // At most 64 bits: exact.
        const auto low = static_cast<std::uint64_t>(magnitude);
        const int zeros = std::countl_zero(low);
        result.significand_ = low << zeros;
        result.exponent_ = exponent - zeros;
        return result;
    }
    const int zeros = std::countl_zero(high);
    const TWide aligned = magnitude << zeros;
    std::uint64_t kept = static_cast<std::uint64_t>(aligned >> 64);
    const auto dropped = static_cast<std::uint64_t>(aligned);
    exponent += 64 - zeros;
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    if (dropped > half || (dropped == half && (sticky || (kept & 1)))) {
        if (++kept == 0) {
            kept = half;
            ++exponent;
        }
    }
    result.significand_ = kept;
    result.exponent_ = exponent;
    // Past the x87 unit's largest exponent the result is infinite, as it is there.
    if (exponent > 16383 - 63)
        result.kind_ = TKind::infinite;
    return result;
}

inline TSoftExtended TSoftExtended::Add(const TSoftExtended& a, const TSoftExtended& b, bool bNegative)
{
    if (a.kind_ != TKind::finite || b.kind_ != TKind::finite)
        return Special(a, bNegative != b.negative_ ? -b : b, '+');
    if (b.significand_ == 0) {
        if (a.significand_ != 0)
            return a;
        // Zeros: -0 only when both are.
        TSoftExtended zero;
        zero.negative_ = a.negative_ && bNegative;
        return zero;
    }
    if (a.significand_ == 0) {
        TSoftExtended result = b;
        result.negative_ = bNegative;
        return result;
    }
    // Larger magnitude first.
    const bool swap = a.exponent_ < b.exponent_ || (a.exponent_ == b.exponent_ && a.significand_ < b.significand_);
    const TSoftExtended& larger = swap ? b : a;
    const TSoftExtended& smaller = swap ? a : b;
    const bool largerNegative = swap ? bNegative : a.negative_;
    const bool smallerNegative = swap ? a.negative_ : bNegative;
    // Both significands 62 bits up (room for a carry on top), the smaller one shifted into place;
    // what falls off its end is kept as a sticky bit.
    const std::uint32_t distance = static_cast<std::uint32_t>(larger.exponent_ - smaller.exponent_);
    const TWide big = static_cast<TWide>(larger.significand_) << 62;
    const TWide small = static_cast<TWide>(smaller.significand_) << 62;
    TWide shifted = 0;
    bool sticky = true;
    if (distance < 126) {
        shifted = small >> distance;
        sticky = (shifted << distance) != small;
    }
    const std::int32_t exponent = larger.exponent_ - 62;
    if (largerNegative == smallerNegative)
        return Round(largerNegative, big + shifted, exponent, sticky);
    // With a sticky part the true difference lies between big - shifted - 1 and big - shifted;
    // the sticky bit then stands for the rest. Lost bits need a distance beyond 62, so the
    // difference keeps its top bit above bit 120 and the sticky bit far below the rounding place.
    const TWide difference = big - shifted - (sticky ? 1 : 0);
    if (difference == 0)
        return TSoftExtended();  // x - x is +0
    return Round(largerNegative, difference, exponent, sticky);
}

inline TSoftExtended operator*(const TSoftExtended& a, const TSoftExtended& b)
{
    if (a.kind_ != TSoftExtended::TKind::finite || b.kind_ != TSoftExtended::TKind::finite)
        return TSoftExtended::Special(a, b, '*');
    const bool negative = a.negative_ != b.negative_;
    if (a.significand_ == 0 || b.significand_ == 0) {
        TSoftExtended zero;
        zero.negative_ = negative;
        return zero;
    }
    return TSoftExtended::Round(negative, static_cast<TSoftExtended::TWide>(a.significand_) * b.significand_,
                                a.exponent_ + b.exponent_, false);
}

inline TSoftExtended::operator double() const
{
    if (kind_ != TKind::finite)
        return Representative();
    const std::uint64_t sign = negative_ ? std::uint64_t{1} << 63 : 0;
    if (significand_ == 0)
        return std::bit_cast<double>(sign);
    // The value is 2^e times 1.f, e = exponent_ + 63. A normal double keeps 53 of the 64 bits;
    // below 2^-1022 fewer, so that the last one kept is worth 2^-1074.
    const std::int32_t e = exponent_ + 63;
    int drop = 11;
    if (e < -1022)
        drop = -1074 - exponent_;
    if (drop > 64)
        return std::bit_cast<double>(sign);  // below half the smallest subnormal
    std::uint64_t kept = drop == 64 ? 0 : significand_ >> drop;
    const std::uint64_t rest = significand_ << (64 - drop);
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    if (rest > half || (rest == half && (kept & 1)))
        ++kept;
    if (e < -1022)  // a subnormal, or the smallest normal when rounding carried into it
        return std::bit_cast<double>(sign | kept);
    std::int32_t biased = e + 1023;
    if (kept >> 53) {
        kept >>= 1;
        ++biased;
    }
    if (biased >= 0x7ff)
        return std::bit_cast<double>(sign | (std::uint64_t{0x7ff} << 52));
    return std::bit_cast<double>(sign | (static_cast<std::uint64_t>(biased) << 52) |
                                 (kept & ((std::uint64_t{1} << 52) - 1)));
}

} // namespace redumiro
