// The resampler's arithmetic is fixed to the bit: every intermediate is a long double (x87,
// 64-bit significand) and every value kept in a variable or a sum is rounded to double when
// stored. This file is built without FMA contraction or vectorised reassociation for that reason.
#include "RowReducer.h"

#include "FusedProducts.h"
#include "FusedSums.h"
#include "HugePages.h"
#include "errors.h"
#include "extended.h"
#include "memcheck.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace redumiro {

// Everything that depends on the sizes (and the roads) alone.
struct TRowReducer::TSizeTerms {
    // Footprint of every source row.
    std::vector<TSpan> rows;
    // Every source pixel's contributions to destination columns. On the x87 road stretch by
    // stretch interleaved, padding taps adding nothing to a spare cell past the end of each row;
    // on a vector road group by group of lanes, step by step, padding taps adding nothing to
    // their own lane's cell.
    std::vector<TColumnTap> taps;
    TSumsRoad road = TSumsRoad::x87;
    // A vector road's steps: where each pair of steps' pixels is read and how far the read is
    // shifted, and how many steps each group of lanes takes (see TLaneWork).
    std::vector<std::int32_t> laneGather, groupSteps;
    std::vector<std::int64_t> laneShift;
    // Cells per destination row: the destination width + 1 (the last one is the spare), rounded
    // up to whole groups of lanes on a vector road.
    std::size_t rowCells = 1;
    // Whether this processor and these footprints let the weights come from MultiplyWeightsFused.
    bool fusedWeights = false;
    // The weights wx x wy of every tap for each distinct wy, one row of taps.size() per wy, and
    // for each source row the table rows of its two wy (-1: not tabulated, worked out per row).
    std::vector<double, THugePages<double>> tabulatedWeights;
    std::vector<std::array<std::int32_t, 2>> tableRows;
    // How many source rows reach each destination row.
    std::vector<std::int32_t> reaching;

    std::size_t Bytes() const
    {
        return rows.capacity() * sizeof(TSpan) + taps.capacity() * sizeof(TColumnTap) +
               (laneGather.capacity() + groupSteps.capacity() + reaching.capacity()) * sizeof(std::int32_t) +
               laneShift.capacity() * sizeof(std::int64_t) +
               tabulatedWeights.capacity() * sizeof(double) + tableRows.capacity() * sizeof(tableRows[0]);
    }
};

// A destination's weight sums, TSizeTerms::rowCells per row.
struct TRowReducer::TWeightSums {
    std::vector<double, THugePages<double>> sums;
};

namespace {

// Stretches of a destination row walked side by side: enough independent chains of additions
// to keep the floating-point unit busy while each sum waits for the one before.
constexpr int kStretches = 4;

// The tabulated weights take at most this much; footprints with more distinct vertical weights
// work theirs out row by row.
constexpr std::size_t kWeightTableBytes = std::size_t{8} << 20;

// The sizes that decide a reducer's per-size terms and weight sums, and the roads its weights and
// sums are asked to take (all roads give the same doubles; keeping them apart lets each be
// checked on its own).
struct TGeometry {
    std::int32_t sourceWidth, sourceHeight, destinationWidth, destinationHeight;
    bool fused;
    TSumsRoad sumsRoad;
    bool operator==(const TGeometry&) const = default;
};

// What was worked out for the sizes met last, shared by every thread: a folder of photos from one
// camera has one size, and the threads of a batch work on the same sizes (EngineState.h).
template <typename T>
class TSizeMemo {
public:
    explicit TSizeMemo(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    std::shared_ptr<const T> Find(const TGeometry& geometry)
    {
        std::lock_guard lock(mutex_);
        for (const TEntry& entry : entries_)
            if (entry.geometry == geometry)
                return entry.result;
        return nullptr;
    }

    void Clear()
    {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

    // The newest go first; the oldest go once there are too many or they take too much.
    void Remember(const TGeometry& geometry, std::shared_ptr<const T> result, std::size_t bytes)
    {
        if (bytes > maxBytes_)
            return;
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const TEntry& entry) { return entry.geometry == geometry; });
        entries_.insert(entries_.begin(), TEntry{geometry, std::move(result), bytes});
        std::size_t total = 0;
        std::size_t count = 0;
        for (; count < entries_.size() && count < kMaxEntries; ++count) {
            total += entries_[count].bytes;
            if (total > maxBytes_)
                break;
        }
        entries_.resize(count);
    }

private:
    static constexpr std::size_t kMaxEntries = 4;
    struct TEntry {
        TGeometry geometry;
        std::shared_ptr<const T> result;
        std::size_t bytes;
    };
    const std::size_t maxBytes_;
    std::mutex mutex_;
    std::vector<TEntry> entries_;
};

TSizeMemo<TRowReducer::TWeightSums>& WeightSumsMemo()
{
    static TSizeMemo<TRowReducer::TWeightSums> memo(std::size_t{8} << 20);
    return memo;
}

TSizeMemo<TRowReducer::TSizeTerms>& SizeTermsMemo()
{
    static TSizeMemo<TRowReducer::TSizeTerms> memo(std::size_t{24} << 20);
    return memo;
}

// Each thread's own scratch, recycled from row to row: bands of one reducer run on several
// threads. The weights of one row of taps when its vertical weight is not in the table, and the
// cells a vector road leaves to be written the x87 way.
thread_local std::vector<double> recycledRowWeights;
thread_local std::vector<std::int32_t> recycledCellsAgain;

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

// The weights wx x wy of every tap for one wy.
void MultiplyWeights(const TRowReducer::TSizeTerms& terms, double wy, double* weights)
{
    const TColumnTap* taps = terms.taps.data();
    const std::size_t count = terms.taps.size();
    if (terms.fusedWeights && FitsFusedProducts(wy))
        MultiplyWeightsFused(taps, count, wy, weights);
    else
        for (std::size_t t = 0; t < count; ++t)
            weights[t] = static_cast<double>(static_cast<Extended>(taps[t].weight) * wy);
}

// Group g holds cells g * lanes to g * lanes + lanes - 1 and takes as many steps as its cell
// with the most taps; at step k each lane adds its cell's k-th tap, or a tap of weight 0 on its
// own cell. Steps go in pairs, read together: eight bytes from the first pixel of the pair on
// (from one byte before it, so that the first pixel of a row starts the read), or the last eight
// bytes of the row near its end. That needs each cell's pixels to be neighbours, which growing
// footprints give; false (the x87 road then) should rounding ever leave a gap.
bool LayOutLanes(TRowReducer::TSizeTerms& terms, const std::vector<TColumnTap>& byColumn,
                 const std::vector<std::size_t>& firstTap, std::int32_t sourceWidth, std::int32_t destinationWidth)
{
    const auto lanes = static_cast<std::size_t>(SumsRoadLanes(terms.road));
    const auto width = static_cast<std::size_t>(destinationWidth);
    const std::int32_t lastRead = 3 * sourceWidth - 8;
    const std::size_t groups = (width + lanes - 1) / lanes;
    terms.rowCells = (width + 1 + lanes - 1) / lanes * lanes;
    terms.groupSteps.assign(groups, 0);
    std::size_t steps = 0;
    std::size_t pairs = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        std::size_t most = 0;
        for (std::size_t c = g * lanes; c < std::min(width, (g + 1) * lanes); ++c)
            most = std::max(most, firstTap[c + 1] - firstTap[c]);
        terms.groupSteps[g] = static_cast<std::int32_t>(most);
        steps += most;
        pairs += (most + 1) / 2;
    }
    terms.taps.assign(steps * lanes, TColumnTap{0, 0, 0.0});
    terms.laneGather.assign(pairs * lanes, 0);
    terms.laneShift.assign(pairs * lanes, 0);
    std::size_t t = 0;
    std::size_t pair = 0;
    for (std::size_t g = 0; g < groups; pair += (static_cast<std::size_t>(terms.groupSteps[g]) + 1) / 2, ++g)
        for (std::size_t k = 0; k < static_cast<std::size_t>(terms.groupSteps[g]); ++k)
            for (std::size_t l = 0; l < lanes; ++l, ++t) {
                const std::size_t c = g * lanes + l;
                const std::size_t count = c < width ? firstTap[c + 1] - firstTap[c] : 0;
                if (k >= count) {
                    terms.taps[t] = TColumnTap{static_cast<std::int32_t>(c), 0, 0.0};
                    continue;
                }
                const TColumnTap& tap = byColumn[firstTap[c] + k];
                terms.taps[t] = tap;
                if (k % 2 == 1) {
                    if (tap.offset != terms.taps[t - lanes].offset + 3)
                        return false;
                    continue;
                }
                // The pair's read: the second pixel, when there is one, lies within it too (it
                // ends at least three bytes before the row does).
                const std::int32_t start = std::min(std::max(tap.offset - 1, 0), lastRead);
                terms.laneGather[(pair + k / 2) * lanes + l] = start;
                terms.laneShift[(pair + k / 2) * lanes + l] = 8 * (tap.offset - start);
            }
    return true;
}

// Sorts every source pixel's contributions by destination column (a pixel reaches its columns
// in increasing order, so each column keeps its pixels left to right). For the x87 road, cuts the
// columns into stretches of about equal work and interleaves the stretches tap by tap; for a
// vector road, lays them out in groups of lanes (or falls back to the x87 road where the
// footprints do not suit one).
void LayOutTaps(TRowReducer::TSizeTerms& terms, const std::vector<TSpan>& columns, std::int32_t sourceWidth,
                std::int32_t destinationWidth)
{
    const auto width = static_cast<std::size_t>(destinationWidth);
    std::vector<std::size_t> firstTap(width + 1, 0);
    auto forEachTap = [&](auto&& visit) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const TSpan& span = columns[i];
            // Contributions beyond the last column are dropped.
            if (Inside(span.cell0, destinationWidth))
                visit(TColumnTap{span.cell0, static_cast<std::int32_t>(3 * i), span.weight0});
            if (span.cell1 != span.cell0 && Inside(span.cell1, destinationWidth))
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

    // A vector road reads eight bytes at a time (so needs three pixels to a row) and takes
    // weights in the range its exactness argument covers.
    if (terms.road != TSumsRoad::x87 &&
        (sourceWidth < 3 ||
         !std::all_of(byColumn.begin(), byColumn.end(), [](const TColumnTap& tap) { return FitsFusedProducts(tap.weight); })))
        terms.road = TSumsRoad::x87;
    if (terms.road != TSumsRoad::x87) {
        if (LayOutLanes(terms, byColumn, firstTap, sourceWidth, destinationWidth))
            return;
        terms.road = TSumsRoad::x87;
        terms.laneGather.clear();
        terms.laneShift.clear();
        terms.groupSteps.clear();
    }
    terms.rowCells = width + 1;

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
    const TColumnTap padding{destinationWidth, 0, 0.0};
    terms.taps.assign(longest * kStretches, padding);
    for (int k = 0; k < kStretches; ++k)
        for (std::size_t t = bounds[k]; t < bounds[k + 1]; ++t)
            terms.taps[(t - bounds[k]) * kStretches + static_cast<std::size_t>(k)] = byColumn[t];
}

// A source row's vertical weights depend on where its footprint falls within a destination row,
// and for the usual sizes those positions come back again and again: 3000 rows onto 400 have 65
// distinct weights among 3366. The weights of every tap for each distinct wy are then worked out
// once, before any row comes (bands on several threads only read them).
void TabulateRowWeights(TRowReducer::TSizeTerms& terms, std::int32_t destinationHeight)
try {
    std::unordered_map<std::uint64_t, std::int32_t> tableRowOf;
    std::vector<double> distinct;
    std::vector<std::array<std::int32_t, 2>> tableRows(terms.rows.size(), {-1, -1});
    std::size_t spreads = 0;
    const auto tableRow = [&](double wy) {
        const auto [found, added] = tableRowOf.try_emplace(std::bit_cast<std::uint64_t>(wy),
                                                           static_cast<std::int32_t>(distinct.size()));
        if (added)
            distinct.push_back(wy);
        return found->second;
    };
    for (std::size_t r = 0; r < terms.rows.size(); ++r) {
        const TSpan& span = terms.rows[r];
        if (Inside(span.cell0, destinationHeight)) {
            tableRows[r][0] = tableRow(span.weight0);
            ++spreads;
        }
        if (span.cell1 != span.cell0 && Inside(span.cell1, destinationHeight)) {
            tableRows[r][1] = tableRow(span.weight1);
            ++spreads;
        }
    }
    const std::size_t bytes = distinct.size() * terms.taps.size() * sizeof(double);
    // Worth it when each table row serves several source rows.
    if (distinct.size() * 4 > spreads || bytes > kWeightTableBytes)
        return;
    terms.tabulatedWeights.resize(distinct.size() * terms.taps.size());
    for (std::size_t k = 0; k < distinct.size(); ++k)
        MultiplyWeights(terms, distinct[k], terms.tabulatedWeights.data() + k * terms.taps.size());
    terms.tableRows = std::move(tableRows);
} catch (const std::bad_alloc&) {
    // The table only saves time: without it every row works out its own weights.
    terms.tableRows.clear();
    terms.tabulatedWeights.clear();
}

// The per-size terms, before any row comes (bands on several threads only read them).
std::shared_ptr<TRowReducer::TSizeTerms> WorkOutSizeTerms(std::int32_t sourceWidth, std::int32_t sourceHeight,
                                                          std::int32_t destinationWidth,
                                                          std::int32_t destinationHeight, TSumsRoad road)
{
    const double scaleX = static_cast<double>(DivideExtended(destinationWidth, sourceWidth));
    const double halfScaleX = static_cast<double>(static_cast<Extended>(scaleX) * 0.5L);
    const double reachX = static_cast<double>(static_cast<Extended>(halfScaleX) + 0.5L);
    const double scaleY = static_cast<double>(DivideExtended(destinationHeight, sourceHeight));
    const double halfScaleY = static_cast<double>(static_cast<Extended>(scaleY) * 0.5L);
    const double reachY = static_cast<double>(static_cast<Extended>(halfScaleY) + 0.5L);

    auto terms = std::make_shared<TRowReducer::TSizeTerms>();
    terms->road = road;
    std::vector<TSpan> columns(static_cast<std::size_t>(sourceWidth));
    for (std::int32_t i = 0; i < sourceWidth; ++i)
        columns[static_cast<std::size_t>(i)] = Footprint(i, scaleX, halfScaleX, reachX);
    LayOutTaps(*terms, columns, sourceWidth, destinationWidth);
    terms->rows.resize(static_cast<std::size_t>(sourceHeight));
    for (std::int32_t r = 0; r < sourceHeight; ++r)
        terms->rows[static_cast<std::size_t>(r)] = Footprint(r, scaleY, halfScaleY, reachY);
    terms->fusedWeights = FusedProductsAvailable() &&
                          std::all_of(terms->taps.begin(), terms->taps.end(),
                                      [](const TColumnTap& tap) { return FitsFusedProducts(tap.weight); });
    TabulateRowWeights(*terms, destinationHeight);
    terms->reaching.assign(static_cast<std::size_t>(destinationHeight), 0);
    for (const TSpan& span : terms->rows) {
        if (Inside(span.cell0, destinationHeight))
            ++terms->reaching[static_cast<std::size_t>(span.cell0)];
        if (span.cell1 != span.cell0 && Inside(span.cell1, destinationHeight))
            ++terms->reaching[static_cast<std::size_t>(span.cell1)];
    }
    return terms;
}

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

TRowReducer::TRowReducer(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t destinationWidth,
                         std::int32_t destinationHeight, TBitmap* destination)
    : SourceWidth_(sourceWidth), SourceHeight_(sourceHeight), DestinationWidth_(destinationWidth),
      DestinationHeight_(destinationHeight), Destination(destination), FusedAsked(FusedProductsAvailable()),
      RoadAsked(ChosenSumsRoad())
{
    // A zero dimension raises its error before anything else.
    DivideExtended(destinationWidth, sourceWidth);
    DivideExtended(destinationHeight, sourceHeight);
    // What every destination row needs whatever its width (its sums' place, two counts, and its
    // weight sums when they are gathered), refused at once when the system cannot have it.
    RefuseIfBeyondAvailable(static_cast<std::uint64_t>(std::max(destinationHeight, 0)) *
                            (sizeof(TCellSums*) + 2 * sizeof(std::int32_t) + sizeof(double)));
    const TGeometry geometry{sourceWidth, sourceHeight, destinationWidth, destinationHeight, FusedAsked, RoadAsked};
    try {
        Terms = SizeTermsMemo().Find(geometry);
        ReusedTerms = Terms != nullptr;
        if (!Terms) {
            std::shared_ptr<TSizeTerms> terms =
                WorkOutSizeTerms(sourceWidth, sourceHeight, destinationWidth, destinationHeight, geometry.sumsRoad);
            Terms = terms;
            SizeTermsMemo().Remember(geometry, terms, terms->Bytes());
        }
        const auto rows = static_cast<std::size_t>(destinationHeight);
        DestinationRowSums.assign(rows, nullptr);
        SourceRowsSpread.assign(rows, 0);
        KnownWeights = WeightSumsMemo().Find(geometry);
        // Weight sums too large to memoise are not gathered either.
        if (!KnownWeights && rows > 0 && Terms->rowCells <= (std::size_t{1} << 20) / rows) {
            GatheredWeights = std::make_shared<TWeightSums>();
            GatheredWeights->sums.assign(rows * Terms->rowCells, 0.0);
        }
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::length_error&) {
        throw EOutOfMemory();
    }
}

TRowReducer::~TRowReducer()
{
    if (GatheredWeights && AllRowsSpread()) {
        try {
            MemoiseWeightSums();
        } catch (const std::exception&) {
            // Not memoised (no memory or no lock to be had): the next reducer of these sizes
            // gathers its own.
        }
    }
}

TSumsRoad TRowReducer::SumsRoad() const
{
    return Terms->road;
}

bool TRowReducer::TabulatesRowWeights() const
{
    return !Terms->tableRows.empty();
}

bool TRowReducer::AllRowsSpread() const
{
    return SourceRowsSpread == Terms->reaching;
}

void TRowReducer::MemoiseWeightSums() const
{
    WeightSumsMemo().Remember({SourceWidth_, SourceHeight_, DestinationWidth_, DestinationHeight_, FusedAsked, RoadAsked},
                          GatheredWeights, GatheredWeights->sums.size() * sizeof(double));
}

std::pair<std::int32_t, std::int32_t> TRowReducer::SourceRowsReaching(std::int32_t bandBegin, std::int32_t bandEnd) const
{
    // Both ends of the footprints grow with the source row, so the rows form one run.
    const auto reaches = [&](const TSpan& span) {
        const bool first = span.cell0 >= bandBegin && span.cell0 < bandEnd;
        const bool second = span.cell1 != span.cell0 && span.cell1 >= bandBegin && span.cell1 < bandEnd;
        return first || second;
    };
    const std::vector<TSpan>& rows = Terms->rows;
    const auto begin = std::find_if(rows.begin(), rows.end(), reaches);
    const auto end = std::find_if_not(begin, rows.end(), reaches);
    return {static_cast<std::int32_t>(begin - rows.begin()), static_cast<std::int32_t>(end - rows.begin())};
}

// Zeroed sums for a destination row about to get its first source row: a row finished before
// gives back its memory, so a reduction touches only as much as it has rows in progress.
TCellSums* TRowReducer::TakeRowSums(std::int32_t destinationRow)
try {
    TCellSums* sums = nullptr;
    {
        std::lock_guard lock(SumsMutex);
        if (FreeSums.empty()) {
            SumsStore.push_back(std::make_unique<TCellSums[]>(Terms->rowCells));
            FreeSums.push_back(SumsStore.back().get());
        }
        sums = FreeSums.back();
        FreeSums.pop_back();
    }
    std::fill_n(sums, Terms->rowCells, TCellSums{});
    DestinationRowSums[static_cast<std::size_t>(destinationRow)] = sums;
    return sums;
} catch (const std::bad_alloc&) {
    throw EOutOfMemory();
}

// Every source row reaching `destinationRow` has been spread: the row is written, its weight
// sums gathered for later reducers, and its memory given back.
void TRowReducer::FinishDestinationRow(std::int32_t destinationRow)
{
    TCellSums*& sums = DestinationRowSums[static_cast<std::size_t>(destinationRow)];
    if (Destination)
        WriteDestinationRow(Destination->ScanLine(destinationRow), destinationRow, sums);
    if (GatheredWeights) {
        double* weights =
            GatheredWeights->sums.data() + static_cast<std::size_t>(destinationRow) * Terms->rowCells;
        for (std::size_t j = 0; j < Terms->rowCells; ++j)
            weights[j] = sums[j].weight;
    }
    std::lock_guard lock(SumsMutex);
    FreeSums.push_back(sums);
    sums = nullptr;
}

void TRowReducer::AccumulateSourceRow(const std::uint8_t* scanLine, std::int32_t sourceRow, std::int32_t bandBegin,
                                      std::int32_t bandEnd)
{
    const TSpan& span = Terms->rows[static_cast<std::size_t>(sourceRow)];
    // Within one source row a destination cell lies in either row0 or row1, never both, so
    // filling row0 for all pixels and then row1 gives every cell the same samples in the same
    // order as visiting the four cells pixel by pixel. Rows past the last are dropped.
    const std::int32_t end = std::min(bandEnd, DestinationHeight_);
    const std::array<std::int32_t, 2> weightTableRows = Terms->tableRows.empty()
                                                            ? std::array<std::int32_t, 2>{-1, -1}
                                                            : Terms->tableRows[static_cast<std::size_t>(sourceRow)];
    // Each destination row belongs to one band, so its sums and count are touched by one thread.
    const auto spread = [&](std::int32_t destinationRow, double wy, std::int32_t weightTableRow) {
        const auto d = static_cast<std::size_t>(destinationRow);
        TCellSums* sums = DestinationRowSums[d] ? DestinationRowSums[d] : TakeRowSums(destinationRow);
        SpreadOverDestinationRow(scanLine, sums, wy, weightTableRow);
        if (++SourceRowsSpread[d] == Terms->reaching[d])
            FinishDestinationRow(destinationRow);
    };
    if (span.cell0 >= bandBegin && span.cell0 < end)
        spread(span.cell0, span.weight0, weightTableRows[0]);
    if (span.cell1 != span.cell0 && span.cell1 >= bandBegin && span.cell1 < end)
        spread(span.cell1, span.weight1, weightTableRows[1]);
}

void TRowReducer::WriteUnreachedRows()
{
    for (std::int32_t destinationRow = 0; destinationRow < DestinationHeight_; ++destinationRow)
        if (Terms->reaching[static_cast<std::size_t>(destinationRow)] == 0) {
            TakeRowSums(destinationRow);
            FinishDestinationRow(destinationRow);
        }
}

// The weights of the whole row first: the x87 unit keeps more work in flight when the loop that
// feeds the sums does not also wait for each weight's rounding. From the table when this wy is
// in it; otherwise worked out here, and as bands of one reducer run on several threads, each
// thread has its own row of them.
const double* TRowReducer::RowWeights(double wy, std::int32_t weightTableRow) const
{
    const std::size_t count = Terms->taps.size();
    if (weightTableRow >= 0)
        return Terms->tabulatedWeights.data() + static_cast<std::size_t>(weightTableRow) * count;
    recycledRowWeights.resize(count);
    MultiplyWeights(*Terms, wy, recycledRowWeights.data());
    return recycledRowWeights.data();
}

void TRowReducer::SpreadOverDestinationRow(const std::uint8_t* scanLine, TCellSums* sums, double wy,
                                           std::int32_t weightTableRow)
{
    const TSizeTerms& terms = *Terms;
    const double* weights = RowWeights(wy, weightTableRow);
    // The products wx x wy must lie in the range the vector road's argument covers.
    if (terms.road != TSumsRoad::x87 && FitsFusedProducts(wy)) {
        static_assert(sizeof(TCellSums) == 4 * sizeof(double) && offsetof(TCellSums, weight) == 3 * sizeof(double),
                      "a cell is red, green, blue and weight, side by side");
        const TLaneWork work{reinterpret_cast<double*>(sums), scanLine, terms.laneGather.data(), terms.laneShift.data(),
                             weights, terms.groupSteps.data(), static_cast<std::int32_t>(terms.groupSteps.size()),
                             !KnownWeights};
        AccumulateLanes(terms.road, work);
    } else if (KnownWeights) {
        AddSamples<false>(sums, terms.taps.data(), weights, terms.taps.size(), scanLine);
    } else {
        AddSamples<true>(sums, terms.taps.data(), weights, terms.taps.size(), scanLine);
    }
}

namespace {

// The largest double that is no more than 0.000001 in extended precision: a weight sum is at most
// that exactly when the extended comparison finds it so.
double RedLimit()
{
    double limit = static_cast<double>(0.000001L);
    if (static_cast<Extended>(limit) > 0.000001L)
        limit = std::nextafter(limit, 0.0);
    return limit;
}

} // namespace

void TRowReducer::WriteDestinationRow(std::uint8_t* scanLine, std::int32_t destinationRow, const TCellSums* sums) const
{
    const double* weightSums =
        KnownWeights ? KnownWeights->sums.data() + static_cast<std::size_t>(destinationRow) * Terms->rowCells
                     : nullptr;
    const auto write = [&](std::int32_t j) {
        std::uint8_t* pixel = scanLine + 3 * static_cast<std::size_t>(j);
        const TCellSums& cell = sums[j];
        const double weight = weightSums ? weightSums[j] : cell.weight;
        // A cell that no source pixel reached shows up as pure red.
        if (static_cast<Extended>(weight) <= 0.000001L) {
            pixel[0] = 0;
            pixel[1] = 0;
            pixel[2] = 255;
            return;
        }
        pixel[0] = ChannelValue(cell.blue, weight);
        pixel[1] = ChannelValue(cell.green, weight);
        pixel[2] = ChannelValue(cell.red, weight);
    };
    if (Terms->road == TSumsRoad::x87) {
        for (std::int32_t j = 0; j < DestinationWidth_; ++j)
            write(j);
        return;
    }
    // The vector roads' processors have AVX2: four cells at a time, and the x87 way only for the
    // cells whose quotients come near a half.
    static const double redLimit = RedLimit();
    std::vector<std::int32_t>& again = recycledCellsAgain;
    again.resize(static_cast<std::size_t>(DestinationWidth_));
    const std::int32_t count = WriteCellsAvx2(reinterpret_cast<const double*>(sums), weightSums, DestinationWidth_,
                                              redLimit, scanLine, again.data());
    for (std::int32_t k = 0; k < count; ++k)
        write(again[static_cast<std::size_t>(k)]);
}

void TRowReducer::ForgetMemos()
{
    SizeTermsMemo().Clear();
    WeightSumsMemo().Clear();
}

void TRowReducer::ReleaseRecycledBuffers()
{
    std::vector<double>().swap(recycledRowWeights);
    std::vector<std::int32_t>().swap(recycledCellsAgain);
}

} // namespace redumiro
