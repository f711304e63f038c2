// The running sums of a reduction: the destination rows in progress, each source row spread over
// them as it comes, and each destination row written as soon as its last source row is in. The
// plan (ReductionPlan.h) says where every pixel goes; the memos (SizeMemo.h) keep plans and
// weight sums for later photos of the same sizes.
#include "RowReducer.h"

#include "ExtendedSteps.h"
#include "FusedProducts.h"
#include "FusedSums.h"
#include "ReductionPlan.h"
#include "SizeMemo.h"
#include "WriteCells.h"
#include "errors.h"
#include "extended.h"
#include "memcheck.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>

namespace redumiro {

namespace {

// Each thread's own scratch, recycled from row to row: bands of one reducer run on several
// threads. The weights of one row of taps when its vertical weight is not in the table, and the
// cells a vector road leaves to be written in extended precision.
thread_local std::vector<double> recycledRowWeights;
thread_local std::vector<std::int32_t> recycledCellsAgain;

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

std::int64_t TRowReducer::VectorSteps() const
{
    if (Terms->road == TSumsRoad::scalar)
        return 0;
    std::int64_t steps = 0, spreads = 0;
    for (const std::int32_t groupSteps : Terms->groupSteps)
        steps += groupSteps;
    for (const std::int32_t reaching : Terms->reaching)
        spreads += reaching;
    return steps * spreads;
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
    if (terms.road != TSumsRoad::scalar && FitsFusedProducts(wy)) {
        static_assert(sizeof(TCellSums) == 4 * sizeof(double) && offsetof(TCellSums, weight) == 3 * sizeof(double),
                      "a cell is red, green, blue and weight, side by side");
        const TLaneWork work{reinterpret_cast<double*>(sums), scanLine, terms.laneGather.data(), terms.laneShift.data(),
                             weights, terms.groupSteps.data(), static_cast<std::int32_t>(terms.groupSteps.size()),
                             !KnownWeights};
        AccumulateLanes(terms.road, work);
    } else {
        AddSamples(sums, terms.taps.data(), weights, terms.taps.size(), scanLine, !KnownWeights);
    }
}

void TRowReducer::WriteDestinationRow(std::uint8_t* scanLine, std::int32_t destinationRow, const TCellSums* sums) const
{
    const double* weightSums =
        KnownWeights ? KnownWeights->sums.data() + static_cast<std::size_t>(destinationRow) * Terms->rowCells
                     : nullptr;
    const auto write = [&](std::int32_t j) {
        const TCellSums& cell = sums[j];
        WriteCellExtended(scanLine + 3 * static_cast<std::size_t>(j), cell, weightSums ? weightSums[j] : cell.weight);
    };
    // One cell at a time where the extended type is the x87 unit's own: it divides about as fast
    // as doubles do.
    if (Terms->road == TSumsRoad::scalar && kExtendedIsX87) {
        for (std::int32_t j = 0; j < DestinationWidth_; ++j)
            write(j);
        return;
    }
    // Otherwise in doubles, and in extended precision only the cells whose quotients come near a
    // half.
    static const double redLimit = RedLimit();
    std::vector<std::int32_t>& again = recycledCellsAgain;
    again.resize(static_cast<std::size_t>(DestinationWidth_));
    const std::int32_t count = WriteCells(Terms->road, reinterpret_cast<const double*>(sums), weightSums,
                                          DestinationWidth_, redLimit, scanLine, again.data());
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
