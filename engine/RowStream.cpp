#include "RowStream.h"

#include "ReduceBitmap.h"
#include "HugePages.h"
#include "RowReducer.h"
#include "errors.h"
#include "exif_orientation.h"
#include "memcheck.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace redumiro {

namespace {

// Rows per batch, and batches in the ring: small enough to stay in the cache while the consumer
// reads them, enough of them that neither side waits for the other at every batch.
constexpr int kBatchRows = 16;
constexpr int kRingBatches = 4;

// Ring memory kept for the thread's next picture: first touches of fresh pages are slow.
thread_local std::vector<std::uint8_t, THugePages<std::uint8_t>> keptRing;

// Where the decoder writes and the consumer reads: the rows of `keep`, or a ring of batches.
class TRowStore {
public:
    TRowStore(const TStoredLayout& layout, TBitmap* keep) : keep_(keep)
    {
        const TPixelFormat format = layout.indexed ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
        // A streamed picture is refused by the same size rule as a whole one, so that a header
        // declaring a huge picture over a few bytes fails at once on every road instead of
        // decoding millions of rows of padding.
        RefuseIfTooLarge(static_cast<std::uint64_t>(BitmapStride(layout.width, format)) *
                         static_cast<std::uint64_t>(layout.height));
        if (keep_) {
            *keep_ = TBitmap(layout.width, layout.height, format);
            stride_ = keep_->Stride();
            return;
        }
        stride_ = BitmapStride(layout.width, format);
        ring_.swap(keptRing);
        try {
            ring_.resize(stride_ * kBatchRows * kRingBatches);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
    }
    ~TRowStore()
    {
        if (ring_.capacity() >= keptRing.capacity())
            ring_.swap(keptRing);
    }
    TRowStore(const TRowStore&) = delete;
    TRowStore& operator=(const TRowStore&) = delete;

    std::size_t Stride() const { return stride_; }
    bool IsRing() const { return keep_ == nullptr; }
    std::uint8_t* Row(std::int32_t row)
    {
        if (keep_)
            return keep_->ScanLine(row);
        const auto inRing = static_cast<std::size_t>(row % (kBatchRows * kRingBatches));
        return ring_.data() + stride_ * inRing;
    }

private:
    TBitmap* keep_;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t, THugePages<std::uint8_t>> ring_;
};

// Hands rows to the consumer in blue-green-red, through the palette for grey data (as
// SetPixelFormat turns them).
class TRowTaker {
public:
    TRowTaker(const TStoredLayout& layout, const TRowConsumer& take) : layout_(layout), take_(take)
    {
        if (layout_.indexed)
            expanded_.resize(3 * static_cast<std::size_t>(layout_.width));
    }
    // Grey levels of the palette; known once the first batch is requested.
    std::vector<std::uint8_t> greys;

    void Take(const std::uint8_t* row, std::int32_t index)
    {
        if (!layout_.indexed) {
            take_(row, index);
            return;
        }
        if (palette_.size() != greys.size())
            palette_ = GreyPalette(greys.data(), greys.size());
        ExpandIndexedRow(row, layout_.width, palette_, expanded_.data());
        take_(expanded_.data(), index);
    }

private:
    TStoredLayout layout_;
    const TRowConsumer& take_;
    std::vector<TPaletteEntry> palette_;
    std::vector<std::uint8_t> expanded_;
};

// Everything on the calling thread: each batch is taken as soon as libjpeg has filled it.
class TInlineBatches : public TRowBatches {
public:
    TInlineBatches(TRowStore& store, TRowTaker& taker) : store_(store), taker_(taker) {}
    std::uint8_t* NextBatch(int rows) override
    {
        for (int i = 0; i < rows; ++i, ++next_)
            taker_.Take(store_.Row(next_), next_);
        return store_.Row(next_);
    }

private:
    TRowStore& store_;
    TRowTaker& taker_;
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

    // Runs on the helper thread.
    void Decode(const TJPEGImage& jpeg, std::vector<std::uint8_t>* greys)
    {
        try {
            jpeg.DecodeRows(*this, store_.Stride(), kBatchRows, greys);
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

    void Stop()
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }
    std::exception_ptr Failure() const { return failure_; }

private:
    TRowStore& store_;
    const std::int32_t height_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int32_t ready_ = 0;
    std::int32_t taken_ = 0;
    bool stop_ = false;
    bool finished_ = false;
    std::exception_ptr failure_;
};

// Stops and joins the helper on every way out.
class THelperThread {
public:
    THelperThread(TRelay& relay, const TJPEGImage& jpeg, std::vector<std::uint8_t>* greys)
        : relay_(relay), thread_([this, &jpeg, greys] { relay_.Decode(jpeg, greys); })
    {
    }
    ~THelperThread()
    {
        relay_.Stop();
        thread_.join();
    }
    THelperThread(const THelperThread&) = delete;
    THelperThread& operator=(const THelperThread&) = delete;

private:
    TRelay& relay_;
    std::thread thread_;
};

void TakeOverlapped(const TJPEGImage& jpeg, TRowStore& store, TRowTaker& taker, std::int32_t height)
{
    TRelay relay(store, height);
    std::int32_t taken = 0;
    {
        THelperThread helper(relay, jpeg, &taker.greys);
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
        throw EJPEGError(0, "JPEG error: the decoder stopped before the last row");
}

} // namespace

void StreamRows(const TJPEGImage& jpeg, bool overlap, const TRowConsumer& take, TBitmap* keep)
{
    const TStoredLayout layout = jpeg.StoredLayout();
    TRowStore store(layout, keep);
    TRowTaker taker(layout, take);
    if (overlap) {
        TakeOverlapped(jpeg, store, taker, layout.height);
    } else {
        TInlineBatches batches(store, taker);
        jpeg.DecodeRows(batches, store.Stride(), kBatchRows, &taker.greys);
    }
    if (keep && layout.indexed)
        keep->SetPalette(GreyPalette(taker.greys.data(), taker.greys.size()));
}

void DecodeUpright(const TJPEGImage& jpeg, TBitmap& upright, bool overlap)
{
    const TStoredLayout layout = jpeg.StoredLayout();
    RefuseIfTooLarge(static_cast<std::uint64_t>(BitmapStride(jpeg.Width(), TPixelFormat::pf24bit)) *
                     static_cast<std::uint64_t>(jpeg.Height()));
    upright = TBitmap(jpeg.Width(), jpeg.Height(), TPixelFormat::pf24bit);
    TUprightPlacer placer(upright, layout.width, layout.height, jpeg.Orientation());
    StreamRows(jpeg, overlap, [&](const std::uint8_t* scanLine, std::int32_t row) { placer.Add(scanLine, row); });
}

bool CanReduceWhileDecoding(const TJPEGImage& jpeg, std::int32_t width, std::int32_t height)
{
    return jpeg.Orientation() == 1 && !(width == jpeg.Width() && height == jpeg.Height());
}

void ReduceWhileDecoding(const TJPEGImage& jpeg, TBitmap& destination, TProgressBar* progress, bool overlap,
                         TBitmap* keep)
{
    destination.SetPixelFormat(TPixelFormat::pf24bit);
    TRowReducer reducer(jpeg.Width(), jpeg.Height(), destination.Width(), destination.Height(), &destination);
    StartReductionBar(progress, jpeg.Height());
    StreamRows(jpeg, overlap, [&](const std::uint8_t* scanLine, std::int32_t row) {
        reducer.AccumulateSourceRow(scanLine, row);
        if (progress)
            progress->StepIt();
    }, keep);
    reducer.WriteUnreachedRows();
}

void DecodeWithPreview(const TJPEGImage& jpeg, TBitmap& working, TBitmap& preview, TProgressBar* progress)
{
    const bool overlap = std::thread::hardware_concurrency() > 1;
    if (CanReduceWhileDecoding(jpeg, preview.Width(), preview.Height())) {
        ReduceWhileDecoding(jpeg, preview, progress, overlap, &working);
        working.SetPixelFormat(TPixelFormat::pf24bit);
        return;
    }
    if (jpeg.Orientation() != 1)
        DecodeUpright(jpeg, working, overlap);
    else
        jpeg.AssignTo(working);
    ReduceBitmap(working, preview, progress);
}

} // namespace redumiro
