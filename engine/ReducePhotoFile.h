// Reduction of one photo file (JPEG, PNG, WebP, HEIC, HEIF or AVIF) into a JPEG copy, without
// any window.
#pragma once

#include "JpegEncoder.h"
#include "TProgressBar.h"
#include "copy_metadata.h"
#include "files.h"
#include "size_limit.h"

#include <cstdint>
#include <string>

namespace redumiro {

// What a copy carries of its photo besides the pixels and the ICC profile.
struct TCopyOptions {
    TMetadataChoice metadata = kDefaultMetadataChoice;
};

// How a copy is encoded: the quality chosen and the file-size limit in bytes (kNoSizeLimit for
// none). The defaults give the copies every earlier version wrote, byte for byte.
struct TCopyEncoding {
    int quality = kDefaultJpegQuality;
    std::uint64_t maxBytes = kNoSizeLimit;
};

// What a written copy came to: its photo's file size, its own, and the quality it was encoded at
// (below the chosen one when the size limit asked for it).
struct TCopySizes {
    std::uint64_t photoBytes = 0;
    std::uint64_t copyBytes = 0;
    int quality = 0;
};

// Opens `sourcePath` with the reader for its content, whatever its name (OpenPhoto: a PNG named
// x.jpg is read as a PNG), fits its upright size within maxWidth x maxHeight (FitWithinBox),
// decodes it, reduces it (ReduceBitmap, driving `progress` when the size changes; a photo that already
// fits is copied unchanged and leaves `progress` alone) and writes it to `destinationPath` as a
// JPEG carrying the source's ICC profile (its own, or the one made for a HEIF's nclx colours:
// TPhotoInfo::icc) and the EXIF block `copy.metadata` keeps of the photo's (CopyExifPayload, with the copy's own size; TMetadataChoice::none writes the same
// bytes as a copy without metadata ever did); the copy's file has the modification time the
// photo had when it was opened, given before the copy takes its name; the photo's own times are
// left alone.
// at `encoding`'s quality (90 unless given) or, under its size limit, at the highest quality up
// to that one whose whole file fits, EXIF and ICC segments included (EncodeWithinLimit): when
// even quality 1 is too large the photo fails with EFileSizeLimit's message ("La foto no cabe en
// 200 kB: a calidad 1 ocupa 245,1 kB") and nothing is written. `sizes`, when given, is filled for
// a copy written. The destination is written safely: it is
// either the complete new file or left exactly as it was, and an existing one is replaced,
// unless it is the photo itself (the same file, through a hard or symbolic link or a linked
// folder) or one of `runPhotos` (the other photos of a folder run): that fails before anything
// is decoded, and is checked again right before the copy takes its name. The copy has the usual
// mode under the umask, no more readable to group and others than the photo (a 0600 photo gives
// a 0600 copy). The photo is opened once: its mode and identity are those of the file decoded,
// whatever its path leads to a moment later.
//
// Returns true when the destination was written. Every failure (missing or unreadable source,
// no photo of a kind the program reads, damaged data (each library's code at the end of the
// message, as photo_messages.h and jpeg_messages.h form it), not enough memory, destination that cannot be written, a target size
// with a zero or negative dimension) gives false, writes nothing, and, when `error` is given,
// stores a message that says why.
//
// Calls may run on several threads at once. What they share is only what makes later calls
// faster, never their results: the per-size memos and per-thread recycled buffers of
// EngineState.h.
//
// The decoding and reduction are DecodeAndReduce's: an upright photo that shrinks is never held
// whole by the program (its rows go from the decoder into the resampler's sums as they come, the
// same sums in the same order as ReduceBitmap on the decoded picture, so the file is the same
// byte for byte; PNG, WebP and HEIF libraries hold their own decoded picture meanwhile); a photo
// the EXIF orientation turns, or one that already fits, is decoded whole first. `threads` as in
// jpeg_rows.h: 1 does everything on the calling thread; 2 or more lets libjpeg decode on a
// helper thread while the calling thread reduces (libheif and libwebp use that many threads of
// their own), and shares a turned photo's reduction out between that many bands; 0 chooses by
// the machine's cores: a helper thread for the decoder when there is more than one, and one band
// per core for a turned photo's reduction (one band for a small picture). `progress` is only
// ever touched from the calling thread.
//
// A JPEG whose data ends early (a file cut short, or cut while it is read) is reduced as far as
// its data goes, the rest made up flat by the decoder, and written (the other formats' libraries
// refuse such a file): `cutShort`, when given, is
// then set, so that the caller can say so; otherwise it is cleared.
bool ReducePhotoFile(const std::string& sourcePath, const std::string& destinationPath,
                     std::int32_t maxWidth, std::int32_t maxHeight, TProgressBar* progress = nullptr,
                     std::string* error = nullptr, int threads = 0, const TProtectedFiles* runPhotos = nullptr,
                     bool* cutShort = nullptr, const TCopyOptions& copy = {},
                     const TCopyEncoding& encoding = {}, TCopySizes* sizes = nullptr);

} // namespace redumiro
