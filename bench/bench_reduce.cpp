// Micro-benchmarks of the reduction: the resampler alone on a 12-megapixel bitmap, one file
// reduced end to end, and a plain libjpeg decode of the same file as the floor nothing beats.
#include "FitWithinBox.h"
#include "PhotoLike.h"
#include "ReduceBitmap.h"
#include "ReducePhotoFile.h"
#include "TBitmap.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using redumiro::TBitmap;
using redumiro::bench::PhotoLike;

constexpr int kWidth = 4000, kHeight = 3000;

TBitmap PhotoBitmap()
{
    const PhotoLike picture(kWidth, kHeight, 7);
    TBitmap bitmap(kWidth, kHeight);
    std::vector<std::uint8_t> rgb(kWidth * 3);
    for (int y = 0; y < kHeight; ++y) {
        picture.Row(y, rgb.data());
        std::uint8_t* line = bitmap.ScanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            line[x * 3 + 0] = rgb[x * 3 + 2];
            line[x * 3 + 1] = rgb[x * 3 + 1];
            line[x * 3 + 2] = rgb[x * 3 + 0];
        }
    }
    return bitmap;
}

// One photo-like JPEG in the temporary folder, made on first use and removed at exit.
struct PhotoFileOnDisk {
    std::string path = "/tmp/redumiro_bench_" + std::to_string(::getpid()) + ".jpg";
    PhotoFileOnDisk()
    {
        if (!redumiro::bench::WritePhotoLikeJpeg(path, PhotoLike(kWidth, kHeight, 7), 92)) {
            std::perror(path.c_str());
            std::exit(1);
        }
    }
    ~PhotoFileOnDisk()
    {
        std::remove(path.c_str());
        std::remove((path + ".out.jpg").c_str());
    }
};

const std::string& PhotoFile()
{
    static const PhotoFileOnDisk file;
    return file.path;
}

void SetMegapixelRate(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}

void BM_ReduceBitmap(benchmark::State& state)
{
    TBitmap source = PhotoBitmap();
    std::int32_t width = 0, height = 0;
    redumiro::FitWithinBox(width, height, kWidth, kHeight, 600, 400);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TBitmap destination(width, height);
        redumiro::ReduceBitmap(source, destination, nullptr, threads);
        benchmark::DoNotOptimize(destination.ScanLine(0));
    }
    SetMegapixelRate(state);
}
BENCHMARK(BM_ReduceBitmap)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReducePhotoFile(benchmark::State& state)
{
    const std::string& source = PhotoFile();
    const std::string destination = source + ".out.jpg";
    for (auto _ : state) {
        std::string error;
        if (!redumiro::ReducePhotoFile(source, destination, 600, 400, nullptr, &error)) {
            state.SkipWithError(("ReducePhotoFile failed: " + error).c_str());
            break;
        }
    }
    SetMegapixelRate(state);
}
BENCHMARK(BM_ReducePhotoFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same decoding settings as the program (default DCT, fancy upsampling) into one reused
// row buffer: what reading the file costs before any reduction.
void BM_DecodeFloor(benchmark::State& state)
{
    const std::string& source = PhotoFile();
    std::vector<JSAMPLE> row(kWidth * 3);
    for (auto _ : state) {
        std::FILE* file = std::fopen(source.c_str(), "rb");
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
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
    SetMegapixelRate(state);
}
BENCHMARK(BM_DecodeFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
