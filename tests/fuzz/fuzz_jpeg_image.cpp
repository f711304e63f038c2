// Fuzzes reading a JPEG: the header, the EXIF orientation, the decoding and writing it again.
// Any failure other than the program's own errors (a crash, a sanitizer report, another
// exception escaping) is a finding.
#include "TBitmap.h"
#include "TJPEGImage.h"
#include "errors.h"
#include "clear_message.h"
#include "fuzz_support.h"

#include <cstdint>
#include <vector>

using namespace redumiro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TJPEGImage jpeg;
    try {
        jpeg.LoadFromMemory(std::vector<std::uint8_t>(data, data + size));
    } catch (const Exception& e) {
        if (!redumiro::testing::IsClearMessage(e.what()))
            fuzz::Fail(e.what());
        return 0;
    }
    if (jpeg.Width() <= 0 || jpeg.Height() <= 0)
        fuzz::Fail("a header without pixels was accepted");
    if (static_cast<std::uint64_t>(jpeg.Width()) * static_cast<std::uint64_t>(jpeg.Height()) > fuzz::kMaxPixels)
        return 0;
    TBitmap decoded;
    try {
        jpeg.AssignTo(decoded);
    } catch (const Exception& e) {
        if (!redumiro::testing::IsClearMessage(e.what()))
            fuzz::Fail(e.what());
        return 0;
    }
    if (decoded.Width() != jpeg.Width() || decoded.Height() != jpeg.Height())
        fuzz::Fail("the decoded picture has another size than the header said");
    TJPEGImage output;
    output.SetIccProfile(jpeg.IccProfile());
    output.Assign(decoded);
    if (output.SaveToMemory().empty())
        fuzz::Fail("a decoded picture encoded to nothing");
    return 0;
}
