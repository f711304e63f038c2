// A photo file's bytes, mapped read-only instead of copied into a fresh buffer.
#pragma once

#include "files.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace redumiro {

// The whole content of a regular file, read-only, for as long as the object lives.
//
// The file is mapped (its pages come from the system's file cache as they are first read, and
// pages never read cost nothing: a gigabyte of junk after a photo's end is never touched). What
// cannot be mapped is read into memory instead: a file system that does not map, or more files
// mapped at once than the process keeps track of.
//
// A FIFO, a device or a folder is refused without blocking (EInOutError "No se pudo leer el
// archivo: <path> (no es un archivo normal)"), as is a file that cannot be opened.
//
// A mapped file that shrinks while it is mapped (another program truncates it) would make the
// system stop the process with SIGBUS at the first read past its new end. Instead, such a read
// finds zero bytes: the mapping's pages from the fault on are replaced by zero pages, and the
// reader sees data that ends early, as for any file cut short.
class TMappedFile {
public:
    explicit TMappedFile(const std::string& path);  // EInOutError, EOutOfMemory
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
    // Whether the bytes come from a mapping (false: read into memory).
    bool Mapped() const { return mapped_; }
    // The file these bytes are from and its permission bits, as its one open found them: the
    // path may lead elsewhere by now.
    FileIdentity Identity() const { return identity_; }
    mode_t Mode() const { return mode_; }
    // Its modification time as that open found it (a copy's file date).
    timespec Modified() const { return modified_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    int slot_ = -1;
    FileIdentity identity_;
    mode_t mode_ = 0;
    timespec modified_{};
    std::vector<std::uint8_t> copy_;
};

} // namespace redumiro
