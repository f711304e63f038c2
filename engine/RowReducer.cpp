// The resampler's arithmetic is fixed to the bit: every intermediate is a long double (x87,
// 64-bit significand) and every value kept in a variable or a sum is rounded to double when
// stored. This file is built without FMA contraction or vectorised reassociation for that reason.
#include "RowReducer.h"

#include "FusedProducts.h"
#include "errors.h"
#include "extended.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace redumiro {

namespace {

// Stretches of a destination row walked side by side: enough independent chains of additions
// to keep the floating-point unit busy while each sum waits for the one before.
constexpr int kStretches = 4;

// Sums no larger than this stay allocated for the thread's next reduction: a batch of photos of
// one size then never touches fresh memory for them (first touches of a page are slow).
constexpr std::size_t kKeptSumsBytes = std::size_t{16} << 20;

struct TKeptBuffers {
    std::vector<TCellSums> sums;
    std::vector<TColumnTap> taps;
    std::vector<TSpan> rows;
};
thread_local TKeptBuffers kept;

// Length by which a footprint centred at `centre` overlaps destination cell `cell`.
double Overlap(double centre, std::int32_t cell, double reach)
{
    const Extended distance = std::fabs(static_cast<Extended>(centre) - (static_cast<Extended>(cell) + 0.5L));
    return static_cast<double>(reach - distance);
}

TSpan Footprint(std::int32_t index, double scale, double halfScale, double reach)
{
    TSpan span;
    const double start = static_cast<double>(static_cast<Extended>(index) * scale);
    span.cell0 = TruncToInt32Fast(start);
    // The end is not rounded to double: at exact cell edges that decides which cell it is.
    span.cell1 = TruncToInt32Fast(static_cast<Extended>(start) + scale);
    const double centre = static_cast<double>(static_cast<Extended>(start) + halfScale);
    span.weight0 = Overlap(centre, span.cell0, reach);
    if (span.cell1 != span.cell0)
        span.weight1 = Overlap(centre, span.cell1, reach);
    return span;
}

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

bool Inside(std::int32_t cell, std::int32_t count)
{
    return static_cast<std::uint32_t>(cell) < static_cast<std::uint32_t>(count);
}

std::uint8_t ChannelValue(double sum, double weight)
{
    std::int32_t value = TruncToInt32Fast(static_cast<Extended>(sum) / weight + 0.5L);
    if (value >= 255)
        value = 255;
    return static_cast<std::uint8_t>(value);
}

template <typename T>
void TakeKept(std::vector<T>& mine, std::vector<T>& kept)
{
    mine.swap(kept);
    mine.clear();
}

template <typename T>
void GiveBack(std::vector<T>& mine, std::vector<T>& kept)
{
    if (mine.capacity() * sizeof(T) <= kKeptSumsBytes && mine.capacity() >= kept.capacity())
        mine.swap(kept);
}

// AllocateMatrix for all four sums at once: rows x (columns + the spare), zeroed.
void AllocateSums(std::vector<TCellSums>& sums, std::int32_t rows, std::int32_t columns)
{
    const std::size_t width = static_cast<std::size_t>(columns) + 1;
    if (rows > 0 && width > std::numeric_limits<std::size_t>::max() / sizeof(TCellSums) / static_cast<std::size_t>(rows))
        throw EOutOfMemory();
    try {
        sums.assign(width * static_cast<std::size_t>(rows), TCellSums{});
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::length_error&) {
        throw EOutOfMemory();
    }
}

} // namespace

TRowReducer::TRowReducer(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t destinationWidth,
                         std::int32_t destinationHeight)
    : SourceWidth_(sourceWidth), SourceHeight_(sourceHeight), DestinationWidth_(destinationWidth),
      DestinationHeight_(destinationHeight)
{
    ScaleX = static_cast<double>(DivideExtended(destinationWidth, sourceWidth));
    HalfScaleX = static_cast<double>(static_cast<Extended>(ScaleX) * 0.5L);
    ReachX = static_cast<double>(static_cast<Extended>(HalfScaleX) + 0.5L);
    ScaleY = static_cast<double>(DivideExtended(destinationHeight, sourceHeight));
    HalfScaleY = static_cast<double>(static_cast<Extended>(ScaleY) * 0.5L);
    ReachY = static_cast<double>(static_cast<Extended>(HalfScaleY) + 0.5L);

    TakeKept(Sums, kept.sums);
    TakeKept(Taps, kept.taps);
    TakeKept(Rows, kept.rows);
    try {
        AllocateSums(Sums, DestinationHeight_, DestinationWidth_);
        std::vector<TSpan> columns(static_cast<std::size_t>(sourceWidth));
        for (std::int32_t i = 0; i < sourceWidth; ++i)
            columns[static_cast<std::size_t>(i)] = Footprint(i, ScaleX, HalfScaleX, ReachX);
        LayOutTaps(columns);
        Rows.resize(static_cast<std::size_t>(sourceHeight));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::length_error&) {
        throw EOutOfMemory();
    }
    for (std::int32_t r = 0; r < sourceHeight; ++r)
        Rows[static_cast<std::size_t>(r)] = Footprint(r, ScaleY, HalfScaleY, ReachY);
    FusedWeights = FusedProductsAvailable() &&
                   std::all_of(Taps.begin(), Taps.end(), [](const TColumnTap& tap) { return FitsFusedProducts(tap.weight); });
}

TRowReducer::~TRowReducer()
{
    GiveBack(Sums, kept.sums);
    GiveBack(Taps, kept.taps);
    GiveBack(Rows, kept.rows);
}

// Sorts every source pixel's contributions by destination column (a pixel reaches its columns
// in increasing order, so each column keeps its pixels left to right), cuts the columns into
// stretches of about equal work and interleaves the stretches tap by tap.
void TRowReducer::LayOutTaps(const std::vector<TSpan>& columns)
{
    const auto width = static_cast<std::size_t>(DestinationWidth_);
    std::vector<std::size_t> firstTap(width + 1, 0);
    auto forEachTap = [&](auto&& visit) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const TSpan& span = columns[i];
            // Contributions beyond the last column are dropped.
            if (Inside(span.cell0, DestinationWidth_))
                visit(TColumnTap{span.cell0, static_cast<std::int32_t>(3 * i), span.weight0});
            if (span.cell1 != span.cell0 && Inside(span.cell1, DestinationWidth_))
                visit(TColumnTap{span.cell1, static_cast<std::int32_t>(3 * i), span.weight1});
        }
    };
    forEachTap([&](const TColumnTap& tap) { ++firstTap[static_cast<std::size_t>(tap.cell) + 1]; });
    for (std::size_t c = 0; c < width; ++c)
        firstTap[c + 1] += firstTap[c];
    const std::size_t total = firstTap[width];
    std::vector<TColumnTap> byColumn(total);
    std::vector<std::size_t> next(firstTap.begin(), firstTap.end() - 1);
    forEachTap([&](const TColumnTap& tap) { byColumn[next[static_cast<std::size_t>(tap.cell)]++] = tap; });

    // Stretch k holds the taps of whole columns, from about k / kStretches of the work on.
    std::size_t bounds[kStretches + 1];
    bounds[0] = 0;
    bounds[kStretches] = total;
    for (int k = 1; k < kStretches; ++k) {
        const std::size_t aim = total * static_cast<std::size_t>(k) / kStretches;
        bounds[k] = *std::lower_bound(firstTap.begin(), firstTap.end(), aim);
    }
    std::size_t longest = 0;
    for (int k = 0; k < kStretches; ++k)
        longest = std::max(longest, bounds[k + 1] - bounds[k]);
    const TColumnTap padding{DestinationWidth_, 0, 0.0};
    Taps.assign(longest * kStretches, padding);
    for (int k = 0; k < kStretches; ++k)
        for (std::size_t t = bounds[k]; t < bounds[k + 1]; ++t)
            Taps[(t - bounds[k]) * kStretches + static_cast<std::size_t>(k)] = byColumn[t];
}

std::pair<std::int32_t, std::int32_t> TRowReducer::SourceRowsReaching(std::int32_t firstRow, std::int32_t endRow) const
{
    // Both ends of the footprints grow with the source row, so the rows form one run.
    const auto reaches = [&](const TSpan& span) {
        const bool first = span.cell0 >= firstRow && span.cell0 < endRow;
        const bool second = span.cell1 != span.cell0 && span.cell1 >= firstRow && span.cell1 < endRow;
        return first || second;
    };
    const auto begin = std::find_if(Rows.begin(), Rows.end(), reaches);
    const auto end = std::find_if_not(begin, Rows.end(), reaches);
    return {static_cast<std::int32_t>(begin - Rows.begin()), static_cast<std::int32_t>(end - Rows.begin())};
}

void TRowReducer::AccumulateSourceRow(const std::uint8_t* scanLine, std::int32_t row, std::int32_t firstRow,
                                      std::int32_t endRow)
{
    const TSpan& span = Rows[static_cast<std::size_t>(row)];
    // Within one source row a destination cell lies in either row0 or row1, never both, so
    // filling row0 for all pixels and then row1 gives every cell the same samples in the same
    // order as visiting the four cells pixel by pixel. Rows past the last are dropped.
    const std::int32_t end = std::min(endRow, DestinationHeight_);
    if (span.cell0 >= firstRow && span.cell0 < end)
        SpreadOverDestinationRow(scanLine, span.cell0, span.weight0);
    if (span.cell1 != span.cell0 && span.cell1 >= firstRow && span.cell1 < end)
        SpreadOverDestinationRow(scanLine, span.cell1, span.weight1);
}

void TRowReducer::SpreadOverDestinationRow(const std::uint8_t* scanLine, std::int32_t row, double wy)
{
    TCellSums* sums = Sums.data() + static_cast<std::size_t>(row) * (static_cast<std::size_t>(DestinationWidth_) + 1);
    const TColumnTap* taps = Taps.data();
    const std::size_t count = Taps.size();
    // The weights wx x wy of the whole row first: the x87 unit keeps more work in flight when
    // the loop that feeds the sums does not also wait for each weight's rounding. Bands of one
    // reducer run on several threads, so each thread has its own.
    thread_local std::vector<double> rowWeights;
    rowWeights.resize(count);
    double* weights = rowWeights.data();
    if (FusedWeights && FitsFusedProducts(wy))
        MultiplyWeightsFused(taps, count, wy, weights);
    else
        for (std::size_t t = 0; t < count; ++t)
            weights[t] = static_cast<double>(static_cast<Extended>(taps[t].weight) * wy);
    for (std::size_t t = 0; t < count; ++t) {
        // AddSample.
        const double weight = weights[t];
        const std::uint8_t* pixel = scanLine + taps[t].offset;
        TCellSums& cell = sums[taps[t].cell];
        cell.red = static_cast<double>(static_cast<Extended>(kByte.value[pixel[2]]) * weight + cell.red);
        cell.green = static_cast<double>(static_cast<Extended>(kByte.value[pixel[1]]) * weight + cell.green);
        cell.blue = static_cast<double>(static_cast<Extended>(kByte.value[pixel[0]]) * weight + cell.blue);
        cell.weight = static_cast<double>(static_cast<Extended>(cell.weight) + weight);
    }
}

void TRowReducer::WriteDestinationRow(std::uint8_t* scanLine, std::int32_t row) const
{
    const TCellSums* sums = Sums.data() + static_cast<std::size_t>(row) * (static_cast<std::size_t>(DestinationWidth_) + 1);
    for (std::int32_t j = 0; j < DestinationWidth_; ++j) {
        std::uint8_t* pixel = scanLine + 3 * static_cast<std::size_t>(j);
        const TCellSums& cell = sums[j];
        // A cell that no source pixel reached shows up as pure red.
        if (static_cast<Extended>(cell.weight) <= 0.000001L) {
            pixel[0] = 0;
            pixel[1] = 0;
            pixel[2] = 255;
            continue;
        }
        pixel[0] = ChannelValue(cell.blue, cell.weight);
        pixel[1] = ChannelValue(cell.green, cell.weight);
        pixel[2] = ChannelValue(cell.red, cell.weight);
    }
}

} // namespace redumiro
