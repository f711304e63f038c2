// The engine's resampler held against the reference, byte for byte.
#pragma once

#include "ReduceBitmap.h"
#include "pixel_checks.h"
#include "reference_reduce.h"

#include <gtest/gtest.h>

#include <string>

namespace redumiro::reference {

// Reduces a copy of `source` to width x height with the engine (in `threads` bands; 0 lets it
// choose) and with the reference; every byte must agree. `what` says which step of a test it is.
inline void ExpectSameAsReference(const TBitmap& source, int width, int height, int threads = 0,
                                  const std::string& what = {})
{
    TBitmap engineSource = source, referenceSource = source;
    TBitmap expected(width, height), actual(width, height);
    reference::ReduceBitmap(referenceSource, expected);
    redumiro::ReduceBitmap(engineSource, actual, nullptr, threads);
    EXPECT_TRUE(testing::SamePixels(expected, actual))
        << (what.empty() ? "" : what + ": ") << source.Width() << "x" << source.Height() << " -> " << width << "x"
        << height << ", " << threads << " threads";
}

} // namespace redumiro::reference
