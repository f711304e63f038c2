#include "DecodeAndReduce.h"

#include "ReduceBitmap.h"
#include "RowReducer.h"
#include "memcheck.h"

#include <cstring>
#include <utility>

namespace redumiro {

namespace {

// Whether the photo can be reduced to width x height while it is decoded: it is stored upright
// (a turned photo's first upright row needs the whole stored picture) and it shrinks.
bool CanReduceWhileDecoding(const TPhotoInfo& info, std::int32_t width, std::int32_t height)
{
    return info.orientation == 1 && !(width == info.width && height == info.height);
}

// ReduceBitmap's steps with the rows taken as the decoder delivers them: the same sums in the
// same order as on the decoded picture.
TPictureData ReduceWhileDecoding(TPhotoReader& reader, TBitmap& reduced, TProgressBar* progress, int threads,
                                 TBitmap* picture)
{
    const TPhotoInfo& info = reader.Info();
    TBitmap whole;
    if (picture) {
        const std::uint64_t pictureBytes = static_cast<std::uint64_t>(BitmapStride(info.width, TPixelFormat::pf24bit)) *
                                           static_cast<std::uint64_t>(info.height);
        RefusePictureIfTooLarge(info.width, info.height, pictureBytes + reader.DecoderBytes());
        whole = TBitmap(info.width, info.height);
    }
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(info.width);
    TRowReducer reducer(info.width, info.height, reduced.Width(), reduced.Height(), &reduced);
    StartReductionBar(progress, info.height);
    const TPictureData data = reader.ReadStoredRows(
        [&](const std::uint8_t* scanLine, std::int32_t sourceRow) {
            reducer.AccumulateSourceRow(scanLine, sourceRow);
            if (picture)
                std::memcpy(whole.ScanLine(sourceRow), scanLine, rowBytes);
            if (progress)
                progress->StepIt();
        },
        threads);
    reader.ReleaseData();
    reducer.WriteUnreachedRows();
    if (picture)
        *picture = std::move(whole);
    return data;
}

} // namespace

TPictureData DecodeAndReduce(TPhotoReader& reader, TBitmap& reduced, TProgressBar* progress, int threads,
                             TBitmap* picture)
{
    reduced.SetPixelFormat(TPixelFormat::pf24bit);
    if (CanReduceWhileDecoding(reader.Info(), reduced.Width(), reduced.Height()))
        return ReduceWhileDecoding(reader, reduced, progress, threads, picture);
    TBitmap decoded;
    const TPictureData data = reader.Decode(decoded, threads);
    // The compressed data goes before the reduction needs memory for its sums.
    reader.ReleaseData();
    ReduceBitmap(decoded, reduced, progress, threads);
    if (picture)
        *picture = std::move(decoded);
    return data;
}

} // namespace redumiro
