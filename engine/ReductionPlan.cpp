#include "ReductionPlan.h"

#include "ExtendedSteps.h"
#include "FusedProducts.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

namespace redumiro {

namespace {

// Stretches of a destination row walked side by side on the scalar road: enough independent
// chains of additions to keep the floating-point unit busy while each sum waits for the one
// before.
constexpr int kStretches = 4;

// The tabulated weights take at most this much; footprints with more distinct vertical weights
// work theirs out row by row.
constexpr std::size_t kWeightTableBytes = std::size_t{8} << 20;

// Group g holds cells g * lanes to g * lanes + lanes - 1 and takes as many steps as its cell
// with the most taps; at step k each lane adds its cell's k-th tap, or a tap of weight 0 on its
// own cell. Steps go in pairs, read together: eight bytes from the first pixel of the pair on
// (from one byte before it, so that the first pixel of a row starts the read), or the last eight
// bytes of the row near its end. That needs each cell's pixels to be neighbours, which growing
// footprints give; false (the scalar road then) should rounding ever leave a gap.
bool LayOutLanes(TSizeTerms& terms, const std::vector<TColumnTap>& byColumn,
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
// in increasing order, so each column keeps its pixels left to right). For the scalar road, cuts the
// columns into stretches of about equal work and interleaves the stretches tap by tap; for a
// vector road, lays them out in groups of lanes (or falls back to the scalar road where the
// footprints do not suit one).
void LayOutTaps(TSizeTerms& terms, const std::vector<TSpan>& columns, std::int32_t sourceWidth,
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
    if (terms.road != TSumsRoad::scalar &&
        (sourceWidth < 3 ||
         !std::all_of(byColumn.begin(), byColumn.end(), [](const TColumnTap& tap) { return FitsFusedProducts(tap.weight); })))
        terms.road = TSumsRoad::scalar;
    if (terms.road != TSumsRoad::scalar) {
        if (LayOutLanes(terms, byColumn, firstTap, sourceWidth, destinationWidth))
            return;
        terms.road = TSumsRoad::scalar;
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
void TabulateRowWeights(TSizeTerms& terms, std::int32_t destinationHeight)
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

} // namespace

// The weights wx x wy of every tap for one wy.
void MultiplyWeights(const TSizeTerms& terms, double wy, double* weights)
{
    const TColumnTap* taps = terms.taps.data();
    const std::size_t count = terms.taps.size();
    if (terms.fusedWeights && FitsFusedProducts(wy))
        MultiplyWeightsFused(taps, count, wy, weights);
    else
        MultiplyWeightsExtended(taps, count, wy, weights);
}

// The per-size terms, before any row comes (bands on several threads only read them).
std::shared_ptr<TSizeTerms> WorkOutSizeTerms(std::int32_t sourceWidth, std::int32_t sourceHeight,
                                                          std::int32_t destinationWidth,
                                                          std::int32_t destinationHeight, TSumsRoad road)
{
    const TAxisScales axisX = AxisScales(destinationWidth, sourceWidth);
    const TAxisScales axisY = AxisScales(destinationHeight, sourceHeight);

    auto terms = std::make_shared<TSizeTerms>();
    terms->road = road;
    std::vector<TSpan> columns(static_cast<std::size_t>(sourceWidth));
    for (std::int32_t i = 0; i < sourceWidth; ++i)
        columns[static_cast<std::size_t>(i)] = Footprint(i, axisX);
    LayOutTaps(*terms, columns, sourceWidth, destinationWidth);
    terms->rows.resize(static_cast<std::size_t>(sourceHeight));
    for (std::int32_t r = 0; r < sourceHeight; ++r)
        terms->rows[static_cast<std::size_t>(r)] = Footprint(r, axisY);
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

} // namespace redumiro
