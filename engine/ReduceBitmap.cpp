// ReduceBitmap: the resampler's steps around TRowReducer, with the destination rows shared out
// between threads in bands.
#include "ReduceBitmap.h"

#include "RowReducer.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

namespace redumiro {

namespace {

// Below this many source pixels a second thread costs more to start than it saves.
constexpr long long kPixelsWorthAThread = 1 << 18;

int ThreadsFor(int asked, const TBitmap& source, const TBitmap& destination)
{
    int threads = asked > 0 ? asked : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (asked <= 0 && static_cast<long long>(source.Width()) * source.Height() < kPixelsWorthAThread)
        threads = 1;
    return std::max(1, std::min(threads, destination.Height()));
}

// Accumulates the source rows that reach destination rows [first, end), in order. `done`
// counts the rows finished; `stop` ends the work early (another thread failed, or the caller is
// leaving).
template <typename TStop>
void AccumulateBand(TRowReducer& reducer, const TBitmap& source, std::int32_t first, std::int32_t end,
                    std::atomic<int>& done, const TStop& stop)
{
    const auto [begin, stopRow] = reducer.SourceRowsReaching(first, end);
    for (std::int32_t row = begin; row < stopRow && !stop(); ++row) {
        reducer.AccumulateSourceRow(source.ScanLine(row), row, first, end);
        done.fetch_add(1, std::memory_order_release);
    }
}

// Threads for the bands after the first. Leaving by any way asks them to stop at their next row
// and waits for them (std::jthread); Finish waits for them to end their bands.
class TBandHelpers {
public:
    explicit TBandHelpers(int bands) : done_(static_cast<std::size_t>(bands)), failures_(static_cast<std::size_t>(bands)) {}

    void Start(int band, TRowReducer& reducer, const TBitmap& source, std::int32_t first, std::int32_t end)
    {
        threads_.emplace_back([this, band, &reducer, &source, first, end](std::stop_token leaving) {
            try {
                AccumulateBand(reducer, source, first, end, Done(band),
                               [&] { return leaving.stop_requested() || Failed(); });
            } catch (...) {
                failures_[static_cast<std::size_t>(band)] = std::current_exception();
                failed_ = true;
            }
        });
    }
    // A band no thread could be had for, on the calling thread.
    void RunHere(int band, TRowReducer& reducer, const TBitmap& source, std::int32_t first, std::int32_t end)
    {
        AccumulateBand(reducer, source, first, end, Done(band), [this] { return Failed(); });
    }
    std::atomic<int>& Done(int band) { return done_[static_cast<std::size_t>(band)]; }
    bool Failed() const { return failed_.load(std::memory_order_relaxed); }
    int RowsDone() const
    {
        int rows = 0;
        for (const std::atomic<int>& d : done_)
            rows += d.load(std::memory_order_acquire);
        return rows;
    }
    // Waits for every helper; raises the first failure of one.
    void Finish()
    {
        for (std::jthread& thread : threads_)
            thread.join();
        for (const std::exception_ptr& failure : failures_)
            if (failure)
                std::rethrow_exception(failure);
    }

private:
    std::vector<std::atomic<int>> done_;
    std::vector<std::exception_ptr> failures_;
    std::atomic<bool> failed_{false};
    // Last, so that the threads are stopped and joined before what they use goes.
    std::vector<std::jthread> threads_;
};

void StepTo(TProgressBar* progress, int& steps, int target)
{
    for (; steps < target; ++steps)
        if (progress)
            progress->StepIt();
}

// The calling thread takes the first band and keeps the bar moving with the rows all threads
// have finished; the bar's last steps wait for the helpers, so it reaches its end last.
void AccumulateInBands(TRowReducer& reducer, const TBitmap& source, TProgressBar* progress, int bands)
{
    const std::int32_t height = reducer.DestinationHeight();
    const std::int32_t rows = reducer.SourceHeight();
    TBandHelpers helpers(bands);
    for (int band = 1; band < bands; ++band) {
        try {
            helpers.Start(band, reducer, source, height * band / bands, height * (band + 1) / bands);
        } catch (const std::system_error&) {
            // No thread to be had: the calling thread does that band now, then its own.
            helpers.RunHere(band, reducer, source, height * band / bands, height * (band + 1) / bands);
        }
    }
    const auto [begin, end] = reducer.SourceRowsReaching(0, height / bands);
    int steps = 0;
    std::atomic<int>& mine = helpers.Done(0);
    for (std::int32_t row = begin; row < end && !helpers.Failed(); ++row) {
        reducer.AccumulateSourceRow(source.ScanLine(row), row, 0, height / bands);
        mine.fetch_add(1, std::memory_order_relaxed);
        StepTo(progress, steps, std::min(helpers.RowsDone(), rows - 1));
    }
    helpers.Finish();
    StepTo(progress, steps, rows);
}

} // namespace

void StartReductionBar(TProgressBar* progress, std::int32_t sourceHeight)
{
    if (!progress)
        return;
    progress->SetMin(0);
    progress->SetPosition(0);
    progress->SetMax(sourceHeight);
    progress->SetStep(1);
}

void ReduceBitmap(TBitmap& source, TBitmap& destination, TProgressBar* progress)
{
    ReduceBitmap(source, destination, progress, 0);
}

void ReduceBitmap(TBitmap& source, TBitmap& destination, TProgressBar* progress, int threads)
{
    source.SetPixelFormat(TPixelFormat::pf24bit);
    destination.SetPixelFormat(TPixelFormat::pf24bit);
    if (source.Width() == destination.Width() && source.Height() == destination.Height()) {
        destination = source;
        return;
    }
    TRowReducer reducer(source.Width(), source.Height(), destination.Width(), destination.Height(), &destination);
    StartReductionBar(progress, source.Height());
    const int bands = ThreadsFor(threads, source, destination);
    if (bands > 1) {
        AccumulateInBands(reducer, source, progress, bands);
    } else {
        for (std::int32_t row = 0; row < source.Height(); ++row) {
            reducer.AccumulateSourceRow(source.ScanLine(row), row);
            if (progress)
                progress->StepIt();
        }
    }
    reducer.WriteUnreachedRows();
}

} // namespace redumiro
