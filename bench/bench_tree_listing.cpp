// Listing a folder tree for a recursive run: time, and the memory the list holds per photo.
// Usage: bench_tree_listing FOLDER [--find-files]
//   default       ListPhotos(FOLDER, TDescent::Subfolders), as redumiro-batch --recursive lists
//   --find-files  the file search with descent as it was before it (FindFiles collecting full
//                 paths, links to folders followed), for comparison
// Prints one line: photos=N seconds=S heap_bytes_per_photo=B peak_kb_over_start=K
#include "FolderRun.h"
#include "PhotoFormat.h"
#include "winLinuxUtils.h"

#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

long PeakKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--find-files]\n", argv[0]);
        return 2;
    }
    const bool findFiles = argc > 2 && std::strcmp(argv[2], "--find-files") == 0;
    redumiro::PhotoExtensions();  // made before the measurement
    const long peakBefore = PeakKiB();
    const std::size_t heapBefore = mallinfo2().uordblks;
    const auto start = std::chrono::steady_clock::now();
    std::size_t photos = 0;
    std::vector<redumiro::TListedPhoto> tree;
    std::vector<std::string> paths;
    if (findFiles) {
        redumiro::FindFiles(argv[1], redumiro::PhotoExtensions(), paths, true);
        photos = paths.size();
    } else {
        tree = redumiro::ListPhotos(argv[1], redumiro::TDescent::Subfolders);
        photos = tree.size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t heapAfter = mallinfo2().uordblks;
    std::printf("photos=%zu seconds=%.3f heap_bytes_per_photo=%.0f peak_kb_over_start=%ld\n", photos, seconds,
                photos ? static_cast<double>(heapAfter - heapBefore) / static_cast<double>(photos) : 0.0,
                PeakKiB() - peakBefore);
    return 0;
}
