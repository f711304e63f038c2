// make_corpus FILE WIDTH HEIGHT SEED: writes one photo-like JPEG (4:2:0, quality 92) for the
// whole-pipeline benchmark. bench/run calls it once per missing corpus file.
#include "PhotoLike.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_corpus FILE WIDTH HEIGHT SEED\n");
        return 2;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
    if (width <= 0 || height <= 0 || width > 30000 || height > 30000) {
        std::fprintf(stderr, "make_corpus: bad size %s x %s\n", argv[2], argv[3]);
        return 2;
    }
    // Written under a temporary name and renamed, so an interrupted run leaves no half file
    // that a later run would take for a finished one.
    const std::string target = argv[1];
    const std::string partial = target + ".part";
    if (!redumiro::bench::WritePhotoLikeJpeg(partial, redumiro::bench::PhotoLike(width, height, seed), 92)
        || std::rename(partial.c_str(), target.c_str()) != 0) {
        std::perror(target.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
