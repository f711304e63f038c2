// What a HEIF file's item boxes say about the work its decoding takes, read before libheif is
// asked to decode anything: how many items it has, how many tiles its grids reference and how
// much coded data those references make the decoder go through.
#pragma once

#include <cstdint>
#include <span>

namespace redumiro {

struct THeifWorkload {
    // Items in the file (the larger of the counts iinf and iloc give).
    std::uint64_t items = 0;
    // References of derived images to the images they are made of (iref "dimg": a grid's
    // tiles, an overlay's layers), each repetition counted.
    std::uint64_t tileReferences = 0;
    // Bytes of coded data those references point at, each repetition counted again: what
    // decoding every grid and overlay reads.
    std::uint64_t referencedBytes = 0;
    // The item location table (iloc) was found and read whole: its number sizes are of 0, 4 or
    // 8 bytes as the format allows, and every entry lies inside the box.
    bool locationsReadable = false;
};

// Reads the top-level "meta" box of `file` and its iinf, iloc and iref boxes. Bounded by the
// data: a box that claims to reach past its parent, a count larger than its box can hold, or a
// number size the format does not allow stops the reading (what was read so far is returned),
// so hostile input costs at most one pass over the meta box. A file without a meta box gives
// zeros.
THeifWorkload ReadHeifWorkload(std::span<const std::uint8_t> file);

} // namespace redumiro
