// What the resampler keeps from one photo to the next of the same sizes (EngineState.h): the
// plans (ReductionPlan.h) and the destination cells' weight sums, shared by every thread.
#pragma once

#include "FusedSums.h"
#include "HugePages.h"
#include "ReductionPlan.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace redumiro {

// A destination's weight sums, TSizeTerms::rowCells per row.
struct TWeightSums {
    std::vector<double, THugePages<double>> sums;
};

// The sizes that decide a reducer's per-size terms and weight sums, and the roads its weights and
// sums are asked to take (all roads give the same doubles; keeping them apart lets each be
// checked on its own).
struct TGeometry {
    std::int32_t sourceWidth, sourceHeight, destinationWidth, destinationHeight;
    bool fused;
    TSumsRoad sumsRoad;
    bool operator==(const TGeometry&) const = default;
};

// What was worked out for the sizes met last, shared by every thread: a folder of photos from one
// camera has one size, and the threads of a batch work on the same sizes.
template <typename T>
class TSizeMemo {
public:
    explicit TSizeMemo(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    std::shared_ptr<const T> Find(const TGeometry& geometry)
    {
        std::lock_guard lock(mutex_);
        for (const TEntry& entry : entries_)
            if (entry.geometry == geometry)
                return entry.result;
        return nullptr;
    }

    void Clear()
    {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

    // The newest go first; the oldest go once there are too many or they take too much.
    void Remember(const TGeometry& geometry, std::shared_ptr<const T> result, std::size_t bytes)
    {
        if (bytes > maxBytes_)
            return;
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const TEntry& entry) { return entry.geometry == geometry; });
        entries_.insert(entries_.begin(), TEntry{geometry, std::move(result), bytes});
        std::size_t total = 0;
        std::size_t count = 0;
        for (; count < entries_.size() && count < kMaxEntries; ++count) {
            total += entries_[count].bytes;
            if (total > maxBytes_)
                break;
        }
        entries_.resize(count);
    }

private:
    static constexpr std::size_t kMaxEntries = 4;
    struct TEntry {
        TGeometry geometry;
        std::shared_ptr<const T> result;
        std::size_t bytes;
    };
    const std::size_t maxBytes_;
    std::mutex mutex_;
    std::vector<TEntry> entries_;
};

// The process-wide memos: plans up to 24 MB, weight sums up to 8 MB, four sizes each.
TSizeMemo<TSizeTerms>& SizeTermsMemo();
TSizeMemo<TWeightSums>& WeightSumsMemo();

} // namespace redumiro
