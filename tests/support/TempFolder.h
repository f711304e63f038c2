// A fresh folder for one test, made under $TMPDIR (or /tmp) and removed with everything in it
// when the object goes, even where the test left read-only folders inside it.
#pragma once

#include <string>
#include <vector>

namespace redumiro::testing {

class TempFolder {
public:
    // Throws std::runtime_error when the folder cannot be made.
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder itself, without a trailing "/".
    const std::string& Path() const { return path_; }
    // `name` (a relative path) inside the folder; nothing is created.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Names of the entries of `folder`, sorted by bytes; empty when it cannot be listed.
std::vector<std::string> EntriesOf(const std::string& folder);

// Removes `path` and everything below it, first giving its owner write and search permission on
// every folder inside (links are not followed). Returns false when something stayed behind.
bool RemoveTree(const std::string& path);

} // namespace redumiro::testing
