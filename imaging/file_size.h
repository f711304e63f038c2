// File sizes as people read and write them: shown in the units of the desktop's file manager,
// and a size limit read from what a person types ("500K", "1,5 MB").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace redumiro {

// A size as the file manager shows it, in decimal units (1 kB = 1000 bytes, 1 MB = 1000 kB, then
// GB and TB) with a decimal comma: below 1000 bytes the count of bytes ("0 bytes", "1 byte",
// "999 bytes"); from there on the largest unit the size reaches, the number with one decimal
// rounded as printf rounds it, a zero decimal left out ("1 kB", "1,5 kB", "245,1 kB", "18 MB").
// A size that rounds up to 1000 of its unit is shown in the next one ("999999 bytes" is
// "1 MB", not "1000 kB").
std::string FormatFileSize(std::uint64_t bytes);

// The bytes a size limit typed by a person stands for: a number and its unit, with blanks
// allowed around both. The number is decimal digits, with a fractional part after a comma or a
// point ("1,5" and "1.5" are the same; there is no digit grouping), at most 15 digits in all.
// The unit, in any letter case: K or KB, M or MB, G or GB, T or TB, decimal as FormatFileSize
// shows them (K is 1000 bytes, never 1024); B, byte or bytes; KiB, MiB, GiB and TiB for 1024 to
// 1024^4 bytes. A number without a unit is refused rather than guessed at: read as bytes, "500"
// would make every photo fail, and read as kilobytes, "500000" would be a limit no photo ever
// comes near. A fraction of a byte is dropped. Raises EConvertError with a Spanish message that
// quotes the text, for an empty text, a missing unit, anything else, a size below one byte and
// one past 2^64 - 1 bytes.
std::uint64_t ParseFileSize(std::string_view text);

} // namespace redumiro
