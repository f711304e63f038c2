// Fuzzes reading a photo of any kind through the common entry: detecting the format, each
// reader's header (for HEIF also the item boxes read before libheif), the stored rows and the
// upright picture. Any failure other than the program's own errors with a clear message (a
// crash, a sanitizer report, another exception escaping, a picture of another size than
// described) is a finding.
#include "PhotoReader.h"
#include "TBitmap.h"
#include "clear_message.h"
#include "errors.h"
#include "fuzz_support.h"

#include <cstdint>
#include <vector>

using namespace redumiro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<TPhotoReader> reader;
    try {
        reader = OpenPhoto(TPhotoSource(std::vector<std::uint8_t>(data, data + size)));
    } catch (const Exception& e) {
        if (!redumiro::testing::IsClearMessage(e.what()))
            fuzz::Fail(e.what());
        return 0;
    }
    const TPhotoInfo& info = reader->Info();
    if (info.width <= 0 || info.height <= 0)
        fuzz::Fail("a header without pixels was accepted");
    if (info.orientation < 1 || info.orientation > 8)
        fuzz::Fail("an orientation outside 1 to 8");
    if (static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(info.height) > fuzz::kMaxPixels)
        return 0;
    TBitmap upright;
    try {
        reader->Decode(upright, 1);
    } catch (const Exception& e) {
        if (!redumiro::testing::IsClearMessage(e.what()))
            fuzz::Fail(e.what());
        return 0;
    }
    if (upright.Width() != info.width || upright.Height() != info.height ||
        upright.PixelFormat() != TPixelFormat::pf24bit)
        fuzz::Fail("the decoded picture is not what the reader described");
    return 0;
}
