// make_corpus FILE WIDTH HEIGHT SEED: writes one photo-like picture for the benchmarks, in the
// format its name ends in: .jpg (4:2:0, quality 92), .heic (libheif quality 50, about what a
// phone writes), .png or .webp (quality 80). bench/run calls it once per missing corpus file.
#include "PhotoLike.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    const redumiro::bench::PhotoLike picture(width, height, seed);
    const auto endsWith = [&](const char* extension) {
        return target.size() > std::strlen(extension) &&
               target.compare(target.size() - std::strlen(extension), std::string::npos, extension) == 0;
    };
    bool written;
    if (endsWith(".heic"))
        written = redumiro::bench::WritePhotoLikeHeic(partial, picture, 50);
    else if (endsWith(".png"))
        written = redumiro::bench::WritePhotoLikePng(partial, picture);
    else if (endsWith(".webp"))
        written = redumiro::bench::WritePhotoLikeWebp(partial, picture, 80);
    else
        written = redumiro::bench::WritePhotoLikeJpeg(partial, picture, 92);
    if (!written || std::rename(partial.c_str(), target.c_str()) != 0) {
        std::perror(target.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
