// A folder made read-only for the whole process, root included, for as long as the object lives.
#pragma once

#include <string>

namespace redumiro::testing {

// Permissions alone do not stop root, which CI and this machine run as; then a read-only bind
// mount of the folder onto itself is tried, then the immutable attribute. Each is checked by
// trying to create a file. When none works, Ok() is false and Why() says what was tried.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool Ok() const { return how_ != How::None; }
    std::string Why() const;

private:
    enum class How { None, Permissions, BindMount, Immutable };
    bool Refuses() const;
    bool TryPermissions();
    bool TryBindMount();
    bool TryImmutable();
    void Undo();

    std::string path_;
    How how_ = How::None;
};

} // namespace redumiro::testing
