// The resampler's arithmetic is fixed to the bit: every intermediate is a long double (x87,
// 64-bit significand) and every value kept in a variable or a matrix is rounded to double when
// stored. This file is built without FMA contraction or vectorised reassociation for that reason.
#include "ReduceBitmap.h"

#include "errors.h"
#include "extended.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace redumiro {

namespace {

// Where the footprint of one source column (or row) falls in the destination: the cell it starts
// in, the cell it ends in (the same one when it lies within a cell) and the weight of each.
struct TSpan {
    std::int32_t cell0 = 0;
    std::int32_t cell1 = 0;
    double weight0 = 0;
    double weight1 = 0;
};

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
    span.cell0 = TruncToInt32(start);
    // The end is not rounded to double: at exact cell edges that decides which cell it is.
    span.cell1 = TruncToInt32(static_cast<Extended>(start) + scale);
    const double centre = static_cast<double>(static_cast<Extended>(start) + halfScale);
    span.weight0 = Overlap(centre, span.cell0, reach);
    if (span.cell1 != span.cell0)
        span.weight1 = Overlap(centre, span.cell1, reach);
    return span;
}

double Weight(double wx, double wy)
{
    return static_cast<double>(static_cast<Extended>(wx) * wy);
}

void AllocateMatrix(TMints& matrix, std::int32_t rows, std::int32_t columns)
{
    try {
        matrix.assign(static_cast<std::size_t>(rows), TFilaD(static_cast<std::size_t>(columns), 0.0));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::length_error&) {
        throw EOutOfMemory();
    }
}

void FreeMatrix(TMints& matrix, std::int32_t rows) noexcept
{
    for (std::int32_t row = 0; row < rows && static_cast<std::size_t>(row) < matrix.size(); ++row)
        TFilaD().swap(matrix[static_cast<std::size_t>(row)]);
    TMints().swap(matrix);
}

// One destination row of the four matrices, as the inner loops address it.
struct TRowSums {
    double* red;
    double* green;
    double* blue;
    double* weight;
};

std::uint8_t ChannelValue(double sum, double weight)
{
    std::int32_t value = TruncToInt32Fast(static_cast<Extended>(sum) / weight + 0.5L);
    if (value >= 255)
        value = 255;
    return static_cast<std::uint8_t>(value);
}

// State of one ReduceBitmap call. The matrices are released on every way out.
class TReduction {
public:
    TReduction(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t destinationWidth,
               std::int32_t destinationHeight);
    ~TReduction();
    TReduction(const TReduction&) = delete;
    TReduction& operator=(const TReduction&) = delete;

    void AccumulateSourceRow(const std::uint8_t* scanLine, std::int32_t row, std::int32_t sourceWidth);
    void WriteDestinationRow(std::uint8_t* scanLine, std::int32_t row, std::int32_t destinationWidth) const;

private:
    void SpreadOverDestinationRow(const std::uint8_t* scanLine, std::int32_t row, double wy,
                                  std::int32_t sourceWidth);
    void AddSample(const TRowSums& sums, std::int32_t column, double weight, const std::uint8_t* pixel) const;
    bool RowExists(std::int32_t row) const
    {
        return static_cast<std::uint32_t>(row) < static_cast<std::uint32_t>(DestinationHeight);
    }

    double ScaleX = 0, ScaleY = 0, HalfScaleX = 0, HalfScaleY = 0, ReachX = 0, ReachY = 0;
    std::int32_t DestinationWidth, DestinationHeight;
    TMints SumRed, SumGreen, SumBlue, SumWeight;
    // Footprints of the source columns: the same for every source row, so worked out once.
    std::vector<TSpan> Columns;
};

TReduction::TReduction(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t destinationWidth,
                       std::int32_t destinationHeight)
    : DestinationWidth(destinationWidth), DestinationHeight(destinationHeight)
{
    ScaleX = static_cast<double>(DivideExtended(destinationWidth, sourceWidth));
    HalfScaleX = static_cast<double>(static_cast<Extended>(ScaleX) * 0.5L);
    ReachX = static_cast<double>(static_cast<Extended>(HalfScaleX) + 0.5L);
    ScaleY = static_cast<double>(DivideExtended(destinationHeight, sourceHeight));
    HalfScaleY = static_cast<double>(static_cast<Extended>(ScaleY) * 0.5L);
    ReachY = static_cast<double>(static_cast<Extended>(HalfScaleY) + 0.5L);
    AllocateMatrix(SumRed, DestinationHeight, DestinationWidth);
    AllocateMatrix(SumGreen, DestinationHeight, DestinationWidth);
    AllocateMatrix(SumBlue, DestinationHeight, DestinationWidth);
    AllocateMatrix(SumWeight, DestinationHeight, DestinationWidth);
    try {
        Columns.resize(static_cast<std::size_t>(sourceWidth));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    for (std::int32_t i = 0; i < sourceWidth; ++i)
        Columns[static_cast<std::size_t>(i)] = Footprint(i, ScaleX, HalfScaleX, ReachX);
}

TReduction::~TReduction()
{
    FreeMatrix(SumRed, DestinationHeight);
    FreeMatrix(SumGreen, DestinationHeight);
    FreeMatrix(SumBlue, DestinationHeight);
    FreeMatrix(SumWeight, DestinationHeight);
}

void TReduction::AccumulateSourceRow(const std::uint8_t* scanLine, std::int32_t row, std::int32_t sourceWidth)
{
    const TSpan span = Footprint(row, ScaleY, HalfScaleY, ReachY);
    // Within one source row a destination cell lies in either row0 or row1, never both, so
    // filling row0 for all pixels and then row1 gives every cell the same samples in the same
    // order as visiting the four cells pixel by pixel.
    SpreadOverDestinationRow(scanLine, span.cell0, span.weight0, sourceWidth);
    if (span.cell1 != span.cell0)
        SpreadOverDestinationRow(scanLine, span.cell1, span.weight1, sourceWidth);
}

void TReduction::SpreadOverDestinationRow(const std::uint8_t* scanLine, std::int32_t row, double wy,
                                          std::int32_t sourceWidth)
{
    // Contributions beyond the last row are dropped.
    if (!RowExists(row))
        return;
    const auto r = static_cast<std::size_t>(row);
    const TRowSums sums{SumRed[r].data(), SumGreen[r].data(), SumBlue[r].data(), SumWeight[r].data()};
    for (std::int32_t i = 0; i < sourceWidth; ++i) {
        const TSpan& column = Columns[static_cast<std::size_t>(i)];
        const std::uint8_t* pixel = scanLine + 3 * static_cast<std::size_t>(i);
        AddSample(sums, column.cell0, Weight(column.weight0, wy), pixel);
        if (column.cell1 != column.cell0)
            AddSample(sums, column.cell1, Weight(column.weight1, wy), pixel);
    }
}

void TReduction::AddSample(const TRowSums& sums, std::int32_t column, double weight,
                           const std::uint8_t* pixel) const
{
    // Contributions beyond the last column are dropped.
    if (static_cast<std::uint32_t>(column) >= static_cast<std::uint32_t>(DestinationWidth))
        return;
    const auto c = static_cast<std::size_t>(column);
    sums.red[c] = static_cast<double>(static_cast<Extended>(pixel[2]) * weight + sums.red[c]);
    sums.green[c] = static_cast<double>(static_cast<Extended>(pixel[1]) * weight + sums.green[c]);
    sums.blue[c] = static_cast<double>(static_cast<Extended>(pixel[0]) * weight + sums.blue[c]);
    sums.weight[c] = static_cast<double>(static_cast<Extended>(sums.weight[c]) + weight);
}

void TReduction::WriteDestinationRow(std::uint8_t* scanLine, std::int32_t row,
                                     std::int32_t destinationWidth) const
{
    const auto r = static_cast<std::size_t>(row);
    for (std::int32_t j = 0; j < destinationWidth; ++j) {
        const auto c = static_cast<std::size_t>(j);
        std::uint8_t* pixel = scanLine + 3 * c;
        const double weight = SumWeight[r][c];
        // A cell that no source pixel reached shows up as pure red.
        if (static_cast<Extended>(weight) <= 0.000001L) {
            pixel[0] = 0;
            pixel[1] = 0;
            pixel[2] = 255;
            continue;
        }
        pixel[0] = ChannelValue(SumBlue[r][c], weight);
        pixel[1] = ChannelValue(SumGreen[r][c], weight);
        pixel[2] = ChannelValue(SumRed[r][c], weight);
    }
}

} // namespace

void ReduceBitmap(TBitmap& source, TBitmap& destination, TProgressBar* progress)
{
    source.SetPixelFormat(TPixelFormat::pf24bit);
    destination.SetPixelFormat(TPixelFormat::pf24bit);
    if (source.Width() == destination.Width() && source.Height() == destination.Height()) {
        destination = source;
        return;
    }
    TReduction reduction(source.Width(), source.Height(), destination.Width(), destination.Height());
    if (progress) {
        progress->SetMin(0);
        progress->SetPosition(0);
        progress->SetMax(source.Height());
        progress->SetStep(1);
    }
    for (std::int32_t row = 0; row < source.Height(); ++row) {
        reduction.AccumulateSourceRow(source.ScanLine(row), row, source.Width());
        if (progress)
            progress->StepIt();
    }
    for (std::int32_t row = 0; row < destination.Height(); ++row)
        reduction.WriteDestinationRow(destination.ScanLine(row), row, destination.Width());
}

} // namespace redumiro
