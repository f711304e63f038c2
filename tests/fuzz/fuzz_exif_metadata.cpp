// Fuzzes what a copy keeps of its photo's metadata: the input is the photo's EXIF block (a TIFF
// structure, or an APP1 payload starting "Exif\0\0"). For every choice the copy's block holds
// exactly what the choice keeps of what was read, survives the encoder and the JPEG reader
// unchanged, and is the same on every run.
#include "TBitmap.h"
#include "TJPEGImage.h"
#include "copy_metadata.h"
#include "fuzz_support.h"

#include <cstdint>
#include <span>
#include <vector>

using namespace redumiro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> block(data, size);
    const TExifFields fields = ReadExifFields(block);
    if (ReadExifFields(block) != fields)
        fuzz::Fail("the same block read twice gave other fields");
    for (const TMetadataChoice choice : kMetadataChoices) {
        const TExifFields kept = KeptFields(fields, choice);
        const std::vector<std::uint8_t> payload = CopyExifPayload(block, choice, 534, 400);
        if (kept == TExifFields{}) {
            if (!payload.empty())
                fuzz::Fail("a block written with nothing to keep");
            continue;
        }
        if (payload.size() > 65533)
            fuzz::Fail("a block too large for a JPEG segment");
        if (ReadExifFields(payload) != kept)
            fuzz::Fail(std::string("the copy's block does not hold what the choice keeps: ") + MetadataChoiceName(choice));
        TJPEGImage copy;
        copy.SetExifPayload(payload);
        copy.Assign(TBitmap(8, 8));
        TJPEGImage reread;
        reread.LoadFromMemory(copy.SaveToMemory());
        if (reread.ExifBlock() != payload)
            fuzz::Fail("the block did not come back from the JPEG as written");
    }
    return 0;
}
