// The resampler's arithmetic is fixed to the bit: every intermediate is a long double (x87,
// 64-bit significand) and every value kept in a variable or a sum is rounded to double when
// stored. This file is built without FMA contraction or vectorised reassociation for that reason.
#include "RowReducer.h"

#include "FusedProducts.h"
#include "FusedSums.h"
#include "errors.h"
#include "extended.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace redumiro {

namespace {

// Stretches of a destination row walked side by side: enough independent chains of additions
// to keep the floating-point unit busy while each sum waits for the one before.
constexpr int kStretches = 4;

// Sums no larger than this stay allocated for the thread's next reduction: a batch of photos of
// one size then never touches fresh memory for them (first touches of a page are slow).
constexpr std::size_t kKeptSumsBytes = std::size_t{16} << 20;

// The tabulated weights take at most this much; footprints with more distinct vertical weights
// work theirs out row by row.
constexpr std::size_t kWeightTableBytes = std::size_t{8} << 20;

struct TKeptBuffers {
    std::vector<TCellSums> sums;
    std::vector<TColumnTap> taps;
    std::vector<TSpan> rows;
    std::vector<double> weightTable;
};
thread_local TKeptBuffers kept;

// The sizes that decide a reducer's weight sums, and the roads its weights and sums take (all
// roads give the same doubles; keeping them apart lets each be checked on its own).
struct TGeometry {
    std::int32_t sourceWidth, sourceHeight, destinationWidth, destinationHeight;
    bool fused;
    TSumsRoad sumsRoad;
    bool operator==(const TGeometry&) const = default;
};

// Weight sums kept for the sizes met last, shared by every thread: a folder of photos from one
// camera has one size, and the threads of a batch work on the same sizes.
class TKeptWeightSums {
public:
    std::shared_ptr<const std::vector<double>> Find(const TGeometry& geometry)
    {
        std::lock_guard lock(mutex_);
        for (const TEntry& entry : entries_)
            if (entry.geometry == geometry)
                return entry.sums;
        return nullptr;
    }

    // The newest sums go first; the oldest go once there are too many or they take too much.
    void Keep(const TGeometry& geometry, std::shared_ptr<const std::vector<double>> sums)
    {
        const std::size_t bytes = sums->size() * sizeof(double);
        if (bytes > kMaxBytes)
            return;
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const TEntry& entry) { return entry.geometry == geometry; });
        entries_.insert(entries_.begin(), TEntry{geometry, std::move(sums)});
        std::size_t total = 0;
        std::size_t count = 0;
        for (; count < entries_.size() && count < kMaxEntries; ++count) {
            total += entries_[count].sums->size() * sizeof(double);
            if (total > kMaxBytes)
                break;
        }
        entries_.resize(count);
    }

private:
    static constexpr std::size_t kMaxEntries = 4;
    static constexpr std::size_t kMaxBytes = std::size_t{8} << 20;
    struct TEntry {
        TGeometry geometry;
        std::shared_ptr<const std::vector<double>> sums;
    };
    std::mutex mutex_;
    std::vector<TEntry> entries_;
};

TKeptWeightSums& KeptWeightSums()
{
    static TKeptWeightSums sums;
    return sums;
}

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

// AllocateMatrix for all four sums at once: rows x `width` cells, zeroed.
void AllocateSums(std::vector<TCellSums>& sums, std::int32_t rows, std::size_t width)
{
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
    TakeKept(TabulatedWeights, kept.weightTable);
    Road_ = ChosenSumsRoad();
    try {
        std::vector<TSpan> columns(static_cast<std::size_t>(sourceWidth));
        for (std::int32_t i = 0; i < sourceWidth; ++i)
            columns[static_cast<std::size_t>(i)] = Footprint(i, ScaleX, HalfScaleX, ReachX);
        LayOutTaps(columns);
        AllocateSums(Sums, DestinationHeight_, RowCells_);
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
    TabulateRowWeights();
    KnownWeights = KeptWeightSums().Find({SourceWidth_, SourceHeight_, DestinationWidth_, DestinationHeight_, FusedWeights, Road_});
    if (!KnownWeights) {
        Spread.assign(static_cast<std::size_t>(DestinationHeight_), 0);
        Reaching.assign(static_cast<std::size_t>(DestinationHeight_), 0);
        for (const TSpan& span : Rows) {
            if (Inside(span.cell0, DestinationHeight_))
                ++Reaching[static_cast<std::size_t>(span.cell0)];
            if (span.cell1 != span.cell0 && Inside(span.cell1, DestinationHeight_))
                ++Reaching[static_cast<std::size_t>(span.cell1)];
        }
    }
}

TRowReducer::~TRowReducer()
{
    if (!KnownWeights && !Sums.empty() && AllRowsSpread()) {
        try {
            KeepWeightSums();
        } catch (const std::exception&) {
            // Not kept (no memory or no lock to be had): the next reducer of these sizes
            // gathers its own.
        }
    }
    GiveBack(Sums, kept.sums);
    GiveBack(Taps, kept.taps);
    GiveBack(Rows, kept.rows);
    GiveBack(TabulatedWeights, kept.weightTable);
}

bool TRowReducer::AllRowsSpread() const
{
    return Spread == Reaching;
}

void TRowReducer::KeepWeightSums() const
{
    auto weights = std::make_shared<std::vector<double>>(Sums.size());
    std::transform(Sums.begin(), Sums.end(), weights->begin(), [](const TCellSums& cell) { return cell.weight; });
    KeptWeightSums().Keep({SourceWidth_, SourceHeight_, DestinationWidth_, DestinationHeight_, FusedWeights, Road_},
                          std::move(weights));
}

// Sorts every source pixel's contributions by destination column (a pixel reaches its columns
// in increasing order, so each column keeps its pixels left to right). For the x87 road, cuts the
// columns into stretches of about equal work and interleaves the stretches tap by tap; for a
// vector road, lays them out in groups of lanes (or falls back to the x87 road where the
// footprints do not suit one).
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

    // A vector road reads four bytes per pixel (so needs two pixels to a row) and takes weights
    // in the range its exactness argument covers.
    if (Road_ != TSumsRoad::x87 &&
        (SourceWidth_ < 2 ||
         !std::all_of(byColumn.begin(), byColumn.end(), [](const TColumnTap& tap) { return FitsFusedProducts(tap.weight); })))
        Road_ = TSumsRoad::x87;
    if (Road_ != TSumsRoad::x87) {
        LayOutLanes(byColumn, firstTap);
        return;
    }
    RowCells_ = width + 1;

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

// Group g holds cells g * lanes to g * lanes + lanes - 1 and takes as many steps as its cell
// with the most taps; at step k each lane adds its cell's k-th tap, or a tap of weight 0 on its
// own cell (the pixel read is the row's first, which exists).
void TRowReducer::LayOutLanes(const std::vector<TColumnTap>& byColumn, const std::vector<std::size_t>& firstTap)
{
    const auto lanes = static_cast<std::size_t>(SumsRoadLanes(Road_));
    const auto width = static_cast<std::size_t>(DestinationWidth_);
    const std::size_t groups = (width + lanes - 1) / lanes;
    RowCells_ = (width + 1 + lanes - 1) / lanes * lanes;
    GroupSteps.assign(groups, 0);
    std::size_t steps = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        std::size_t most = 0;
        for (std::size_t c = g * lanes; c < std::min(width, (g + 1) * lanes); ++c)
            most = std::max(most, firstTap[c + 1] - firstTap[c]);
        GroupSteps[g] = static_cast<std::int32_t>(most);
        steps += most;
    }
    Taps.assign(steps * lanes, TColumnTap{0, 0, 0.0});
    LaneGather.assign(steps * lanes, 0);
    LaneShift.assign(steps * lanes, 0);
    std::size_t t = 0;
    for (std::size_t g = 0; g < groups; ++g)
        for (std::size_t k = 0; k < static_cast<std::size_t>(GroupSteps[g]); ++k)
            for (std::size_t l = 0; l < lanes; ++l, ++t) {
                const std::size_t c = g * lanes + l;
                if (c < width && k < firstTap[c + 1] - firstTap[c]) {
                    const TColumnTap& tap = byColumn[firstTap[c] + k];
                    Taps[t] = tap;
                    // Four bytes ending with the pixel's red, or for the first pixel starting
                    // with its blue: never past the row.
                    LaneGather[t] = tap.offset > 0 ? tap.offset - 1 : 0;
                    LaneShift[t] = tap.offset > 0 ? 8 : 0;
                } else {
                    Taps[t] = TColumnTap{static_cast<std::int32_t>(c), 0, 0.0};
                }
            }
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

// A source row's vertical weights depend on where its footprint falls within a destination row,
// and for the usual sizes those positions come back again and again: 3000 rows onto 400 have 65
// distinct weights among 3366. The weights of every tap for each distinct wy are then worked out
// once, before any row comes (bands on several threads only read them).
void TRowReducer::TabulateRowWeights()
try {
    TableRows.clear();
    TabulatedWeights.clear();
    std::unordered_map<std::uint64_t, std::int32_t> tableRowOf;
    std::vector<double> distinct;
    std::vector<std::array<std::int32_t, 2>> tableRows(Rows.size(), {-1, -1});
    std::size_t spreads = 0;
    const auto tableRow = [&](double wy) {
        const auto [found, added] = tableRowOf.try_emplace(std::bit_cast<std::uint64_t>(wy),
                                                           static_cast<std::int32_t>(distinct.size()));
        if (added)
            distinct.push_back(wy);
        return found->second;
    };
    for (std::size_t r = 0; r < Rows.size(); ++r) {
        const TSpan& span = Rows[r];
        if (Inside(span.cell0, DestinationHeight_)) {
            tableRows[r][0] = tableRow(span.weight0);
            ++spreads;
        }
        if (span.cell1 != span.cell0 && Inside(span.cell1, DestinationHeight_)) {
            tableRows[r][1] = tableRow(span.weight1);
            ++spreads;
        }
    }
    const std::size_t bytes = distinct.size() * Taps.size() * sizeof(double);
    // Worth it when each table row serves several source rows.
    if (distinct.size() * 4 > spreads || bytes > kWeightTableBytes)
        return;
    TabulatedWeights.resize(distinct.size() * Taps.size());
    for (std::size_t k = 0; k < distinct.size(); ++k)
        MultiplyWeights(distinct[k], TabulatedWeights.data() + k * Taps.size());
    TableRows = std::move(tableRows);
} catch (const std::bad_alloc&) {
    // The table only saves time: without it every row works out its own weights.
    TableRows.clear();
    TabulatedWeights.clear();
}

void TRowReducer::AccumulateSourceRow(const std::uint8_t* scanLine, std::int32_t row, std::int32_t firstRow,
                                      std::int32_t endRow)
{
    const TSpan& span = Rows[static_cast<std::size_t>(row)];
    // Within one source row a destination cell lies in either row0 or row1, never both, so
    // filling row0 for all pixels and then row1 gives every cell the same samples in the same
    // order as visiting the four cells pixel by pixel. Rows past the last are dropped.
    const std::int32_t end = std::min(endRow, DestinationHeight_);
    // Each destination row belongs to one band, so its count is touched by one thread only.
    const std::array<std::int32_t, 2> tableRows =
        TableRows.empty() ? std::array<std::int32_t, 2>{-1, -1} : TableRows[static_cast<std::size_t>(row)];
    if (span.cell0 >= firstRow && span.cell0 < end) {
        SpreadOverDestinationRow(scanLine, span.cell0, span.weight0, tableRows[0]);
        if (!KnownWeights)
            ++Spread[static_cast<std::size_t>(span.cell0)];
    }
    if (span.cell1 != span.cell0 && span.cell1 >= firstRow && span.cell1 < end) {
        SpreadOverDestinationRow(scanLine, span.cell1, span.weight1, tableRows[1]);
        if (!KnownWeights)
            ++Spread[static_cast<std::size_t>(span.cell1)];
    }
}

// The weights wx x wy of every tap for one wy.
void TRowReducer::MultiplyWeights(double wy, double* weights) const
{
    const TColumnTap* taps = Taps.data();
    const std::size_t count = Taps.size();
    if (FusedWeights && FitsFusedProducts(wy))
        MultiplyWeightsFused(taps, count, wy, weights);
    else
        for (std::size_t t = 0; t < count; ++t)
            weights[t] = static_cast<double>(static_cast<Extended>(taps[t].weight) * wy);
}

// The weights of the whole row first: the x87 unit keeps more work in flight when the loop that
// feeds the sums does not also wait for each weight's rounding. From the table when this wy is
// in it; otherwise worked out here, and as bands of one reducer run on several threads, each
// thread has its own row of them.
const double* TRowReducer::RowWeights(double wy, std::int32_t tableRow) const
{
    if (tableRow >= 0)
        return TabulatedWeights.data() + static_cast<std::size_t>(tableRow) * Taps.size();
    thread_local std::vector<double> rowWeights;
    rowWeights.resize(Taps.size());
    MultiplyWeights(wy, rowWeights.data());
    return rowWeights.data();
}

namespace {

// AddSample for every tap of one source row; the weight sums only when they are not known.
template <bool AddWeights>
void AddSamples(TCellSums* sums, const TColumnTap* taps, const double* weights, std::size_t count,
                const std::uint8_t* scanLine)
{
    for (std::size_t t = 0; t < count; ++t) {
        const double weight = weights[t];
        const std::uint8_t* pixel = scanLine + taps[t].offset;
        TCellSums& cell = sums[taps[t].cell];
        cell.red = static_cast<double>(static_cast<Extended>(kByte.value[pixel[2]]) * weight + cell.red);
        cell.green = static_cast<double>(static_cast<Extended>(kByte.value[pixel[1]]) * weight + cell.green);
        cell.blue = static_cast<double>(static_cast<Extended>(kByte.value[pixel[0]]) * weight + cell.blue);
        if constexpr (AddWeights)
            cell.weight = static_cast<double>(static_cast<Extended>(cell.weight) + weight);
    }
}

} // namespace

void TRowReducer::SpreadOverDestinationRow(const std::uint8_t* scanLine, std::int32_t row, double wy,
                                           std::int32_t tableRow)
{
    TCellSums* sums = Sums.data() + static_cast<std::size_t>(row) * RowCells_;
    const double* weights = RowWeights(wy, tableRow);
    // The products wx x wy must lie in the range the vector road's argument covers.
    if (Road_ != TSumsRoad::x87 && FitsFusedProducts(wy)) {
        static_assert(sizeof(TCellSums) == 4 * sizeof(double) && offsetof(TCellSums, weight) == 3 * sizeof(double),
                      "a cell is red, green, blue and weight, side by side");
        const TLaneWork work{reinterpret_cast<double*>(sums), scanLine, LaneGather.data(), LaneShift.data(), weights,
                             GroupSteps.data(), static_cast<std::int32_t>(GroupSteps.size()), !KnownWeights};
        AccumulateLanes(Road_, work);
    } else if (KnownWeights)
        AddSamples<false>(sums, Taps.data(), weights, Taps.size(), scanLine);
    else
        AddSamples<true>(sums, Taps.data(), weights, Taps.size(), scanLine);
}

void TRowReducer::WriteDestinationRow(std::uint8_t* scanLine, std::int32_t row) const
{
    const std::size_t first = static_cast<std::size_t>(row) * RowCells_;
    const TCellSums* sums = Sums.data() + first;
    const double* weightSums = KnownWeights ? KnownWeights->data() + first : nullptr;
    for (std::int32_t j = 0; j < DestinationWidth_; ++j) {
        std::uint8_t* pixel = scanLine + 3 * static_cast<std::size_t>(j);
        const TCellSums& cell = sums[j];
        const double weight = weightSums ? weightSums[j] : cell.weight;
        // A cell that no source pixel reached shows up as pure red.
        if (static_cast<Extended>(weight) <= 0.000001L) {
            pixel[0] = 0;
            pixel[1] = 0;
            pixel[2] = 255;
            continue;
        }
        pixel[0] = ChannelValue(cell.blue, weight);
        pixel[1] = ChannelValue(cell.green, weight);
        pixel[2] = ChannelValue(cell.red, weight);
    }
}

} // namespace redumiro
