// Destination pixels written from their cells' sums with double divisions, several cells at a
// time where the processor allows, leaving to extended precision (WriteCellExtended) only the
// cells whose quotients come near a half.
#pragma once

#include "FusedSums.h"

#include <cstdint>

namespace redumiro {

// Writes the pixels of `width` cells (four doubles each, red, green, blue, weight, as in
// TLaneWork): Trunc(sum / weight + 0.5) capped at 255, or pure red for a weight <= `redLimit`.
// `weights`, when given, replaces the cells' own weight sums. Where a quotient comes within 2^-30
// of a half (the only place extended precision's roundings could decide the result) the cell is
// left for the caller to write with WriteCellExtended: its index goes to `again`, and the count of
// them is returned.
//
// Why that is exact: a quotient z and q = RN53(z) differ by at most 2^-45 below 256, and q + 0.5
// adds as much again; extended precision's RN64(RN64(z) + 0.5) lies within 2^-55 of z + 0.5. So
// where q + 0.5 lies 2^-30 or more from a whole number, every one of them has the same whole
// part, floor(z + 0.5); from 256 on every one of them is capped at 255.
std::int32_t WriteCellsPortable(const double* cells, const double* weights, std::int32_t width, double redLimit,
                                std::uint8_t* scanLine, std::int32_t* again);

// The same four cells at a time. Requires SumsRoadAvailable(TSumsRoad::avx2).
std::int32_t WriteCellsAvx2(const double* cells, const double* weights, std::int32_t width, double redLimit,
                            std::uint8_t* scanLine, std::int32_t* again);

// WriteCellsAvx2 on the x86 vector roads, WriteCellsPortable on the others.
std::int32_t WriteCells(TSumsRoad road, const double* cells, const double* weights, std::int32_t width,
                        double redLimit, std::uint8_t* scanLine, std::int32_t* again);

} // namespace redumiro
