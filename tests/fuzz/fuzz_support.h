// What the fuzz targets share: the picture size worth decoding, and stopping on a faulty result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace redumiro::fuzz {

// Decoding a picture costs time in proportion to its pixels; above this the fuzzer would spend
// its time decoding instead of exploring. The refusal of larger pictures is tested on its own.
inline constexpr std::uint64_t kMaxPixels = 4'000'000;

// Header of `data` (width x height of the upright picture), or false when it has none.
bool ReadHeader(const std::uint8_t* data, std::size_t size, int& width, int& height);

// Reports a broken promise and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);

} // namespace redumiro::fuzz
