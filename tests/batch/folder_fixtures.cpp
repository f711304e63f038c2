/*
 * Writes test photos, text files and subfolders into a PhotoFolder, and reads back what a run left
 * there: the size of a JPEG, the bytes of a file, and the entries of an output folder without its
 * settings record. Every writer builds its path from a name with Path(name).
 */
#include "folder_fixtures.h"
#include "FolderRun.h"

#include "files.h"
#include "jpeg_fixtures.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <algorithm>

namespace redumiro::testing {

void PhotoFolder::Photo(const std::string& name, int width, int height) const
{
    WriteTestJpeg(Path(name), width, height);
}

void PhotoFolder::Text(const std::string& name, const std::string& bytes) const
{
    std::ofstream(Path(name), std::ios::binary) << bytes;
}

void PhotoFolder::Folder(const std::string& name) const
{
    // Throwing here stops the test at setup, before anything is written into a folder that was
    // never made.
    if (!CreateFolder(Path(name)))
        throw std::runtime_error("cannot create " + Path(name));
}

std::pair<int, int> JpegSize(const std::string& path)
{
    const JpegFacts facts = InspectJpegFile(path);
    return {facts.width, facts.height};
}

} // namespace redumiro::testing

namespace redumiro::testing {

bool FillsBox(const std::string& path, int width, int height)
{
    const auto [w, h] = JpegSize(path);
    // For a 600x400 box, 600x399 passes; 599x399 fails because neither side reaches the box; 0x0
    // from an unreadable file fails.
    return w > 0 && h > 0 && w <= width && h <= height && (w == width || h == height);
}

std::string Content(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> CopiesIn(const std::string& outputFolder)
{
    std::vector<std::string> names = EntriesOf(outputFolder);
    // std::erase removes every entry with that name.
    std::erase(names, std::string(kRunSettingsFileName));
    return names;
}

} // namespace redumiro::testing
