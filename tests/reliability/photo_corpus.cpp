/*
 * Builds the PNG, WebP, HEIC and AVIF bad-input cases as a list in which each entry pairs a file
 * name with a generator of its bytes, the outcome decoding should have, the beginning of the
 * expected message and a reason. The generators start from photos made by the encoding fixtures
 * and damage them with the small helpers here: cutting, flipping bits, appending boxes or
 * overwriting a few header bytes. PhotoCorpus builds the list once and hands out that same vector
 * on every call. No bytes are produced until a caller runs an entry's generator, as
 * make_photo_corpus does when it writes each file and its MANIFEST.tsv row.
 */
#include "photo_corpus.h"

#include "jpeg_fixtures.h"
#include "photo_fixtures.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace redumiro::testing {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Messages are compared by their beginning, so kDamaged accepts any damaged-photo detail after the
// parenthesis, kPng only PNG errors, and kTooLarge any stated size.
constexpr const char* kDamaged = "La foto está incompleta o dañada (";
constexpr const char* kPng = "La foto está incompleta o dañada (PNG error: ";
constexpr const char* kTooLarge = "La foto es demasiado grande: ";

// Takes the bytes by value and keeps at most `size` of them. A size past the end leaves the data
// whole rather than padding it, so Cut(png, 400) on a 300-byte file returns all 300.
Bytes Cut(Bytes bytes, std::size_t size)
{
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

// `flips` bits flipped at places chosen by `seed`, past the first 16 bytes (so that the file is
// still taken for what it was).
Bytes BitFlips(Bytes bytes, unsigned seed, int flips)
{
    // A fixed seed makes the flips the same on every run, so the written file and the fuzzers'
    // seeds do not change between builds. Positions fall from 16 to size - 1, and two flips
    // landing on the same bit undo each other.
    std::mt19937 random(seed);
    for (int i = 0; i < flips; ++i)
        bytes[16 + random() % (bytes.size() - 16)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    return bytes;
}

// Returns `bytes` followed by `more`.
Bytes Append(Bytes bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

// Drops the first six bytes of the EXIF block from ExifWithOrientation, and passes the rest as the
// `.exif` of the PNG, WebP and HEIC encoders.
Bytes Tiff(int orientation)
{
    const Bytes app1 = ExifWithOrientation(orientation);
    return {app1.begin() + 6, app1.end()};
}

Bytes SmallDeflateStream()
{
    // A zlib stream of a few zero bytes.
    return {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01};
}

// PNG colour type 6 is RGB with alpha and 2 is plain RGB, so this helper is meant for three or
// four channels.
Bytes Photo(int width, int height, int channels, int bits, unsigned seed)
{
    return EncodePng(PhotoLikeSamples(width, height, channels, bits, seed), {.colourType = channels == 4 ? 6 : 2,
                                                                            .bitDepth = bits});
}

// A single 64 x 64 coded tile, used when every grid position refers to the same data or the same
// item.
HeifCodedImage OneTile()
{
    return CodedImageOf(EncodeHeif(PhotoLikeSamples(64, 64, 3, 8, 3)));
}

// Grid(3, 2, ...) encodes six separate tiles with seeds 10 to 15. With shareData or oneItem only
// one tile is encoded, and the flags tell AssembleHeifGrid to reuse it for all columns * rows
// places, which keeps a 100 x 100 grid small.
Bytes Grid(int columns, int rows, int width, int height, bool shareData, bool oneItem)
{
    std::vector<HeifCodedImage> tiles;
    if (shareData || oneItem)
        tiles.push_back(OneTile());
    else
        for (int i = 0; i < columns * rows; ++i)
            tiles.push_back(CodedImageOf(EncodeHeif(PhotoLikeSamples(64, 64, 3, 8, 10 + i))));
    return AssembleHeifGrid(tiles, {.columns = columns, .rows = rows, .width = width, .height = height,
                                    .tilesShareData = shareData, .oneTileItem = oneItem});
}

// Every HEIC case not built as a grid is 96 x 64 with seed 4, so the cases differ only in
// channels, bit depth and options.
Bytes Heic(int channels, int bits, const HeifOptions& options = {})
{
    return EncodeHeif(PhotoLikeSamples(96, 64, channels, bits, 4), options);
}

// `lossless` is written over the copy of `options`, so it wins over whatever the caller set there.
Bytes Webp(int channels, bool lossless, const WebpOptions& options = {})
{
    WebpOptions o = options;
    o.lossless = lossless;
    return EncodeWebp(PhotoLikeSamples(96, 64, channels, 8, 5), o);
}

// Two RGBA frames, 32 x 24 and 48 x 40, on a canvas of the given size; WithCanvas later rewrites
// that canvas in the header.
Bytes Animation(int canvasWidth, int canvasHeight)
{
    return EncodeAnimatedWebp(canvasWidth, canvasHeight,
                              {{PhotoLikeSamples(32, 24, 4, 8, 6), 4, 2}, {PhotoLikeSamples(48, 40, 4, 8, 7), 0, 0}});
}

// The canvas of an animated WebP's VP8X chunk (bytes 24 to 29: width and height less one, 24
// bits each) set to width x height.
Bytes WithCanvas(Bytes webp, int width, int height)
{
    // Little-endian, 24 bits each. For a width of 30000 the stored 29999 is 0x752F, so bytes
    // 24..26 become 0x2F 0x75 0x00; 1 << 24 stores 0xFFFFFF, the largest value that fits.
    for (int i = 0; i < 3; ++i) {
        webp[24 + i] = static_cast<std::uint8_t>((width - 1) >> (8 * i));
        webp[27 + i] = static_cast<std::uint8_t>((height - 1) >> (8 * i));
    }
    return webp;
}

// In each entry, "" is the message for cases that must decode and "*" accepts any clear message
// for cases that may go either way.
std::vector<PhotoCorpusCase> MakeCases()
{
    using O = PhotoOutcome;
    return {
        // PNG
        {"png_grey_1bit.png", [] { return EncodePng(PhotoLikeSamples(50, 30, 1, 1, 1), {.colourType = 0, .bitDepth = 1}); },
         O::decoded, "", "grey of one bit a pixel"},
        {"png_palette_alpha.png",
         [] {
             PngOptions o{.colourType = 3, .bitDepth = 4};
             // Sixteen palette entries for 4-bit samples; only the first four get the alpha values
             // below, and PNG treats entries without a tRNS value as opaque.
             for (int i = 0; i < 16; ++i)
                 o.palette.push_back({std::uint8_t(i * 16), std::uint8_t(255 - i * 16), std::uint8_t(i * 5)});
             o.paletteAlpha = {0, 64, 128, 255};
             return EncodePng(PhotoLikeSamples(50, 30, 1, 4, 2), o);
         },
         O::decoded, "", "palette with transparent entries"},
        {"png_16bit_alpha_interlaced.png",
         [] { return EncodePng(PhotoLikeSamples(50, 30, 4, 16, 3), {.colourType = 6, .bitDepth = 16, .interlaced = true}); },
         O::decoded, "", "16-bit colour with alpha, interlaced"},
        {"png_exif_orientation_6_after_data.png",
         [] { return EncodePng(PhotoLikeSamples(50, 30, 3, 8, 4), {.exif = Tiff(6), .exifAfterImageData = true}); },
         O::decoded, "", "eXIf after the image data turns the picture"},
        {"png_cut_in_image_data.png", [] { return Cut(Photo(200, 100, 3, 8, 5), 400); }, O::failed, kPng,
         "file cut inside its image data"},
        {"png_without_end.png", [] { const Bytes png = Photo(60, 40, 3, 8, 5); return Cut(png, png.size() - 12); },
         O::decoded, "", "IEND missing after complete image data"},
        {"png_crc_of_image_data.png",
         [] {
             Bytes png = Photo(60, 40, 3, 8, 6);
             png[png.size() - 13] ^= 1;  // last byte of the (only) IDAT chunk's CRC
             return png;
         },
         O::failed, "La foto está incompleta o dañada (PNG error: IDAT: CRC error)", "check sum of the image data wrong"},
        {"png_unknown_critical_chunk.png", [] { return PngWithChunks(4, 4, 8, 2, PngChunk("ABCD", {1, 2, 3})); }, O::failed, kPng,
         "a critical chunk no reader knows"},
        {"png_bomb_65500x65500.png", [] { return PngWithChunks(65500, 65500, 8, 2, PngChunk("IDAT", SmallDeflateStream())); },
         O::failed, "La foto es demasiado grande: 65500 x 65500 píxeles", "tiny file claiming 12 GB of pixels"},
        {"png_bomb_20000x20000_small_file.png",
         [] { return PngWithChunks(20000, 20000, 8, 0, PngChunk("IDAT", SmallDeflateStream())); }, O::failed,
         "La foto está incompleta o dañada: en ", "under the size cap, far too little data for its picture"},
        {"png_text_bomb.png",
         [] {
             // 64 MB of zeros in a compressed text chunk, some 60 kilobytes in the file.
             Bytes ztxt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
             const Bytes zeros = DeflatedZeros(std::size_t{64} << 20);
             ztxt.insert(ztxt.end(), zeros.begin(), zeros.end());
             Bytes png = Photo(20, 20, 3, 8, 7);
             const Bytes chunk = PngChunk("zTXt", ztxt);
             // Offset 33 is the 8-byte signature plus the 25-byte IHDR chunk, so the zTXt chunk
             // goes right after IHDR and before the image data.
             png.insert(png.begin() + 33, chunk.begin(), chunk.end());
             return png;
         },
         O::decoded, "", "compressed text expanding to 64 MB is skipped, not expanded"},
        {"png_bitflips_1.png", [] { return BitFlips(Photo(80, 60, 4, 8, 8), 1, 4); }, O::either, "*", "random damage"},
        {"png_bitflips_2.png", [] { return BitFlips(Photo(80, 60, 3, 16, 9), 2, 4); }, O::either, "*", "random damage"},

        // WebP
        {"webp_lossy.webp", [] { return Webp(3, false); }, O::decoded, "", "lossy"},
        {"webp_lossless_alpha.webp", [] { return Webp(4, true); }, O::decoded, "", "lossless with alpha"},
        {"webp_lossy_alpha_exif_6.webp", [] { return Webp(4, false, {.exif = Tiff(6)}); }, O::decoded, "",
         "lossy with alpha, turned by its EXIF chunk"},
        {"webp_animated.webp", [] { return Animation(48, 40); }, O::decoded, "", "animation: its first frame"},
        {"webp_cut.webp", [] { const Bytes webp = Webp(3, false); return Cut(webp, webp.size() / 2); }, O::failed,
         "La foto está incompleta o dañada (WebP error 7)", "file cut in its coded data"},
        {"webp_canvas_30000x30000.webp", [] { return WithCanvas(Animation(48, 40), 30000, 30000); }, O::failed, kTooLarge,
         "small animation on a canvas of 900 million pixels"},
        {"webp_canvas_16777216.webp", [] { return WithCanvas(Animation(48, 40), 1 << 24, 1 << 24); }, O::failed, kDamaged,
         "canvas larger than WebP allows"},
        {"webp_bitflips_1.webp", [] { return BitFlips(Webp(3, false), 3, 4); }, O::either, "*", "random damage"},
        {"webp_bitflips_2.webp", [] { return BitFlips(Webp(4, true), 4, 4); }, O::either, "*", "random damage"},

        // HEIC and AVIF
        {"heic_8bit.heic", [] { return Heic(3, 8); }, O::decoded, "", "8-bit HEVC"},
        {"heic_10bit_alpha.heic", [] { return Heic(4, 10); }, O::decoded, "", "10-bit HEVC with alpha"},
        {"heic_grey.heic", [] { return Heic(1, 8); }, O::decoded, "", "monochrome HEVC"},
        {"heic_portrait_irot_exif_6.heic", [] { return Heic(3, 8, {.orientation = 6, .exif = Tiff(6)}); }, O::decoded, "",
         "a phone's portrait: irot and an EXIF orientation saying the same"},
        {"heic_display_p3.heic", [] { return Heic(3, 8, {.nclxPrimaries = 12, .nclxTransfer = 13}); }, O::decoded, "",
         "Display P3 by nclx"},
        {"heic_nclx_unknown_transfer.heic",
         [] {
             // Found by the fuzzer: libheif's description of codes it does not know was not freed.
             Bytes heic = Heic(3, 8, {.nclxPrimaries = 2, .nclxTransfer = 13});
             // The `- 1` drops the literal's terminating NUL so that only the four letters are
             // matched. From the start of the box type, bytes 4 and 5 hold the primaries and bytes
             // 6 and 7 the big-endian transfer code, set here to 250.
             const auto nclx = std::search(heic.begin(), heic.end(), std::begin("nclx"), std::end("nclx") - 1);
             nclx[6] = 0;
             nclx[7] = 250;
             return heic;
         },
         O::decoded, "", "nclx transfer code 250, which H.273 does not define"},
        {"avif_iloc_sizes_of_15_bytes.avif",
         [] {
             // Found by the fuzzer: libheif reads the table loosely, and dav1d's data is lost.
             Bytes avif = EncodeHeif(PhotoLikeSamples(96, 64, 3, 8, 4), {.av1 = true});
             // Byte 8 after the "iloc" type holds the offset and length sizes, and byte 9 the base
             // offset and index sizes, one nibble each; 0xFF makes every one of them 15.
             const auto iloc = std::search(avif.begin(), avif.end(), std::begin("iloc"), std::end("iloc") - 1);
             iloc[8] = iloc[9] = 0xFF;
             return avif;
         },
         O::failed, "La foto está incompleta o dañada: su tabla de ubicaciones", "item locations with sizes of 15 bytes"},
        {"heic_grid_3x2.heic", [] { return Grid(3, 2, 180, 100, false, false); }, O::decoded, "",
         "tiled as phones do, edge tiles cut"},
        {"avif_8bit.avif", [] { return EncodeHeif(PhotoLikeSamples(96, 64, 3, 8, 4), {.av1 = true}); }, O::decoded, "",
         "8-bit AV1"},
        {"avif_12bit.avif", [] { return EncodeHeif(PhotoLikeSamples(96, 64, 3, 12, 4), {.av1 = true}); }, O::decoded, "",
         "12-bit AV1"},
        {"avif_sequence.avif", [] { return EncodeAvifSequence(32, 16, {{100, 128, 90}, {60, 100, 200}}); }, O::decoded, "",
         "an image sequence with its still image"},
        {"heic_cut.heic", [] { const Bytes heic = Heic(3, 8); return Cut(heic, heic.size() / 2); }, O::failed, kDamaged,
         "file cut in its coded data"},
        {"heic_grid_10000_items.heic", [] { return Grid(100, 100, 6400, 6400, true, false); }, O::failed,
         "La foto HEIF tiene 10001 elementos", "400 KB whose tiles libheif would decode for minutes"},
        {"heic_grid_one_tile_400_times.heic", [] { return Grid(20, 20, 1280, 1280, false, true); }, O::failed,
         "La foto está incompleta o dañada: sus teselas suman ", "the same tile decoded again and again"},
        {"heic_grid_claims_65536_tiles.heic",
         [] {
             // A one-tile grid whose stored counts are raised to 255, so it claims 256 x 256 =
             // 65536 tiles while holding only one.
             Bytes heic = Grid(1, 1, 64, 64, false, false);
             heic[heic.size() - 6] = heic[heic.size() - 5] = 255;  // rows and columns less one
             return heic;
         },
         O::failed, "La foto está incompleta o dañada (HEIF error 2.119)", "grid claiming 256 x 256 tiles"},
        {"heic_grid_30000x30000.heic", [] { return Grid(1, 1, 30000, 30000, false, false); }, O::failed, kTooLarge,
         "a few hundred bytes claiming 900 million pixels"},
        {"heic_sequence_without_still.heic",
         [] {
             // An "msf1" file type box followed by a movie box with a zeroed header and no meta
             // box, which gives a track but no still image to decode.
             return Append(IsoBox("ftyp", {'m', 's', 'f', '1', 0, 0, 0, 0, 'm', 's', 'f', '1', 'i', 's', 'o', '8'}),
                           IsoBox("moov", IsoBox("mvhd", Bytes(100, 0))));
         },
         O::failed, "El archivo es una secuencia de imágenes sin imagen fija", "a track and no still image"},
        {"heic_bitflips_1.heic", [] { return BitFlips(Heic(3, 8), 5, 4); }, O::either, "*", "random damage"},
        {"heic_bitflips_2.heic", [] { return BitFlips(Heic(4, 10), 6, 4); }, O::either, "*", "random damage"},
        {"avif_bitflips_1.avif", [] { return BitFlips(EncodeHeif(PhotoLikeSamples(96, 64, 3, 8, 4), {.av1 = true}), 7, 4); },
         O::either, "*", "random damage"},

        // Neither
        {"empty.heic", [] { return Bytes(); }, O::failed, "El archivo está vacío", "nothing in it"},
        {"gif_named.png", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}; }, O::failed,
         "El archivo no es una foto que este programa sepa leer", "another kind of picture under a photo's name"},
    };
}

} // namespace

// The local static is built once, on first call, and C++ makes that first construction
// thread-safe. Building it does not run the generators.
const std::vector<PhotoCorpusCase>& PhotoCorpus()
{
    static const std::vector<PhotoCorpusCase> cases = MakeCases();
    return cases;
}

} // namespace redumiro::testing
