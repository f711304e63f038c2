// Folders of small photos made in the test itself, for the folder dialog and the folder command.
#pragma once

#include "TempFolder.h"

#include <string>
#include <utility>
#include <vector>

namespace redumiro::testing {

// A temporary folder that is removed with everything in it when the object goes.
class PhotoFolder : public TempFolder {
public:
    using TempFolder::Path;
    std::string Path(const std::string& name) const { return File(name); }

    // A colour JPEG of that size with a gradient, so that reducing it has work to do.
    void Photo(const std::string& name, int width, int height) const;
    void Text(const std::string& name, const std::string& bytes) const;
    void Folder(const std::string& name) const;
};

// Width and height of a JPEG file, or 0 x 0 when it cannot be read as one.
std::pair<int, int> JpegSize(const std::string& path);

// Whether the JPEG at `path` fits within width x height and fills it along one side.
bool FillsBox(const std::string& path, int width, int height);

// Whole content of a file; empty when it cannot be read.
std::string Content(const std::string& path);

// The entries of an output folder (EntriesOf) but for the hidden record of the settings of the
// runs that wrote it.
std::vector<std::string> CopiesIn(const std::string& outputFolder);

} // namespace redumiro::testing
