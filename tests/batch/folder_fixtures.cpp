#include "folder_fixtures.h"

#include "TBitmap.h"
#include "TJPEGImage.h"
#include "files.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <algorithm>

namespace redumiro::testing {

void PhotoFolder::Photo(const std::string& name, int width, int height) const
{
    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 255 / width);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / height);
            row[3 * x + 2] = static_cast<std::uint8_t>((x + y) % 200);
        }
    }
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.SaveToFile(Path(name));
}

void PhotoFolder::Text(const std::string& name, const std::string& bytes) const
{
    std::ofstream(Path(name), std::ios::binary) << bytes;
}

void PhotoFolder::Folder(const std::string& name) const
{
    if (!CreateFolder(Path(name)))
        throw std::runtime_error("cannot create " + Path(name));
}

std::pair<int, int> JpegSize(const std::string& path)
{
    try {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(path);
        return {jpeg.Width(), jpeg.Height()};
    } catch (const std::exception&) {
        return {0, 0};
    }
}

} // namespace redumiro::testing

namespace redumiro::testing {

bool FillsBox(const std::string& path, int width, int height)
{
    const auto [w, h] = JpegSize(path);
    return w > 0 && h > 0 && w <= width && h <= height && (w == width || h == height);
}

std::vector<std::string> EntriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Content(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace redumiro::testing
