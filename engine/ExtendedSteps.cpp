// Every intermediate here is an Extended (the x87 unit's 64-bit significand, or TSoftExtended)
// and every value kept in a variable or a sum is rounded to double when stored. This file is
// built without FMA contraction or vectorised reassociation for that reason.
#include "ExtendedSteps.h"

#include "extended.h"

#include <atomic>
#include <cmath>

namespace redumiro {

TAxisScales AxisScales(std::int32_t destinationSize, std::int32_t sourceSize)
{
    TAxisScales axis;
    axis.scale = static_cast<double>(DivideExtended(destinationSize, sourceSize));
    axis.halfScale = static_cast<double>(static_cast<Extended>(axis.scale) * 0.5);
    axis.reach = static_cast<double>(static_cast<Extended>(axis.halfScale) + 0.5);
    return axis;
}

namespace {

// Length by which a footprint centred at `centre` overlaps destination cell `cell`.
double Overlap(double centre, std::int32_t cell, double reach)
{
    const Extended distance = Abs(static_cast<Extended>(centre) - (static_cast<Extended>(cell) + 0.5));
    return static_cast<double>(reach - distance);
}

} // namespace

TSpan Footprint(std::int32_t index, const TAxisScales& axis)
{
    TSpan span;
    const double start = static_cast<double>(static_cast<Extended>(index) * axis.scale);
    span.cell0 = TruncToInt32Fast(start);
    // The end is not rounded to double: at exact cell edges that decides which cell it is.
    span.cell1 = TruncToInt32Fast(static_cast<Extended>(start) + axis.scale);
    const double centre = static_cast<double>(static_cast<Extended>(start) + axis.halfScale);
    span.weight0 = Overlap(centre, span.cell0, axis.reach);
    if (span.cell1 != span.cell0)
        span.weight1 = Overlap(centre, span.cell1, axis.reach);
    return span;
}

namespace {

template <typename T>
double ProductIn(double wx, double wy)
{
    return static_cast<double>(static_cast<T>(wx) * wy);
}

template <typename T>
double MultiplyAddIn(double value, double weight, double sum)
{
    return static_cast<double>(static_cast<T>(value) * weight + sum);
}

template <typename T>
double SumIn(double sum, double weight)
{
    return static_cast<double>(static_cast<T>(sum) + weight);
}

#if REDUMIRO_HAS_SOFT_EXTENDED
using Soft = TSoftExtended;
#else
using Soft = Extended;
#endif

std::atomic<bool> softwareRedo{false};

} // namespace

double ExtendedProduct(double wx, double wy)
{
    return ProductIn<Extended>(wx, wy);
}

void MultiplyWeightsExtended(const TColumnTap* taps, std::size_t count, double wy, double* weights)
{
    for (std::size_t t = 0; t < count; ++t)
        weights[t] = ProductIn<Extended>(taps[t].weight, wy);
}

double ExtendedMultiplyAdd(double value, double weight, double sum)
{
    return MultiplyAddIn<Extended>(value, weight, sum);
}

double ExtendedSum(double sum, double weight)
{
    return SumIn<Extended>(sum, weight);
}

void RedoStepsInSoftware(bool software)
{
    softwareRedo.store(software, std::memory_order_relaxed);
}

double RedoProduct(double wx, double wy)
{
    return softwareRedo.load(std::memory_order_relaxed) ? ProductIn<Soft>(wx, wy) : ProductIn<Extended>(wx, wy);
}

double RedoMultiplyAdd(double value, double weight, double sum)
{
    return softwareRedo.load(std::memory_order_relaxed) ? MultiplyAddIn<Soft>(value, weight, sum)
                                                         : MultiplyAddIn<Extended>(value, weight, sum);
}

double RedoSum(double sum, double weight)
{
    return softwareRedo.load(std::memory_order_relaxed) ? SumIn<Soft>(sum, weight) : SumIn<Extended>(sum, weight);
}

namespace {

#if REDUMIRO_X87_EXTENDED
// Every byte value as a double: loading one is cheaper on the x87 unit than converting the
// byte, and the value (a whole number below 256) is the same exactly.
struct TByteValues {
    double value[256];
    constexpr TByteValues() : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = i;
    }
};
constexpr TByteValues kByte;
Extended ByteValue(std::uint8_t byte)
{
    return kByte.value[byte];
}
#else
Extended ByteValue(std::uint8_t byte)
{
    return Extended(static_cast<int>(byte));
}
#endif

template <bool AddWeights>
void AddSamplesOf(TCellSums* sums, const TColumnTap* taps, const double* weights, std::size_t count,
                  const std::uint8_t* scanLine)
{
    for (std::size_t t = 0; t < count; ++t) {
        const double weight = weights[t];
        const std::uint8_t* pixel = scanLine + taps[t].offset;
        TCellSums& cell = sums[taps[t].cell];
        cell.red = static_cast<double>(ByteValue(pixel[2]) * weight + cell.red);
        cell.green = static_cast<double>(ByteValue(pixel[1]) * weight + cell.green);
        cell.blue = static_cast<double>(ByteValue(pixel[0]) * weight + cell.blue);
        if constexpr (AddWeights)
            cell.weight = static_cast<double>(static_cast<Extended>(cell.weight) + weight);
    }
}

std::uint8_t ChannelValue(double sum, double weight)
{
    std::int32_t value = TruncToInt32Fast(static_cast<Extended>(sum) / weight + 0.5);
    if (value >= 255)
        value = 255;
    return static_cast<std::uint8_t>(value);
}

} // namespace

void AddSamples(TCellSums* sums, const TColumnTap* taps, const double* weights, std::size_t count,
                const std::uint8_t* scanLine, bool addWeights)
{
    if (addWeights)
        AddSamplesOf<true>(sums, taps, weights, count, scanLine);
    else
        AddSamplesOf<false>(sums, taps, weights, count, scanLine);
}

void WriteCellExtended(std::uint8_t* pixel, const TCellSums& sums, double weight)
{
    // A cell that no source pixel reached shows up as pure red.
    if (static_cast<Extended>(weight) <= kOneMillionth) {
        pixel[0] = 0;
        pixel[1] = 0;
        pixel[2] = 255;
        return;
    }
    pixel[0] = ChannelValue(sums.blue, weight);
    pixel[1] = ChannelValue(sums.green, weight);
    pixel[2] = ChannelValue(sums.red, weight);
}

double RedLimit()
{
    double limit = static_cast<double>(kOneMillionth);
    if (static_cast<Extended>(limit) > kOneMillionth)
        limit = std::nextafter(limit, 0.0);
    return limit;
}

} // namespace redumiro
