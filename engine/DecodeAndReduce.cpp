#include "DecodeAndReduce.h"

#include "ReduceBitmap.h"
#include "RowReducer.h"
#include "jpeg_rows.h"

#include <utility>

namespace redumiro {

namespace {

// Whether `jpeg` can be reduced to width x height while it is decoded: it is stored upright (a
// turned photo's first upright row needs the whole stored picture) and it shrinks.
bool CanReduceWhileDecoding(const TJPEGImage& jpeg, std::int32_t width, std::int32_t height)
{
    return jpeg.Orientation() == 1 && !(width == jpeg.Width() && height == jpeg.Height());
}

// ReduceBitmap's steps with the rows taken as libjpeg delivers them: the same sums in the same
// order as on the decoded picture.
TPictureData ReduceWhileDecoding(const TJPEGImage& jpeg, TBitmap& reduced, TProgressBar* progress, int threads,
                                 TBitmap* picture)
{
    TRowReducer reducer(jpeg.Width(), jpeg.Height(), reduced.Width(), reduced.Height(), &reduced);
    StartReductionBar(progress, jpeg.Height());
    const TPictureData data = StreamRows(jpeg, threads, [&](const std::uint8_t* scanLine, std::int32_t sourceRow) {
        reducer.AccumulateSourceRow(scanLine, sourceRow);
        if (progress)
            progress->StepIt();
    }, picture);
    reducer.WriteUnreachedRows();
    if (picture)
        picture->SetPixelFormat(TPixelFormat::pf24bit);
    return data;
}

} // namespace

TPictureData DecodeAndReduce(TJPEGImage jpeg, TBitmap& reduced, TProgressBar* progress, int threads,
                             TBitmap* picture)
{
    reduced.SetPixelFormat(TPixelFormat::pf24bit);
    if (CanReduceWhileDecoding(jpeg, reduced.Width(), reduced.Height()))
        return ReduceWhileDecoding(jpeg, reduced, progress, threads, picture);
    TBitmap decoded;
    const TPictureData data = DecodeUpright(jpeg, decoded, threads, TGreyPicture::colours);
    // The compressed data goes before the reduction needs memory for its sums.
    jpeg = TJPEGImage();
    ReduceBitmap(decoded, reduced, progress, threads);
    if (picture)
        *picture = std::move(decoded);
    return data;
}

} // namespace redumiro
