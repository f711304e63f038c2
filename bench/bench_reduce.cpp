// Micro-benchmarks of the reduction, each beside its floor: a plain libjpeg decode of the same
// file into one reused row buffer, which no reduction can beat (every row must be decoded at
// full size). 12- and 24-megapixel photo-like files; the resampler alone in megapixels per
// second on one and two threads; the window's load-to-preview and redraw.
#include "DecodeAndReduce.h"
#include "EngineState.h"
#include "FitWithinBox.h"
#include "PhotoLike.h"
#include "ReduceBitmap.h"
#include "FusedSums.h"
#include "ReducePhotoFile.h"
#include "RowReducer.h"
#include "TBitmap.h"
#include "PhotoReader.h"
#include "TJPEGImage.h"
#include "files.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using redumiro::TBitmap;
using redumiro::bench::PhotoLike;

struct TSize {
    int width, height;
};

// Argument 12 or 24: the photo's megapixels.
TSize PhotoSize(std::int64_t megapixels)
{
    return megapixels == 24 ? TSize{6000, 4000} : TSize{4000, 3000};
}

TBitmap PhotoBitmap(TSize size)
{
    const PhotoLike picture(size.width, size.height, 7);
    TBitmap bitmap(size.width, size.height);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(size.width) * 3);
    for (int y = 0; y < size.height; ++y) {
        picture.Row(y, rgb.data());
        std::uint8_t* line = bitmap.ScanLine(y);
        for (int x = 0; x < size.width; ++x) {
            line[x * 3 + 0] = rgb[x * 3 + 2];
            line[x * 3 + 1] = rgb[x * 3 + 1];
            line[x * 3 + 2] = rgb[x * 3 + 0];
        }
    }
    return bitmap;
}

// Photo-like JPEGs in the temporary folder, made on first use and removed at exit.
class PhotoFiles {
public:
    ~PhotoFiles()
    {
        for (const auto& [megapixels, path] : paths_) {
            std::remove(path.c_str());
            std::remove((path + ".out.jpg").c_str());
            std::remove((path + ".turned.jpg").c_str());
        }
    }
    const std::string& Path(std::int64_t megapixels)
    {
        auto found = paths_.find(megapixels);
        if (found != paths_.end())
            return found->second;
        const TSize size = PhotoSize(megapixels);
        const std::string path = "/tmp/redumiro_bench_" + std::to_string(::getpid()) + "_" +
                                 std::to_string(megapixels) + ".jpg";
        if (!redumiro::bench::WritePhotoLikeJpeg(path, PhotoLike(size.width, size.height, 7), 92)) {
            std::perror(path.c_str());
            std::exit(1);
        }
        return paths_.emplace(megapixels, path).first->second;
    }

private:
    std::map<std::int64_t, std::string> paths_;
};

const std::string& PhotoFile(std::int64_t megapixels)
{
    static PhotoFiles files;
    return files.Path(megapixels);
}

// On a machine shared with other work the fastest repetition shows what the code does when it
// has the cores to itself; the median shows what a user would see then.
double Fastest(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

void SetMegapixelRate(benchmark::State& state, TSize size)
{
    state.counters["MP/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * size.width * size.height / 1e6, benchmark::Counter::kIsRate);
}

// The floor: the program's decoding settings (default DCT, fancy upsampling) into one reused
// row buffer.
void BM_DecodeFloor(benchmark::State& state)
{
    const std::string& source = PhotoFile(state.range(0));
    const TSize size = PhotoSize(state.range(0));
    std::vector<JSAMPLE> row(static_cast<std::size_t>(size.width) * 3);
    for (auto _ : state) {
        std::FILE* file = std::fopen(source.c_str(), "rb");
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&info, rows, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        benchmark::DoNotOptimize(row.data());
    }
    SetMegapixelRate(state, size);
}
BENCHMARK(BM_DecodeFloor)->ArgName("MP")->Arg(12)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);

// File to file, 600 x 400 box; threads 1: decoding and reducing on one thread, 2: libjpeg on
// a helper thread.
void BM_ReducePhotoFile(benchmark::State& state)
{
    const std::string& source = PhotoFile(state.range(0));
    const std::string destination = source + ".out.jpg";
    const int threads = static_cast<int>(state.range(1));
    for (auto _ : state) {
        std::string error;
        if (!redumiro::ReducePhotoFile(source, destination, 600, 400, nullptr, &error, threads)) {
            state.SkipWithError(("ReducePhotoFile failed: " + error).c_str());
            break;
        }
    }
    SetMegapixelRate(state, PhotoSize(state.range(0)));
}
BENCHMARK(BM_ReducePhotoFile)
    ->ArgNames({"MP", "threads"})
    ->ArgsProduct({{12, 24}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()->ComputeStatistics("min", Fastest);

// A 24-megapixel photo stored on its side, as phones write portraits: the same file with an
// EXIF block that says to turn it a quarter clockwise (orientation 6). It must be decoded whole
// before the reduction starts.
const std::string& TurnedPhotoFile()
{
    static const std::string path = [] {
        std::vector<std::uint8_t> data = redumiro::ReadWholeFile(PhotoFile(24));
        // APP1 "Exif": a little-endian TIFF header and one IFD entry, Orientation (0x0112) = 6.
        const std::uint8_t app1[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0x00,
                                     0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x12, 0x01, 0x03, 0x00, 0x01, 0x00,
                                     0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        data.insert(data.begin() + 2, std::begin(app1), std::end(app1));
        const std::string turned = PhotoFile(24) + ".turned.jpg";
        redumiro::WriteFileSafely(turned, data.data(), data.size());
        return turned;
    }();
    return path;
}

void BM_ReduceTurnedPhotoFile(benchmark::State& state)
{
    const std::string& source = TurnedPhotoFile();
    const std::string destination = source + ".out.jpg";
    for (auto _ : state) {
        std::string error;
        if (!redumiro::ReducePhotoFile(source, destination, 600, 400, nullptr, &error, static_cast<int>(state.range(0)))) {
            state.SkipWithError(("ReducePhotoFile failed: " + error).c_str());
            break;
        }
    }
    std::remove(destination.c_str());
    SetMegapixelRate(state, PhotoSize(24));
}
BENCHMARK(BM_ReduceTurnedPhotoFile)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);

// The resampler alone on a 12-megapixel bitmap.
void BM_ReduceBitmap(benchmark::State& state)
{
    const TSize size = PhotoSize(12);
    TBitmap source = PhotoBitmap(size);
    std::int32_t width = 0, height = 0;
    redumiro::FitWithinBox(width, height, size.width, size.height, 600, 400);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TBitmap destination(width, height);
        redumiro::ReduceBitmap(source, destination, nullptr, threads);
        benchmark::DoNotOptimize(destination.ScanLine(0));
    }
    SetMegapixelRate(state, size);
}
BENCHMARK(BM_ReduceBitmap)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);

// The resampler alone on one thread, on each road the sums can take here (roads this processor
// lacks are skipped), with the vector steps redone in extended precision per reduction and their
// share of all the vector steps.
void BM_ReduceBitmapRoad(benchmark::State& state)
{
    const auto road = static_cast<redumiro::TSumsRoad>(state.range(0));
    if (!redumiro::SumsRoadAvailable(road)) {
        state.SkipWithError("this processor lacks the road's instructions");
        return;
    }
    const TSize size = PhotoSize(12);
    TBitmap source = PhotoBitmap(size);
    std::int32_t width = 0, height = 0;
    redumiro::FitWithinBox(width, height, size.width, size.height, 600, 400);
    redumiro::LimitSumsRoad(road);
    const auto steps = static_cast<double>(redumiro::TRowReducer(size.width, size.height, width, height).VectorSteps());
    const long long redoneBefore = redumiro::SumsRedoneSteps();
    for (auto _ : state) {
        TBitmap destination(width, height);
        redumiro::ReduceBitmap(source, destination, nullptr, 1);
        benchmark::DoNotOptimize(destination.ScanLine(0));
    }
    redumiro::LimitSumsRoad(redumiro::TSumsRoad::avx512);
    const auto redone = static_cast<double>(redumiro::SumsRedoneSteps() - redoneBefore);
    state.counters["redone"] = benchmark::Counter(redone, benchmark::Counter::kAvgIterations);
    state.counters["share"] = steps > 0 ? redone / static_cast<double>(state.iterations()) / steps : 0.0;
    SetMegapixelRate(state, size);
}
BENCHMARK(BM_ReduceBitmapRoad)->ArgName("road")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);

// The preview's size for a 600 x 400 box on a screen of `scale` device pixels per pixel: the
// box's size times the scale, never more than the photo (DevicePixels in the window).
TSize PreviewSize(const TSize& photo, std::int64_t scale)
{
    std::int32_t width = 0, height = 0;
    redumiro::FitWithinBox(width, height, photo.width, photo.height, 600, 400);
    return {std::min<std::int32_t>(width * static_cast<std::int32_t>(scale), photo.width),
            std::min<std::int32_t>(height * static_cast<std::int32_t>(scale), photo.height)};
}

// The window choosing a photo: read the file, decode it into a new working bitmap and draw the
// first preview for a 600 x 400 box, as "Seleccionar foto" does, on a screen of scale 1 or 2.
void BM_WindowLoad(benchmark::State& state)
{
    const std::string& source = PhotoFile(state.range(0));
    const TSize preview = PreviewSize(PhotoSize(state.range(0)), state.range(1));
    redumiro::TProgressBar bar;
    for (auto _ : state) {
        const std::unique_ptr<redumiro::TPhotoReader> reader = redumiro::OpenPhotoFile(source);
        TBitmap working, reduced(preview.width, preview.height);
        redumiro::DecodeAndReduce(*reader, reduced, &bar, 0, &working);
        redumiro::ReleaseCachedMemory();
        benchmark::DoNotOptimize(reduced.ScanLine(0));
    }
    SetMegapixelRate(state, PhotoSize(state.range(0)));
}
BENCHMARK(BM_WindowLoad)->ArgNames({"MP", "scale"})->Args({24, 1})->Args({24, 2})->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);

// The window after "+", "-" or "<-aplicar": the working bitmap resampled again, on a screen of
// scale 1 or 2. On a screen of scale 2, "Guardar foto" makes the reduction of scale 1 too.
void BM_WindowRedraw(benchmark::State& state)
{
    const TSize size = PhotoSize(state.range(0));
    redumiro::TJPEGImage jpeg;
    jpeg.LoadFromFile(PhotoFile(state.range(0)));
    TBitmap working;
    jpeg.AssignTo(working);
    const TSize preview = PreviewSize(size, state.range(1));
    redumiro::TProgressBar bar;
    for (auto _ : state) {
        TBitmap reduced(preview.width, preview.height);
        redumiro::ReduceBitmap(working, reduced, &bar);
        redumiro::ReleaseCachedMemory();
        benchmark::DoNotOptimize(reduced.ScanLine(0));
    }
    SetMegapixelRate(state, size);
}
BENCHMARK(BM_WindowRedraw)->ArgNames({"MP", "scale"})->Args({24, 1})->Args({24, 2})->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Fastest);

} // namespace

BENCHMARK_MAIN();
