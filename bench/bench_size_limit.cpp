// What a file-size limit costs: the quality search's encodes of a reduced photo beside a single
// encode, and a 12-megapixel photo decoded, reduced and encoded with and without a limit, as a
// folder run does it for each photo. Boxes 600 x 400 (the default) and 1600 x 1200 (the
// largest copy of the shipped presets with a limit).
#include "DecodeAndReduce.h"
#include "FitWithinBox.h"
#include "PhotoLike.h"
#include "PhotoReader.h"
#include "TBitmap.h"
#include "TJPEGImage.h"
#include "size_limit.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using redumiro::TBitmap;
using redumiro::TJPEGImage;

struct TBox {
    int width, height;
};

// Argument 0 or 1: the box.
TBox BoxOf(std::int64_t index)
{
    return index == 0 ? TBox{600, 400} : TBox{1600, 1200};
}

// A 4000 x 3000 photo-like JPEG in the temporary folder, made on first use, removed at exit.
class PhotoFile {
public:
    PhotoFile() : path_("/tmp/redumiro_bench_limit_" + std::to_string(::getpid()) + ".jpg")
    {
        if (!redumiro::bench::WritePhotoLikeJpeg(path_, redumiro::bench::PhotoLike(4000, 3000, 7), 92)) {
            std::perror(path_.c_str());
            std::exit(1);
        }
    }
    ~PhotoFile() { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

const std::string& Photo()
{
    static const PhotoFile file;
    return file.Path();
}

TBitmap ReducedPhoto(TBox box, int threads)
{
    const std::unique_ptr<redumiro::TPhotoReader> reader = redumiro::OpenPhotoFile(Photo());
    std::int32_t width = 0;
    std::int32_t height = 0;
    redumiro::FitWithinBox(width, height, reader->Info().width, reader->Info().height, box.width, box.height);
    TBitmap reduced(width, height);
    redumiro::DecodeAndReduce(*reader, reduced, nullptr, threads);
    return reduced;
}

// The photo reduced to each box, made once.
const TBitmap& Reduced(std::int64_t box)
{
    static std::map<std::int64_t, TBitmap> pictures;
    auto found = pictures.find(box);
    if (found == pictures.end())
        found = pictures.emplace(box, ReducedPhoto(BoxOf(box), 1)).first;
    return found->second;
}

std::size_t SizeAt(const TBitmap& picture, int quality)
{
    TJPEGImage image;
    image.Assign(picture);
    image.SetCompressionQuality(quality);
    return image.SaveToMemory().size();
}

// Argument: 0 no limit; 1 a limit the chosen quality 90 just meets (the search still makes all
// its encodes); 2 the size at quality 50; 3 one byte less than the size at quality 1 (fails).
std::uint64_t LimitOf(const TBitmap& picture, std::int64_t kind)
{
    switch (kind) {
    case 1: return SizeAt(picture, 90);
    case 2: return SizeAt(picture, 50);
    case 3: return SizeAt(picture, 1) - 1;
    default: return redumiro::kNoSizeLimit;
    }
}

double Fastest(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

void BM_EncodeWithinLimit(benchmark::State& state)
{
    const TBitmap& picture = Reduced(state.range(0));
    const std::uint64_t limit = LimitOf(picture, state.range(1));
    TJPEGImage image;
    image.Assign(picture);
    redumiro::TLimitedJpeg found;
    for (auto _ : state) {
        image.SetCompressionQuality(90);
        try {
            found = redumiro::EncodeWithinLimit(image, limit);
        } catch (const redumiro::EFileSizeLimit&) {
            found = {{}, 0, redumiro::kMostLimitEncodes};
        }
        benchmark::DoNotOptimize(found.data.data());
    }
    state.counters["encodes"] = found.encodes;
    state.counters["quality"] = found.quality;
}
BENCHMARK(BM_EncodeWithinLimit)
    ->ArgNames({"box", "limit"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()->ComputeStatistics("min", Fastest);

// One photo as a folder run makes its copy: loaded, decoded and reduced (threads 1: on one
// thread; 2: libjpeg on a helper thread), then encoded within the limit, in memory.
void BM_PhotoToCopy(benchmark::State& state)
{
    const TBox box = BoxOf(state.range(0));
    const int threads = static_cast<int>(state.range(2));
    const std::uint64_t limit = LimitOf(Reduced(state.range(0)), state.range(1));
    for (auto _ : state) {
        TJPEGImage image;
        image.Assign(ReducedPhoto(box, threads));
        benchmark::DoNotOptimize(redumiro::EncodeWithinLimit(image, limit).data.data());
    }
}
BENCHMARK(BM_PhotoToCopy)
    ->ArgNames({"box", "limit", "threads"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()->ComputeStatistics("min", Fastest);

} // namespace

BENCHMARK_MAIN();
