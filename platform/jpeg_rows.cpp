#include "jpeg_rows.h"

#include "HugePages.h"
#include "errors.h"
#include "exif_orientation.h"
#include "jpeg_codec.h"
#include "memcheck.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

namespace redumiro {

namespace {

constexpr int kBatchRows = JPEG_CODEC_BATCH_ROWS;
// Batches in the ring: enough that neither the decoder nor the taker waits for the other at
// every batch.
constexpr int kRingBatches = 4;

using TRing = std::vector<std::uint8_t, THugePages<std::uint8_t>>;

// The ring's memory, recycled for the thread's next picture: first touches of fresh pages are
// slow.
thread_local TRing recycledRing;

std::uint64_t Bytes(std::size_t stride, std::int32_t rows)
{
    return static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(rows);
}

// The rows as the decoder writes them: palette indexes for grey data, else blue-green-red.
TPixelFormat StoredFormat(const TStoredLayout& layout)
{
    return layout.indexed ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
}

std::size_t StoredStride(const TStoredLayout& layout)
{
    return BitmapStride(layout.width, StoredFormat(layout));
}

// Where the decoder writes and the taker reads: the rows of `picture`, or a ring of batches.
class TRowStore {
public:
    TRowStore(const TStoredLayout& layout, TBitmap* picture) : picture_(picture)
    {
        if (picture_) {
            *picture_ = TBitmap(layout.width, layout.height, StoredFormat(layout));
            stride_ = picture_->Stride();
            return;
        }
        stride_ = StoredStride(layout);
        ring_.swap(recycledRing);
        try {
            ring_.resize(RingBytes(stride_));
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
    }
    ~TRowStore()
    {
        if (ring_.capacity() >= recycledRing.capacity())
            ring_.swap(recycledRing);
    }
    TRowStore(const TRowStore&) = delete;
    TRowStore& operator=(const TRowStore&) = delete;

    static std::size_t RingBytes(std::size_t stride) { return stride * kBatchRows * kRingBatches; }

    std::size_t Stride() const { return stride_; }
    bool IsRing() const { return picture_ == nullptr; }
    std::uint8_t* Row(std::int32_t row)
    {
        if (picture_)
            return picture_->ScanLine(row);
        const auto inRing = static_cast<std::size_t>(row % (kBatchRows * kRingBatches));
        return ring_.data() + stride_ * inRing;
    }

private:
    TBitmap* picture_;
    std::size_t stride_ = 0;
    TRing ring_;
};

// Hands rows to the taker: as decoded, or, for grey data a taker wants in colours, in
// blue-green-red through the palette (as SetPixelFormat turns them). No taker: nothing to do.
class TRowTaker {
public:
    TRowTaker(const TStoredLayout& layout, const TRowConsumer& take, bool colours)
        : width_(layout.width), expand_(layout.indexed && colours && take), take_(take)
    {
        if (expand_)
            expanded_.resize(3 * static_cast<std::size_t>(width_));
    }
    // Grey levels of the palette; known once the first batch is requested.
    std::vector<std::uint8_t> greys;

    void Take(const std::uint8_t* row, std::int32_t index)
    {
        if (!take_)
            return;
        if (!expand_) {
            take_(row, index);
            return;
        }
        if (palette_.size() != greys.size())
            palette_ = GreyPalette(greys.data(), greys.size());
        ExpandIndexedRow(row, width_, palette_, expanded_.data());
        take_(expanded_.data(), index);
    }

private:
    int width_;
    bool expand_;
    const TRowConsumer& take_;
    std::vector<TPaletteEntry> palette_;
    std::vector<std::uint8_t> expanded_;
};

// Everything on the calling thread: each batch is taken as soon as libjpeg has filled it.
class TInlineBatches : public TRowBatches {
public:
    TInlineBatches(TRowStore& store, TRowTaker& taker, std::int32_t height)
        : store_(store), taker_(taker), height_(height)
    {
    }
    std::uint8_t* NextBatch(int rows) override
    {
        for (int i = 0; i < rows; ++i, ++next_)
            taker_.Take(store_.Row(next_), next_);
        // After the last row there is no next batch (a kept picture has no row past its end).
        return next_ < height_ ? store_.Row(next_) : nullptr;
    }

private:
    TRowStore& store_;
    TRowTaker& taker_;
    const std::int32_t height_;
    std::int32_t next_ = 0;
};

// libjpeg on a helper thread fills batches; the calling thread takes them in order. In a ring
// the decoder waits for a batch to be taken before it writes over it.
class TRelay : public TRowBatches {
public:
    TRelay(TRowStore& store, std::int32_t height) : store_(store), height_(height) {}

    std::uint8_t* NextBatch(int rows) override
    {
        std::unique_lock lock(mutex_);
        ready_ += rows;
        changed_.notify_all();
        if (store_.IsRing() && ready_ < height_) {
            // The batch about to be written reuses the one taken kRingBatches batches ago.
            const std::int32_t reusedEnd = ready_ - (kRingBatches - 1) * kBatchRows;
            changed_.wait(lock, [&] { return stop_ || taken_ >= reusedEnd; });
        }
        if (stop_ || ready_ >= height_)
            return nullptr;
        return store_.Row(ready_);
    }

    // Runs on the helper thread; a stop request wakes a decoder waiting for room and ends it.
    void Decode(const TJPEGImage& jpeg, std::vector<std::uint8_t>* greys, std::stop_token stop)
    {
        const std::stop_callback wake(stop, [this] { Stop(); });
        try {
            data_ = jpeg.DecodeRows(*this, store_.Stride(), greys);
        } catch (...) {
            failure_ = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }

    // Waits for rows past `taken`; returns how many rows are ready (no more than `taken` when
    // the decoder has finished without them).
    std::int32_t WaitForRows(std::int32_t taken)
    {
        std::unique_lock lock(mutex_);
        taken_ = taken;
        changed_.notify_all();
        changed_.wait(lock, [&] { return finished_ || ready_ > taken; });
        return ready_;
    }

    std::exception_ptr Failure() const { return failure_; }
    // Once the decoder has finished.
    TPictureData Data() const { return data_; }

private:
    void Stop()
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }

    TRowStore& store_;
    const std::int32_t height_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int32_t ready_ = 0;
    std::int32_t taken_ = 0;
    bool stop_ = false;
    bool finished_ = false;
    std::exception_ptr failure_;
    TPictureData data_ = TPictureData::whole;
};

TPictureData DecodeHere(const TJPEGImage& jpeg, TRowStore& store, TRowTaker& taker, std::int32_t height)
{
    TInlineBatches batches(store, taker, height);
    return jpeg.DecodeRows(batches, store.Stride(), &taker.greys);
}

TPictureData TakeOverlapped(const TJPEGImage& jpeg, TRowStore& store, TRowTaker& taker, std::int32_t height)
{
    TRelay relay(store, height);
    std::int32_t taken = 0;
    {
        // Leaving this block by any way stops the decoder and waits for it.
        std::jthread decoder;
        try {
            decoder = std::jthread([&](std::stop_token stop) { relay.Decode(jpeg, &taker.greys, stop); });
        } catch (const std::system_error&) {
            // No thread to be had (the user's or the system's limit on threads): the same rows,
            // decoded on this thread.
            return DecodeHere(jpeg, store, taker, height);
        }
        while (taken < height) {
            const std::int32_t ready = relay.WaitForRows(taken);
            if (ready <= taken)
                break;
            for (; taken < ready; ++taken)
                taker.Take(store.Row(taken), taken);
        }
    }
    if (relay.Failure())
        std::rethrow_exception(relay.Failure());
    if (taken < height)
        throw EJPEGError(0, "La foto está incompleta o dañada: el descodificador se detuvo antes de la última fila");
    return relay.Data();
}

// The one memory check of a decoding, made before anything is allocated: the picture held
// (`pictureBytes`), the ring when rows pass through one, and the decoder's own whole-picture
// buffer.
void RefuseUnaffordable(const TJPEGImage& jpeg, std::uint64_t pictureBytes, bool ring)
{
    const std::uint64_t ringBytes = ring ? TRowStore::RingBytes(StoredStride(jpeg.StoredLayout())) : 0;
    RefusePictureIfTooLarge(jpeg.Width(), jpeg.Height(), pictureBytes + ringBytes + jpeg.DecoderBufferBytes());
}

// What the one decoding road gives besides the rows.
struct TDecoded {
    std::vector<std::uint8_t> greys;  // the palette's grey levels of grey data
    TPictureData data = TPictureData::whole;
};

// The one decoding road, after the memory check.
TDecoded Decode(const TJPEGImage& jpeg, int threads, const TRowConsumer& take, TBitmap* picture, bool colours)
{
    const TStoredLayout layout = jpeg.StoredLayout();
    TRowStore rows(layout, picture);
    TRowTaker taker(layout, take, colours);
    TDecoded decoded;
    decoded.data = DecoderOnHelperThread(threads) ? TakeOverlapped(jpeg, rows, taker, layout.height)
                                                  : DecodeHere(jpeg, rows, taker, layout.height);
    if (picture && layout.indexed)
        picture->SetPalette(GreyPalette(taker.greys.data(), taker.greys.size()));
    decoded.greys = std::move(taker.greys);
    return decoded;
}

} // namespace

bool DecoderOnHelperThread(int threads)
{
    return threads == 0 ? std::thread::hardware_concurrency() > 1 : threads > 1;
}

TPictureData StreamRows(const TJPEGImage& jpeg, int threads, const TRowConsumer& take, TBitmap* picture)
{
    const TStoredLayout layout = jpeg.StoredLayout();
    RefuseUnaffordable(jpeg, picture ? Bytes(StoredStride(layout), layout.height) : 0, picture == nullptr);
    return Decode(jpeg, threads, take, picture, true).data;
}

TPictureData DecodeUpright(const TJPEGImage& jpeg, TBitmap& upright, int threads, TGreyPicture grey)
{
    if (jpeg.Empty()) {
        upright = TBitmap();
        return TPictureData::whole;
    }
    const TStoredLayout layout = jpeg.StoredLayout();
    const bool colours = grey == TGreyPicture::colours || !layout.indexed;
    if (jpeg.Orientation() == 1 && !(layout.indexed && colours)) {
        // Decoded where it stays.
        RefuseUnaffordable(jpeg, Bytes(StoredStride(layout), layout.height), false);
        TBitmap decoded;
        const TPictureData data = Decode(jpeg, threads, nullptr, &decoded, colours).data;
        upright = std::move(decoded);
        return data;
    }
    // Through the ring, each row to its upright place (grey rows turned into colours first when
    // asked for).
    const TPixelFormat format = colours ? TPixelFormat::pf24bit : TPixelFormat::pf8bit;
    RefuseUnaffordable(jpeg, Bytes(BitmapStride(jpeg.Width(), format), jpeg.Height()), true);
    TBitmap placed(jpeg.Width(), jpeg.Height(), format);
    TUprightPlacer placer(placed, layout.width, layout.height, jpeg.Orientation());
    const TDecoded decoded =
        Decode(jpeg, threads, [&](const std::uint8_t* row, std::int32_t index) { placer.Add(row, index); }, nullptr,
               colours);
    if (format == TPixelFormat::pf8bit)
        placed.SetPalette(GreyPalette(decoded.greys.data(), decoded.greys.size()));
    upright = std::move(placed);
    return decoded.data;
}

void ReleaseRowRing()
{
    TRing().swap(recycledRing);
}

} // namespace redumiro
