#include "files.h"

#include "errors.h"
#include "file_times.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace redumiro {

namespace {

std::string WriteFailure(const std::string& path, const std::string& cause)
{
    return "No se pudo escribir el archivo: " + path + " (" + cause + ")";
}

std::string ReadFailure(const std::string& path, const std::string& cause)
{
    return "No se pudo leer el archivo: " + path + " (" + cause + ")";
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            Reset(other.fd_);
            other.fd_ = -1;
        }
        return *this;
    }
    ~Descriptor() { Reset(); }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// The folder part and the name part of a path; "foto.jpg" lies in ".", "/foto.jpg" in "/".
std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Temporary names: ".rd-", twelve random letters or digits, four letters that check those
// twelve (a name this program made) and four that check them together with the content the name
// was made for (the file under it is that content). Always 24 bytes: no person names a file so,
// and a leftover can be told from anything else by its name and its content alone, on any file
// system. The names are used relative to the folder's descriptor, so their length never counts
// against the system's limit on a whole path.
constexpr char kTemporaryPrefix[] = ".rd-";
constexpr std::size_t kPrefixLength = sizeof kTemporaryPrefix - 1;
constexpr std::size_t kRandomLength = 12;
constexpr std::size_t kCheckLength = 4;
constexpr std::size_t kTemporaryNameLength = kPrefixLength + kRandomLength + 2 * kCheckLength;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kLetterCount = sizeof kLetters - 1;

// FNV-1a over `size` bytes, carried on from `hash`; kHashStart begins one.
constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ull;
std::uint64_t Hash(std::uint64_t hash, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// Four letters spread from every bit of `hash` (SplitMix64's finishing steps).
std::string CheckLetters(std::uint64_t hash)
{
    hash = (hash ^ (hash >> 30)) * 0xbf58476d1ce4e5b9ull;
    hash = (hash ^ (hash >> 27)) * 0x94d049bb133111ebull;
    hash ^= hash >> 31;
    std::string letters;
    for (std::size_t i = 0; i < kCheckLength; ++i, hash /= kLetterCount)
        letters += kLetters[hash % kLetterCount];
    return letters;
}

std::string NameCheck(std::string_view random)
{
    constexpr std::string_view kind = "redumiro-temporal";
    return CheckLetters(Hash(Hash(kHashStart, kind.data(), kind.size()), random.data(), random.size()));
}

std::string ContentCheck(std::string_view random, std::uint64_t contentHash)
{
    return CheckLetters(Hash(contentHash, random.data(), random.size()));
}

std::string TemporaryName(std::mt19937& random, std::uint64_t contentHash)
{
    std::uniform_int_distribution<std::size_t> pick(0, kLetterCount - 1);
    std::string part;
    while (part.size() < kRandomLength)
        part += kLetters[pick(random)];
    return kTemporaryPrefix + part + NameCheck(part) + ContentCheck(part, contentHash);
}

// A name of the temporary form whose own check holds.
bool IsTemporaryName(std::string_view name)
{
    if (name.size() != kTemporaryNameLength || name.substr(0, kPrefixLength) != kTemporaryPrefix)
        return false;
    const bool letters = std::all_of(name.begin() + kPrefixLength, name.end(), [](char c) {
        return c != '\0' && std::strchr(kLetters, c) != nullptr;
    });
    return letters && name.substr(kPrefixLength + kRandomLength, kCheckLength) ==
                          NameCheck(name.substr(kPrefixLength, kRandomLength));
}

// Whether `contentHash` is the content a temporary name was made for.
bool IsContentOf(std::string_view name, std::uint64_t contentHash)
{
    return name.substr(kPrefixLength + kRandomLength + kCheckLength) ==
           ContentCheck(name.substr(kPrefixLength, kRandomLength), contentHash);
}

// What a named temporary file starts with until its last write: the program's word and the
// file's own name. A write killed part way leaves a file that says whose it is.
std::string InProgressMark(const std::string& name)
{
    return std::string("\0redumiro ", 10) + name + "\n";
}

// The names that exist only while a write is under way, so that a signal handler can remove
// them. Writers hold the lock while such a name appears and while it goes away again.
struct PendingName {
    int folder;
    std::string name;
};

std::mutex& PendingLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<const PendingName*>& Pending()
{
    static std::vector<const PendingName*> names;
    return names;
}

void Forget(const PendingName* entry)
{
    std::vector<const PendingName*>& names = Pending();
    names.erase(std::remove(names.begin(), names.end(), entry), names.end());
}

// The checks on an existing target, made through the folder's descriptor. Returns whether it
// exists.
bool RefuseTarget(int folder, const std::string& name, const std::string& path, const WriteOptions& options)
{
    struct stat existing {};
    if (::fstatat(folder, name.c_str(), &existing, 0) != 0) {
        struct stat link {};
        // A dangling link is replaced like any file; anything else that cannot be looked at is
        // the caller's failure.
        if (errno == ENOENT)
            return ::fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0;
        throw EInOutError(WriteFailure(path, ErrorReason(errno)));
    }
    const FileIdentity identity{existing.st_dev, existing.st_ino};
    if (options.mustNotReplace && *options.mustNotReplace == identity)
        throw EInOutError(WriteFailure(path, "es la misma foto que se está reduciendo; no se reemplaza"));
    if (const std::string* photo = options.alsoProtected ? options.alsoProtected->Find(identity) : nullptr)
        throw EInOutError(WriteFailure(path, "es la foto " + *photo + ", que también se está reduciendo; no se reemplaza"));
    if (S_ISDIR(existing.st_mode))
        throw EInOutError(WriteFailure(path, ErrorReason(EISDIR)));
    // Replacing by renaming would bypass the protection its owner put on a read-only file.
    if ((existing.st_mode & 0222) == 0 || ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0)
        throw EInOutError(WriteFailure(path, "el archivo es de solo lectura"));
    return true;
}

mode_t CreationMode(const WriteOptions& options)
{
    return (0644 & options.modeCap & 0777) | 0600;
}

// The kernel takes the umask off the creation mode; a umask that takes the owner's reading or
// writing would leave a copy the next run cannot replace, so those two are put back.
int KeepOwnerAccess(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errno;
    if ((info.st_mode & 0600) != 0600 && ::fchmod(fd, (info.st_mode & 0777) | 0600) != 0)
        return errno;
    return 0;
}

// Writes `size` bytes at `offset`: 0 or the errno of the first failing write.
int WriteAll(int fd, const void* data, std::size_t size, off_t offset)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, bytes, size, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes += written;
        offset += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int Flush(int fd)
{
    return ::fsync(fd) == 0 ? 0 : errno;
}

// The modification time asked for, after the last write (a write sets it to the present).
int GiveAskedModificationTime(int fd, const WriteOptions& options)
{
    return options.modified ? GiveModificationTime(fd, *options.modified) : 0;
}

// The unnamed file: the content, the owner's access and its time, then flushed. It gets a name
// only after.
int FillUnnamedFile(int fd, const void* data, std::size_t size, const WriteOptions& options)
{
    int error = WriteAll(fd, data, size, 0);
    if (error == 0)
        error = KeepOwnerAccess(fd);
    if (error == 0)
        error = GiveAskedModificationTime(fd, options);
    return error == 0 ? Flush(fd) : error;
}

// The named file: its mark first, then the content past the mark's length, then the content's
// first bytes over the mark, so that up to the last write the file starts with the mark or with
// part of it (nothing at all included). Content shorter than the mark cuts the mark to its
// length before it is written.
int FillNamedFile(int fd, const std::string& name, const void* data, std::size_t size, const WriteOptions& options)
{
    const std::string mark = InProgressMark(name);
    int error = WriteAll(fd, mark.data(), mark.size(), 0);
    if (error == 0 && size > mark.size())
        error = WriteAll(fd, static_cast<const unsigned char*>(data) + mark.size(), size - mark.size(),
                         static_cast<off_t>(mark.size()));
    else if (error == 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        error = errno;
    if (error == 0)
        error = WriteAll(fd, data, std::min(size, mark.size()), 0);
    if (error == 0)
        error = GiveAskedModificationTime(fd, options);
    return error == 0 ? Flush(fd) : error;
}

std::mt19937 NewRandom()
{
    std::random_device seed;
    return std::mt19937(seed());
}

// Gives the unnamed file `fd` the name `name` in `folder`; false with errno set when it cannot.
// linkat through /proc needs no privilege; AT_EMPTY_PATH is the way when /proc is missing.
bool LinkUnnamed(int fd, int folder, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
        return false;
    return ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Puts the complete unnamed file in place of an existing target: a locked temporary name, then
// a rename over the target. Both happen under the pending lock, so a signal handler either sees
// the temporary name and removes it or never sees it at all.
int ReplaceWithUnnamed(int fd, int folder, const std::string& name, std::uint64_t contentHash)
{
    std::mt19937 random = NewRandom();
    std::lock_guard lock(PendingLock());
    PendingName entry{folder, {}};
    for (int attempt = 0; attempt < 100; ++attempt) {
        entry.name = TemporaryName(random, contentHash);
        if (LinkUnnamed(fd, folder, entry.name))
            break;
        if (errno != EEXIST)
            return errno;
        entry.name.clear();
    }
    if (entry.name.empty())
        return EEXIST;
    Pending().push_back(&entry);
    int error = 0;
    if (::renameat(folder, entry.name.c_str(), folder, name.c_str()) != 0) {
        error = errno;
        ::unlinkat(folder, entry.name.c_str(), 0);
    }
    Forget(&entry);
    return error;
}

// The road through an unnamed file. Returns false (and writes nothing) when the file system
// has no unnamed files or they cannot be named here; throws on every other failure.
bool WriteThroughUnnamedFile(int folder, const std::string& name, const std::string& path, const void* data,
                             std::size_t size, const WriteOptions& options)
{
    Descriptor file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, CreationMode(options)));
    if (!file.Valid()) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return false;
        throw EInOutError(WriteFailure(path, ErrorReason(errno)));
    }
    // Held until the descriptor closes: a temporary name of this file is never taken for a leftover.
    ::flock(file.Get(), LOCK_EX);
    int error = FillUnnamedFile(file.Get(), data, size, options);
    if (error == 0) {
        const std::uint64_t contentHash = Hash(kHashStart, data, size);
        const bool exists = RefuseTarget(folder, name, path, options);
        if (exists) {
            error = ReplaceWithUnnamed(file.Get(), folder, name, contentHash);
            // No /proc and no privilege to name the file any other way.
            if (error == EPERM || error == ENOENT)
                return false;
        } else if (!LinkUnnamed(file.Get(), folder, name)) {
            error = errno;
            // Someone made the target meanwhile: replace it as any existing one.
            if (error == EEXIST && RefuseTarget(folder, name, path, options))
                error = ReplaceWithUnnamed(file.Get(), folder, name, contentHash);
            else if (error == EPERM || error == ENOENT)
                return false;
        }
    }
    if (error != 0)
        throw EInOutError(WriteFailure(path, ErrorReason(error)));
    return true;
}

// Whether the name `name` in `folder` still leads to the open file `fd`.
bool StillNamed(int folder, const std::string& name, int fd)
{
    struct stat named {}, open {};
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// A new named temporary file in `folder`, locked, with its owner's access, registered in
// `entry`. A leftover sweep may take the file in the moment before it is locked (it is empty
// then): the lock is taken, waiting for the sweep, and a name that no longer leads to the file
// is given up for another.
Descriptor CreateNamedFile(int folder, const std::string& path, std::uint64_t contentHash, const WriteOptions& options,
                           PendingName& entry)
{
    std::mt19937 random = NewRandom();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::lock_guard lock(PendingLock());
        entry.name = TemporaryName(random, contentHash);
        Descriptor file(::openat(folder, entry.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                 CreationMode(options)));
        if (!file.Valid() && errno == EEXIST)
            continue;
        if (!file.Valid())
            throw EInOutError(WriteFailure(path, ErrorReason(errno)));
        ::flock(file.Get(), LOCK_EX);
        if (!StillNamed(folder, entry.name, file.Get()))
            continue;
        if (const int error = KeepOwnerAccess(file.Get())) {
            ::unlinkat(folder, entry.name.c_str(), 0);
            throw EInOutError(WriteFailure(path, ErrorReason(error)));
        }
        Pending().push_back(&entry);
        return file;
    }
    throw EInOutError(WriteFailure(path, ErrorReason(EEXIST)));
}

// The road for file systems without unnamed files: a named, locked temporary file, removed on
// every failure, renamed over the target when complete.
void WriteThroughNamedFile(int folder, const std::string& name, const std::string& path, const void* data,
                           std::size_t size, const WriteOptions& options)
{
    PendingName entry{folder, {}};
    const Descriptor file = CreateNamedFile(folder, path, Hash(kHashStart, data, size), options, entry);
    int error = FillNamedFile(file.Get(), entry.name, data, size, options);
    std::lock_guard lock(PendingLock());
    try {
        if (error == 0) {
            RefuseTarget(folder, name, path, options);
            if (::renameat(folder, entry.name.c_str(), folder, name.c_str()) != 0)
                error = errno;
        }
    } catch (...) {
        ::unlinkat(folder, entry.name.c_str(), 0);
        Forget(&entry);
        throw;
    }
    if (error != 0)
        ::unlinkat(folder, entry.name.c_str(), 0);
    Forget(&entry);
    if (error != 0)
        throw EInOutError(WriteFailure(path, ErrorReason(error)));
}

// Reads up to `size` bytes at `offset`; fewer at the end of the file or on a failure.
std::size_t ReadAt(int fd, void* into, std::size_t size, off_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, static_cast<char*>(into) + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// Whether the content of `fd`, a regular file of `size` bytes, is what the temporary name
// `name` was made for: the start of a named temporary file (its mark or part of it), or the
// whole content the name was made for.
bool ContentProvesName(int fd, std::size_t size, const std::string& name)
{
    const std::string mark = InProgressMark(name);
    std::string first(std::min(size, mark.size()), '\0');
    if (ReadAt(fd, first.data(), first.size(), 0) != first.size())
        return false;
    if (mark.compare(0, first.size(), first) == 0)
        return true;
    std::vector<char> buffer(std::size_t{1} << 16);
    std::uint64_t hash = kHashStart;
    for (std::size_t done = 0; done < size;) {
        const std::size_t got = ReadAt(fd, buffer.data(), std::min(buffer.size(), size - done), static_cast<off_t>(done));
        if (got == 0)
            return false;
        hash = Hash(hash, buffer.data(), got);
        done += got;
    }
    return IsContentOf(name, hash);
}

Descriptor OpenFolderOf(const std::string& path, std::string& name)
{
    auto [folder, base] = SplitPath(path);
    if (base.empty() || base == "." || base == "..")
        throw EInOutError(WriteFailure(path, ErrorReason(EISDIR)));
    name = base;
    Descriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.Valid())
        throw EInOutError(WriteFailure(path, ErrorReason(errno)));
    return descriptor;
}

char FoldCase(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EndsWithExtension(std::string_view name, const std::string& extension)
{
    if (name.size() < extension.size() + 1)
        return false;
    const std::size_t dot = name.size() - extension.size() - 1;
    if (name[dot] != '.')
        return false;
    for (std::size_t i = 0; i < extension.size(); ++i)
        if (FoldCase(name[dot + 1 + i]) != FoldCase(extension[i]))
            return false;
    return true;
}

// Letters compared as capitals (so "_" sorts after them), then the bytes themselves, so that
// names differing only in case still come in one fixed order. Bytes compare as unsigned
// values, as std::string compares them.
bool NameBefore(const std::string& a, const std::string& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] == b[i])
            continue;
        const auto x = static_cast<unsigned char>(FoldCase(a[i]));
        const auto y = static_cast<unsigned char>(FoldCase(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Sorts in NameBefore order. A comparison of two names reads two blocks scattered over the
// heap; the first 16 bytes of each name, folded, kept beside it in one array settle nearly every
// comparison (a folder of 100,000 names sorts three times faster).
void SortNames(std::vector<std::string>& names)
{
    struct Keyed {
        std::uint64_t first;
        std::uint64_t second;
        std::string* name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) {
        // Names hold no zero byte: a shorter name padded with zeros sorts first, as it should.
        std::uint64_t parts[2] = {0, 0};
        for (std::size_t i = 0; i < 16 && i < name.size(); ++i)
            parts[i / 8] |= std::uint64_t{static_cast<unsigned char>(FoldCase(name[i]))} << (56 - 8 * (i % 8));
        keyed.push_back({parts[0], parts[1], &name});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.first != b.first)
            return a.first < b.first;
        if (a.second != b.second)
            return a.second < b.second;
        return NameBefore(*a.name, *b.name);
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const Keyed& entry : keyed)
        sorted.push_back(std::move(*entry.name));
    names = std::move(sorted);
}

// Whether a directory entry is of `kind` (S_IFREG or S_IFDIR) once links are followed. The
// type readdir reports spares a stat for everything but links and file systems that report none.
// With `followLinks` false a link is of no kind at all.
bool IsOfKind(int folder, const dirent& entry, mode_t kind, bool followLinks = true)
{
    switch (entry.d_type) {
    case DT_REG:
        return kind == S_IFREG;
    case DT_DIR:
        return kind == S_IFDIR;
    case DT_LNK:
        if (!followLinks)
            return false;
        [[fallthrough]];
    case DT_UNKNOWN: {
        struct stat info {};
        return ::fstatat(folder, entry.d_name, &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
               (info.st_mode & S_IFMT) == kind;
    }
    default:
        return false;
    }
}

// Visible entries of `folder` of `kind` (links followed unless `followLinks` is false) whose
// name satisfies `keep`, in NameBefore order.
template <typename NamePredicate>
std::vector<std::string> ListEntries(const std::string& folder, mode_t kind, NamePredicate keep,
                                     bool followLinks = true)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.empty() || name.front() == '.' || !keep(name) || !IsOfKind(::dirfd(dir), *entry, kind, followLinks))
            continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    SortNames(names);
    return names;
}

} // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

void TProtectedFiles::Add(const std::string& path)
{
    const std::optional<FileIdentity> identity = IdentityOf(path);
    if (identity)
        files_.try_emplace(*identity, path);  // a file reached twice keeps its first name, uncopied
}

void TProtectedFiles::AddAt(int folder, const char* name, const std::string& path)
{
    struct stat info {};
    if (::fstatat(folder, name, &info, 0) == 0)
        files_.try_emplace(FileIdentity{info.st_dev, info.st_ino}, path);
}

const std::string* TProtectedFiles::Find(const FileIdentity& identity) const
{
    const auto found = files_.find(identity);
    return found == files_.end() ? nullptr : &found->second;
}

void WriteFileSafely(const std::string& path, const void* data, std::size_t size, const WriteOptions& options)
{
    std::string name;
    const Descriptor folder = OpenFolderOf(path, name);
    RefuseTarget(folder.Get(), name, path, options);
    if (!options.unnamedFile || !WriteThroughUnnamedFile(folder.Get(), name, path, data, size, options))
        WriteThroughNamedFile(folder.Get(), name, path, data, size, options);
}

void CheckCanReplace(const std::string& path, const WriteOptions& options)
{
    std::string name;
    const Descriptor folder = OpenFolderOf(path, name);
    RefuseTarget(folder.Get(), name, path, options);
}

namespace {

// A regular file at `name`, not through a link, with its status in `info`; open for writing
// where it can be, because NFS carries flock out as a byte-range lock and an exclusive one needs
// a descriptor that may write. Only the file already seen to be regular is opened for writing:
// it is opened again through its own descriptor.
Descriptor OpenLeftover(int folder, const std::string& name, struct stat& info)
{
    Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Descriptor();
    const std::string self = "/proc/self/fd/" + std::to_string(file.Get());
    Descriptor writable(::open(self.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    return writable.Valid() ? std::move(writable) : std::move(file);
}

} // namespace

int RemoveStaleTemporaryFiles(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryName(name))
            continue;
        struct stat info {};
        const Descriptor file = OpenLeftover(::dirfd(dir), name, info);
        if (!file.Valid())
            continue;
        // A running write holds its lock for as long as the name exists; holding it here keeps
        // a write from starting on this file until it is gone.
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (ContentProvesName(file.Get(), static_cast<std::size_t>(info.st_size), name) &&
            StillNamed(::dirfd(dir), name, file.Get()) && ::unlinkat(::dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

int RemoveStaleTemporaryFilesBelow(const std::string& folder)
{
    int removed = RemoveStaleTemporaryFiles(folder);
    for (const std::string& name : EnumerateFoldersNotLinks(folder))
        removed += RemoveStaleTemporaryFilesBelow(folder + '/' + name);
    return removed;
}

void LetWritesFailPastTheSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void RemoveFilesBeingWritten()
{
    // Never unlocked: the process is about to end, and no write may name its file any more.
    PendingLock().lock();
    for (const PendingName* entry : Pending())
        ::unlinkat(entry->folder, entry->name.c_str(), 0);
    Pending().clear();
}

std::string ErrorReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return "permiso denegado";
    case ENOENT: return "no existe";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case EISDIR: return "es una carpeta";
    case EEXIST: return "ya existe";
    case ENOTEMPTY: return "la carpeta no está vacía";
    case EROFS: return "el sistema de archivos es de solo lectura";
    case ENOSPC: return "no queda espacio en el disco";
    case EDQUOT: return "se agotó la cuota de disco";
    case EFBIG: return "el archivo supera el tamaño máximo permitido";
    case EOVERFLOW: return "el archivo es demasiado grande para este programa";
    case ENAMETOOLONG: return "el nombre es demasiado largo";
    case EILSEQ: return "el nombre no es válido en este sistema de archivos";
    case ELOOP: return "demasiados enlaces simbólicos seguidos";
    case EMLINK: return "la carpeta no admite más entradas";
    case EXDEV: return "está en otro sistema de archivos";
    case EIO: return "error de entrada/salida del disco";
    case EBADMSG: return "los datos del disco están dañados";
    case EUCLEAN: return "el sistema de archivos está dañado";
    case ENOMEDIUM: return "no hay ningún disco en la unidad";
    case ENODEV:
    case ENXIO: return "el dispositivo no existe";
    case ENOMEM: return "no hay memoria suficiente";
    case EMFILE:
    case ENFILE: return "demasiados archivos abiertos";
    case EAGAIN: return "el recurso no está disponible por ahora";
    case EBUSY: return "el recurso está ocupado";
    case ETXTBSY: return "el archivo está en uso";
    case ENOLCK: return "no se pudo bloquear el archivo";
    case EDEADLK: return "el bloqueo del archivo se cruzaría con otro";
    case EINTR: return "la operación se interrumpió";
    case ECANCELED: return "la operación se canceló";
    case ETIMEDOUT: return "se agotó el tiempo de espera";
    case EINVAL: return "argumento no válido";
    case EOPNOTSUPP: return "la operación no se admite en este sistema de archivos";
    case ENOSYS: return "la operación no existe en este sistema";
    case ESTALE: return "el archivo ya no está en el servidor";
    case EREMOTEIO: return "error de entrada/salida en el servidor";
    case EKEYEXPIRED: return "caducó la credencial de acceso al servidor";
    case EHOSTDOWN:
    case EHOSTUNREACH: return "el servidor no responde";
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET: return "la red no está disponible";
    case ECONNREFUSED: return "el servidor rechazó la conexión";
    case ECONNABORTED:
    case ECONNRESET:
    case EPIPE: return "se cortó la conexión con el servidor";
    case ENOTCONN:
    case ENOLINK: return "no hay conexión con el servidor";
    default: return "error del sistema " + std::to_string(error);
    }
}

// An open that does not block. A file another program holds a lease on refuses it at once
// (EWOULDBLOCK) while the open asks the holder to let go; file servers (Samba, NFS) take such
// leases for their clients and give them up within moments, so the open is tried again for a
// few seconds. A file that stays held keeps its EWOULDBLOCK.
// Reading a photo leaves its access time as it was, where the system lets its owner ask for that
// (O_NOATIME; anyone else's file is opened the usual way): a copy never changes its photo's times.
int OpenForReading(const std::string& path)
{
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    auto pause = 1ms;
    for (;;) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOATIME);
        if (fd < 0 && errno == EPERM)
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 || errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            return fd;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

TReadableFile::TReadableFile(const std::string& path) : path_(path)
{
    fd_ = OpenForReading(path);
    if (fd_ < 0)
        throw EInOutError(Failure(errno == EWOULDBLOCK ? "otro programa lo tiene en uso y no lo suelta"
                                                       : ErrorReason(errno)));
    struct stat info {};
    const bool known = ::fstat(fd_, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        const std::string cause = known ? "no es un archivo normal" : ErrorReason(errno);
        ::close(fd_);
        throw EInOutError(Failure(cause));
    }
    size_ = static_cast<std::size_t>(info.st_size);
    identity_ = {info.st_dev, info.st_ino};
    mode_ = info.st_mode & 07777;
    modified_ = info.st_mtim;
}

TReadableFile::~TReadableFile()
{
    ::close(fd_);
}

std::string TReadableFile::Failure(const std::string& cause) const
{
    return ReadFailure(path_, cause);
}

std::vector<unsigned char> TReadableFile::Read(std::size_t most) const
{
    std::vector<unsigned char> content;
    try {
        content.resize(std::min(most, size_));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::length_error&) {
        throw EOutOfMemory();
    }
    std::size_t filled = 0;
    while (filled < content.size()) {
        const ssize_t got = ::pread(fd_, content.data() + filled, content.size() - filled,
                                    static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EInOutError(Failure(ErrorReason(errno)));
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    // A file that shrank while being read gives what it still held.
    content.resize(filled);
    return content;
}

std::vector<unsigned char> ReadWholeFile(const std::string& path)
{
    const TReadableFile file(path);
    return file.Read(file.Size());
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FolderExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) != 0)
        return false;
    // Changed through a descriptor that does not follow links, so that whatever else might have
    // taken the name meanwhile is never touched; chmod through /proc reaches that very folder.
    const Descriptor folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder.Valid() || ::fstat(folder.Get(), &info) != 0 || (info.st_mode & 0700) == 0700)
        return true;
    const mode_t mode = (info.st_mode & 0777) | 0700;
    const std::string self = "/proc/self/fd/" + std::to_string(folder.Get());
    if (::chmod(self.c_str(), mode) == 0 || (errno == ENOENT && ::chmod(path.c_str(), mode) == 0))
        return true;
    // A folder its owner cannot use is not left behind.
    const int error = errno;
    ::rmdir(path.c_str());
    errno = error;
    return false;
}

bool CreateFolderTree(const std::string& top, std::string_view relative, std::string& failedAt)
{
    for (std::size_t start = 0; start <= relative.size();) {
        const std::size_t slash = std::min(relative.find('/', start), relative.size());
        const std::string_view name = relative.substr(start, slash - start);
        if (!relative.empty() && (name.empty() || name == "." || name == "..")) {
            failedAt = top + '/' + std::string(relative);
            errno = EINVAL;
            return false;
        }
        start = slash + 1;
    }
    failedAt = top;
    Descriptor level(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!level.Valid())
        return false;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string name(relative.substr(0, slash));
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        failedAt += '/';
        failedAt += name;
        const bool made = ::mkdirat(level.Get(), name.c_str(), 0777) == 0;
        if (!made && errno != EEXIST)
            return false;
        Descriptor next(::openat(level.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid()) {
            // O_PATH with O_NOFOLLOW opens a link itself and fails with ENOTDIR; say it is a link.
            struct stat info {};
            const int error = errno;
            errno = ::fstatat(level.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)
                        ? ELOOP
                        : error;
            return false;
        }
        struct stat info {};
        // As CreateFolder: a umask that takes the owner's access is not let leave a folder its
        // owner cannot use. Changed through /proc, which reaches that very folder.
        if (made && ::fstat(next.Get(), &info) == 0 && (info.st_mode & 0700) != 0700) {
            const std::string self = "/proc/self/fd/" + std::to_string(next.Get());
            if (::chmod(self.c_str(), (info.st_mode & 0777) | 0700) != 0) {
                const int error = errno;
                ::unlinkat(level.Get(), name.c_str(), AT_REMOVEDIR);
                errno = error;
                return false;
            }
        }
        level = std::move(next);
    }
    return true;
}

std::vector<std::string> EnumerateFiles(const std::string& folder, const std::string& extension)
{
    return ListEntries(folder, S_IFREG, [&](std::string_view name) { return EndsWithExtension(name, extension); });
}

std::vector<std::vector<std::string>> EnumerateFilesByExtension(const std::string& folder,
                                                                const std::vector<std::string>& extensions)
{
    std::vector<std::string> names = ListEntries(folder, S_IFREG, [&](std::string_view name) {
        return std::any_of(extensions.begin(), extensions.end(),
                           [&](const std::string& extension) { return EndsWithExtension(name, extension); });
    });
    // Each name, in order, to every group whose extension it ends with.
    std::vector<std::vector<std::string>> groups(extensions.size());
    for (std::string& name : names) {
        std::size_t previous = extensions.size();
        for (std::size_t i = 0; i < extensions.size(); ++i) {
            if (!EndsWithExtension(name, extensions[i]))
                continue;
            if (previous < extensions.size())
                groups[previous].push_back(name);
            previous = i;
        }
        groups[previous].push_back(std::move(name));
    }
    return groups;
}

std::vector<std::string> EnumerateFolders(const std::string& folder)
{
    return ListEntries(folder, S_IFDIR, [](std::string_view) { return true; });
}

std::vector<std::string> EnumerateFoldersNotLinks(const std::string& folder)
{
    return ListEntries(folder, S_IFDIR, [](std::string_view) { return true; }, false);
}

} // namespace redumiro
