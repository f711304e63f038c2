// An ICC profile for colours a HEIF or AVIF file describes only by code points (its nclx colour
// box: colour primaries and transfer characteristics as numbered in ITU-T H.273), so that a copy
// written as JPEG keeps the photo's colours. Phones write Display P3 this way.
#pragma once

#include <cstdint>
#include <vector>

namespace redumiro {

// The profile for primaries `primaries` and transfer characteristics `transfer`, made with
// Little CMS: an RGB display profile (ICC version 4) with the primaries' and white point's
// chromaticities (adapted to D50 as ICC asks) and the transfer curve, described as "Display P3"
// for primaries 12 with transfer 13 and "RGB (nclx P/T)" otherwise. The same codes always give
// the same bytes (the header's date is fixed).
//
// Empty (no profile: the picture is taken as sRGB, as a JPEG without a profile is) when
//   - the primaries are sRGB's (1) or unspecified (2), and the transfer curve is sRGB's or
//     close to it: 1, 2, 6, 13, 14, 15 and the curves of HDR and other codes (see below);
//   - the primaries are reserved or not a triangle a display profile can have (0, 3, 10 (CIE XYZ
//     axes), 13 to 21, 23 and above).
// Curves by transfer code: 13 and 2 the sRGB curve; 1, 6, 11, 12, 14, 15 the BT.709 curve; 4
// gamma 2.2; 5 gamma 2.8; 7 the SMPTE 240M curve; 8 linear. Codes with no display curve of this
// kind (logarithmic 9 and 10, PQ 16, ST 428 17, HLG 18, reserved ones) get the sRGB curve: such
// pictures are not tone-mapped, and the primaries are still the file's.
std::vector<std::uint8_t> IccProfileForNclx(int primaries, int transfer);

} // namespace redumiro
