// What the reader tests share: opening bytes through the common entry, and the error a file
// gives.
#pragma once

#include "PhotoReader.h"
#include "TBitmap.h"
#include "clear_message.h"
#include "errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace redumiro::testing {

struct Decoded {
    TPhotoInfo info;
    TBitmap picture;
};

// Opens `bytes` with OpenPhoto and decodes the picture upright on the calling thread.
inline Decoded DecodePhoto(const std::vector<std::uint8_t>& bytes, int threads = 1)
{
    const std::unique_ptr<TPhotoReader> reader = OpenPhoto(TPhotoSource(bytes));
    Decoded decoded{reader->Info(), {}};
    reader->Decode(decoded.picture, threads);
    return decoded;
}

// The message of the program's own error that opening and decoding `bytes` raise; "" when the
// picture decodes.
inline std::string ErrorOf(const std::vector<std::uint8_t>& bytes)
{
    try {
        DecodePhoto(bytes);
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

// Whether `message` is clear and ends with the library's reference `reference` ("(PNG error:",
// "(HEIF error 2.", ...), which must stand in the last brackets.
inline ::testing::AssertionResult ClearWithReference(const std::string& message, const std::string& reference)
{
    if (!IsClearMessage(message))
        return ::testing::AssertionFailure() << "not a clear message: \"" << message << "\"";
    const std::size_t at = message.rfind(" (");
    if (at == std::string::npos || message.compare(at + 2, reference.size(), reference) != 0 || message.back() != ')')
        return ::testing::AssertionFailure() << "\"" << message << "\" does not end with \"(" << reference << "...)\"";
    return ::testing::AssertionSuccess();
}

} // namespace redumiro::testing
