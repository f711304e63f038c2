#include "heif_boxes.h"

#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

namespace redumiro {

namespace {

// Reading past the end of the data at hand.
struct TOutOfData {};

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

class TCursor {
public:
    explicit TCursor(std::span<const std::uint8_t> data) : data_(data) {}

    // A big-endian number of `bytes` bytes (0 to 8).
    std::uint64_t Number(std::size_t bytes)
    {
        if (bytes > 8 || data_.size() - at_ < bytes)
            throw TOutOfData{};
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value = value << 8 | data_[at_ + i];
        at_ += bytes;
        return value;
    }
    std::span<const std::uint8_t> Rest() const { return data_.subspan(at_); }
    bool AtEnd() const { return at_ == data_.size(); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

// Calls `visit` with the type and content of every box directly inside `data`, in order; stops
// at a box that does not fit.
void ForEachBox(std::span<const std::uint8_t> data,
                const std::function<void(const char* type, std::span<const std::uint8_t> content)>& visit)
{
    TCursor cursor(data);
    while (!cursor.AtEnd()) {
        const std::span<const std::uint8_t> start = cursor.Rest();
        std::uint64_t size = cursor.Number(4);
        char type[5] = {};
        std::memcpy(type, cursor.Rest().data(), std::min<std::size_t>(4, cursor.Rest().size()));
        cursor.Number(4);
        std::size_t header = 8;
        if (size == 1) {
            size = cursor.Number(8);
            header = 16;
        } else if (size == 0) {
            size = start.size();
        }
        if (size < header || size > start.size())
            throw TOutOfData{};
        visit(type, start.subspan(header, static_cast<std::size_t>(size) - header));
        cursor = TCursor(start.subspan(static_cast<std::size_t>(size)));
    }
}

std::uint64_t CountBoxes(std::span<const std::uint8_t> data)
{
    std::uint64_t count = 0;
    try {
        ForEachBox(data, [&](const char*, std::span<const std::uint8_t>) { ++count; });
    } catch (const TOutOfData&) {
    }
    return count;
}

// iinf: a count, then one infe box per item; the boxes present are what counts.
std::uint64_t ItemInfos(std::span<const std::uint8_t> content)
{
    TCursor cursor(content);
    const std::uint64_t version = cursor.Number(1);
    cursor.Number(3);
    cursor.Number(version == 0 ? 2 : 4);
    return CountBoxes(cursor.Rest());
}

// iloc: per item, the bytes of its extents added up. `fileSize` stands in for an extent of
// length 0, which reaches to the end of the file. Returns true once every entry is read
// (throws TOutOfData before).
bool ItemLocations(std::span<const std::uint8_t> content, std::uint64_t fileSize,
                   std::unordered_map<std::uint32_t, std::uint64_t>& lengths)
{
    TCursor cursor(content);
    const std::uint64_t version = cursor.Number(1);
    cursor.Number(3);
    const std::uint64_t sizes = cursor.Number(2);
    const std::size_t offsetSize = sizes >> 12 & 15, lengthSize = sizes >> 8 & 15, baseSize = sizes >> 4 & 15;
    const std::size_t indexSize = version >= 1 ? (sizes & 15) : 0;
    for (const std::size_t size : {offsetSize, lengthSize, baseSize, indexSize})
        if (size != 0 && size != 4 && size != 8)
            throw TOutOfData{};
    const std::uint64_t items = cursor.Number(version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < items; ++i) {
        const auto id = static_cast<std::uint32_t>(cursor.Number(version < 2 ? 2 : 4));
        if (version >= 1)
            cursor.Number(2);  // construction method
        cursor.Number(2);      // data reference
        cursor.Number(baseSize);
        const std::uint64_t extents = cursor.Number(2);
        std::uint64_t total = 0;
        if (indexSize + offsetSize + lengthSize == 0) {
            // Extents written in no bytes each: every one of them reaches to the end of the file.
            total = extents == 0 || fileSize <= std::numeric_limits<std::uint64_t>::max() / extents
                        ? extents * fileSize
                        : std::numeric_limits<std::uint64_t>::max();
        }
        for (std::uint64_t e = 0; e < extents && indexSize + offsetSize + lengthSize > 0; ++e) {
            cursor.Number(indexSize);
            cursor.Number(offsetSize);
            const std::uint64_t length = cursor.Number(lengthSize);
            total = SaturatingAdd(total, length == 0 ? fileSize : length);
        }
        lengths[id] = SaturatingAdd(lengths[id], total);
    }
    return true;
}

// iref: boxes of one reference type each, from one item to a list of items.
void References(std::span<const std::uint8_t> content, const std::unordered_map<std::uint32_t, std::uint64_t>& lengths,
                THeifWorkload& workload)
{
    TCursor cursor(content);
    const std::uint64_t version = cursor.Number(1);
    cursor.Number(3);
    const std::size_t idSize = version == 0 ? 2 : 4;
    ForEachBox(cursor.Rest(), [&](const char* type, std::span<const std::uint8_t> reference) {
        if (std::strcmp(type, "dimg") != 0)
            return;
        TCursor ids(reference);
        ids.Number(idSize);
        const std::uint64_t count = ids.Number(2);
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto it = lengths.find(static_cast<std::uint32_t>(ids.Number(idSize)));
            ++workload.tileReferences;
            workload.referencedBytes = SaturatingAdd(workload.referencedBytes, it == lengths.end() ? 0 : it->second);
        }
    });
}

} // namespace

THeifWorkload ReadHeifWorkload(std::span<const std::uint8_t> file)
{
    THeifWorkload workload;
    std::span<const std::uint8_t> meta;
    try {
        ForEachBox(file, [&](const char* type, std::span<const std::uint8_t> content) {
            if (meta.empty() && std::strcmp(type, "meta") == 0)
                meta = content;
        });
    } catch (const TOutOfData&) {
        // Boxes after the meta box (the coded data) may well be cut or broken: libheif says so.
    }
    if (meta.size() < 4)
        return workload;
    std::unordered_map<std::uint32_t, std::uint64_t> lengths;
    try {
        // A broken iinf or iloc box ends only its own reading.
        ForEachBox(meta.subspan(4), [&](const char* type, std::span<const std::uint8_t> content) {
            try {
                if (std::strcmp(type, "iinf") == 0)
                    workload.items = std::max(workload.items, ItemInfos(content));
                else if (std::strcmp(type, "iloc") == 0)
                    workload.locationsReadable = ItemLocations(content, file.size(), lengths);
            } catch (const TOutOfData&) {
            }
        });
    } catch (const TOutOfData&) {
    }
    workload.items = std::max<std::uint64_t>(workload.items, lengths.size());
    try {
        ForEachBox(meta.subspan(4), [&](const char* type, std::span<const std::uint8_t> content) {
            if (std::strcmp(type, "iref") == 0)
                References(content, lengths, workload);
        });
    } catch (const TOutOfData&) {
    }
    return workload;
}

} // namespace redumiro
