// Decoding the formats beside JPEG, in process, each beside its floor: the format's own library
// decoding the same 12-megapixel photo-like file into reused memory with nothing else done (no
// turning, no conversion to the program's rows). The reader's row is the common entry as the
// roads will take it: the file mapped, opened, and decoded whole and upright into a 24-bit
// bitmap.
#include "PhotoLike.h"
#include "PhotoReader.h"
#include "TBitmap.h"
#include "mapped_file.h"

#include <benchmark/benchmark.h>
#include <libheif/heif.h>
#include <png.h>
#include <webp/decode.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using redumiro::TBitmap;
using redumiro::TMappedFile;
using redumiro::bench::PhotoLike;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

enum Format : std::int64_t { heic, png, webp };

const char* Extension(std::int64_t format)
{
    return format == heic ? ".heic" : format == png ? ".png" : ".webp";
}

// Photo-like files in the temporary folder, made on first use and removed at exit.
class PhotoFiles {
public:
    ~PhotoFiles()
    {
        for (const auto& [format, path] : paths_)
            std::remove(path.c_str());
    }
    const std::string& Path(std::int64_t format)
    {
        const auto found = paths_.find(format);
        if (found != paths_.end())
            return found->second;
        const std::string path = "/tmp/redumiro_bench_decode_" + std::to_string(::getpid()) + Extension(format);
        const PhotoLike picture(kWidth, kHeight, 7);
        const bool written = format == heic  ? redumiro::bench::WritePhotoLikeHeic(path, picture, 50)
                             : format == png ? redumiro::bench::WritePhotoLikePng(path, picture)
                                             : redumiro::bench::WritePhotoLikeWebp(path, picture, 80);
        if (!written) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        return paths_.emplace(format, path).first->second;
    }

private:
    std::map<std::int64_t, std::string> paths_;
};

const std::string& PhotoFile(std::int64_t format)
{
    static PhotoFiles files;
    return files.Path(format);
}

void SetMegapixelRate(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                benchmark::Counter::kIsRate);
}

// libheif: the primary image into interleaved RGB, as libheif converts it (the decoder's own
// picture cannot be reused between calls).
void HeifFloor(const TMappedFile& file)
{
    heif_context* context = heif_context_alloc();
    heif_context_set_max_decoding_threads(context, 0);
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    if (heif_context_read_from_memory_without_copy(context, file.Bytes().data(), file.Bytes().size(), nullptr).code ||
        heif_context_get_primary_image_handle(context, &handle).code ||
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code) {
        std::fprintf(stderr, "libheif could not decode the photo\n");
        std::exit(1);
    }
    benchmark::DoNotOptimize(heif_image_get_plane_readonly(image, heif_channel_interleaved, nullptr));
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
}

struct PngSource {
    const std::uint8_t* data;
    std::size_t size, at;
};

void ReadFromMemory(png_structp png, png_bytep out, std::size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->at)
        png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

// libpng: every row, as stored, into one reused row.
void PngFloor(const TMappedFile& file, std::vector<std::uint8_t>& row)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource source{file.Bytes().data(), file.Bytes().size(), 0};
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "libpng could not decode the photo\n");
        std::exit(1);
    }
    png_set_read_fn(png, &source, ReadFromMemory);
    png_read_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y)
        png_read_row(png, row.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

// libwebp: the picture into one reused buffer, blue-green-red.
void WebpFloor(const TMappedFile& file, std::vector<std::uint8_t>& pixels)
{
    pixels.resize(std::size_t{3} * kWidth * kHeight);
    if (!WebPDecodeBGRInto(file.Bytes().data(), file.Bytes().size(), pixels.data(), pixels.size(), 3 * kWidth)) {
        std::fprintf(stderr, "libwebp could not decode the photo\n");
        std::exit(1);
    }
}

void BM_DecodeFloor(benchmark::State& state)
{
    const TMappedFile file(PhotoFile(state.range(0)));
    std::vector<std::uint8_t> reused;
    for (auto _ : state) {
        switch (state.range(0)) {
        case heic: HeifFloor(file); break;
        case png: PngFloor(file, reused); break;
        default: WebpFloor(file, reused);
        }
    }
    state.counters["MB"] = static_cast<double>(file.Bytes().size()) / 1e6;
    SetMegapixelRate(state);
}

// The program's reader: mapped, opened, decoded whole and upright into a new bitmap.
void BM_ReaderDecode(benchmark::State& state)
{
    const std::string& path = PhotoFile(state.range(0));
    for (auto _ : state) {
        TBitmap picture;
        redumiro::OpenPhotoFile(path)->Decode(picture, 1);
        benchmark::DoNotOptimize(picture.ScanLine(0));
    }
    SetMegapixelRate(state);
}

// On a machine shared with other work the fastest repetition shows what the code does when it
// has the cores to itself.
double Fastest(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

void Formats(benchmark::internal::Benchmark* b)
{
    b->ArgName("format")->Arg(heic)->Arg(png)->Arg(webp)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics(
        "min", Fastest);
}

BENCHMARK(BM_DecodeFloor)->Apply(Formats);
BENCHMARK(BM_ReaderDecode)->Apply(Formats);

} // namespace

BENCHMARK_MAIN();
