#include "files.h"

#include "errors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>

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

// Temporary names: ".rd-" (an unnamed file's name, locked from the moment it exists) or ".rd~"
// (a named temporary file, locked a moment after it exists), then letters or digits. Their
// length follows the target's name (five bytes at least, eighteen at most) so that a target
// whose path is near the system's limit is never refused only because of its temporary name.
constexpr char kUnnamedPrefix[] = ".rd-";
constexpr char kNamedPrefix[] = ".rd~";
constexpr std::size_t kPrefixLength = sizeof kUnnamedPrefix - 1;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string TemporaryName(const char* prefix, std::size_t targetLength, std::mt19937& random)
{
    const std::size_t length = std::clamp<std::size_t>(targetLength, kPrefixLength + 1, 18);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    std::string name = prefix;
    while (name.size() < length)
        name += kLetters[pick(random)];
    return name;
}

// The prefix `name` starts with when it is a temporary name, else nullptr.
const char* TemporaryKind(const std::string& name)
{
    if (name.size() <= kPrefixLength)
        return nullptr;
    const bool letters = std::all_of(name.begin() + kPrefixLength, name.end(), [](char c) {
        return c != '\0' && std::strchr(kLetters, c) != nullptr;
    });
    if (!letters)
        return nullptr;
    for (const char* prefix : {kUnnamedPrefix, kNamedPrefix})
        if (name.compare(0, kPrefixLength, prefix) == 0)
            return prefix;
    return nullptr;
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
    if (options.mustNotReplace && *options.mustNotReplace == FileIdentity{existing.st_dev, existing.st_ino})
        throw EInOutError(WriteFailure(path, "es la misma foto que se está reduciendo; no se reemplaza"));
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

// 0 or the errno of the first failing write.
int WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int FillAndFlush(int fd, const void* data, std::size_t size)
{
    int error = WriteAll(fd, static_cast<const unsigned char*>(data), size);
    if (error == 0)
        error = KeepOwnerAccess(fd);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    return error;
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
int ReplaceWithUnnamed(int fd, int folder, const std::string& name)
{
    std::mt19937 random = NewRandom();
    std::lock_guard lock(PendingLock());
    PendingName entry{folder, {}};
    for (int attempt = 0; attempt < 100; ++attempt) {
        entry.name = TemporaryName(kUnnamedPrefix, name.size(), random);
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
    int error = FillAndFlush(file.Get(), data, size);
    if (error == 0) {
        const bool exists = RefuseTarget(folder, name, path, options);
        if (exists) {
            error = ReplaceWithUnnamed(file.Get(), folder, name);
            // No /proc and no privilege to name the file any other way.
            if (error == EPERM || error == ENOENT)
                return false;
        } else if (!LinkUnnamed(file.Get(), folder, name)) {
            error = errno;
            // Someone made the target meanwhile: replace it as any existing one.
            if (error == EEXIST && RefuseTarget(folder, name, path, options))
                error = ReplaceWithUnnamed(file.Get(), folder, name);
            else if (error == EPERM || error == ENOENT)
                return false;
        }
    }
    if (error != 0)
        throw EInOutError(WriteFailure(path, ErrorReason(error)));
    return true;
}

// The road for file systems without unnamed files: a named, locked temporary file, removed on
// every failure, renamed over the target when complete.
void WriteThroughNamedFile(int folder, const std::string& name, const std::string& path, const void* data,
                           std::size_t size, const WriteOptions& options)
{
    std::mt19937 random = NewRandom();
    PendingName entry{folder, {}};
    Descriptor file;
    {
        std::lock_guard lock(PendingLock());
        for (int attempt = 0; attempt < 100 && !file.Valid(); ++attempt) {
            entry.name = TemporaryName(kNamedPrefix, name.size(), random);
            file.Reset(::openat(folder, entry.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                CreationMode(options)));
            if (!file.Valid() && errno != EEXIST)
                throw EInOutError(WriteFailure(path, ErrorReason(errno)));
        }
        if (!file.Valid())
            throw EInOutError(WriteFailure(path, ErrorReason(EEXIST)));
        ::flock(file.Get(), LOCK_EX);
        Pending().push_back(&entry);
    }
    int error = FillAndFlush(file.Get(), data, size);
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

std::string Folded(std::string text)
{
    for (char& c : text)
        c = FoldCase(c);
    return text;
}

bool EndsWithExtension(const std::string& name, const std::string& extension)
{
    if (name.size() < extension.size() + 1)
        return false;
    const std::size_t dot = name.size() - extension.size() - 1;
    if (name[dot] != '.')
        return false;
    return Folded(name.substr(dot + 1)) == Folded(extension);
}

// Letters compared as capitals (so "_" sorts after them), then the bytes themselves, so that
// names differing only in case still come in one fixed order. std::string compares bytes as
// unsigned values.
bool NameBefore(const std::string& a, const std::string& b)
{
    const int folded = Folded(a).compare(Folded(b));
    return folded != 0 ? folded < 0 : a < b;
}

// Visible entries of `folder` whose stat (links followed) satisfies `keep`, in NameBefore order.
template <typename Predicate>
std::vector<std::string> ListEntries(const std::string& folder, Predicate keep)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.front() == '.')
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), name.c_str(), &info, 0) == 0 && keep(name, info))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), NameBefore);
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

int RemoveStaleTemporaryFiles(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    const std::time_t minuteAgo = std::time(nullptr) - 60;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const char* kind = TemporaryKind(name);
        if (kind == nullptr)
            continue;
        const Descriptor file(::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // A named temporary file is unlocked for a moment after it is made; one changed in the
        // last minute may be that.
        if (kind == kNamedPrefix && info.st_mtime > minuteAgo)
            continue;
        // A running write holds its lock for as long as the name exists.
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat now {};
        if (::fstatat(::dirfd(dir), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == info.st_dev &&
            now.st_ino == info.st_ino && ::unlinkat(::dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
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
    case EROFS: return "el sistema de archivos es de solo lectura";
    case ENOSPC: return "no queda espacio en el disco";
    case EDQUOT: return "se agotó la cuota de disco";
    case EFBIG: return "el archivo supera el tamaño máximo permitido";
    case ENAMETOOLONG: return "el nombre es demasiado largo";
    case ELOOP: return "demasiados enlaces simbólicos seguidos";
    case EMLINK: return "la carpeta no admite más entradas";
    case EIO: return "error de entrada/salida del disco";
    case ENOMEM: return "no hay memoria suficiente";
    case EMFILE:
    case ENFILE: return "demasiados archivos abiertos";
    case EBUSY: return "el recurso está ocupado";
    case ETXTBSY: return "el archivo está en uso";
    case EXDEV: return "está en otro sistema de archivos";
    case EINVAL: return "argumento no válido";
    case ENODEV:
    case ENXIO: return "el dispositivo no existe";
    default: return "error del sistema " + std::to_string(error) + " (" + std::strerror(error) + ")";
    }
}

TReadableFile::TReadableFile(const std::string& path) : path_(path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        throw EInOutError(Failure(ErrorReason(errno)));
    struct stat info {};
    const bool known = ::fstat(fd_, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        const std::string cause = known ? "no es un archivo normal" : ErrorReason(errno);
        ::close(fd_);
        throw EInOutError(Failure(cause));
    }
    size_ = static_cast<std::size_t>(info.st_size);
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
    return ::mkdir(path.c_str(), 0777) == 0;
}

std::vector<std::string> EnumerateFiles(const std::string& folder, const std::string& extension)
{
    return ListEntries(folder, [&](const std::string& name, const struct stat& info) {
        return S_ISREG(info.st_mode) && EndsWithExtension(name, extension);
    });
}

std::vector<std::string> EnumerateFolders(const std::string& folder)
{
    return ListEntries(folder, [](const std::string&, const struct stat& info) { return S_ISDIR(info.st_mode); });
}

} // namespace redumiro
