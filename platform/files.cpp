#include "files.h"

#include "errors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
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

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Closes the descriptor and removes the temporary file unless the write was completed.
class TemporaryFile {
public:
    TemporaryFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!kept_)
            ::unlink(path_.c_str());
    }
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }
    // Closes the descriptor, returning 0 or the errno of the failure.
    int Close()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }
    void Keep() { kept_ = true; }

private:
    int fd_;
    std::string path_;
    bool kept_ = false;
};

// A new file with an unused random name in `folder`, created as open() would create any file
// (0644 less the umask); hidden, so folder listings never show it.
TemporaryFile CreateTemporaryIn(const std::string& folder, const std::string& target)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".redumiro-";
        for (int i = 0; i < 8; ++i)
            name += kLetters[pick(random)];
        const std::string path = JoinPath(folder, name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            return TemporaryFile(fd, path);
        if (errno != EEXIST)
            throw EInOutError(WriteFailure(target, std::strerror(errno)));
    }
    throw EInOutError(WriteFailure(target, std::strerror(EEXIST)));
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

// An existing target that nobody may write to, or that this process may not write to, stays
// as it is: replacing it by renaming would bypass the protection its owner put on it.
void RefuseProtectedTarget(const std::string& path, struct stat& existing, bool& exists)
{
    exists = ::stat(path.c_str(), &existing) == 0;
    if (!exists)
        return;
    if (S_ISDIR(existing.st_mode))
        throw EInOutError(WriteFailure(path, std::strerror(EISDIR)));
    if ((existing.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        throw EInOutError(WriteFailure(path, "el archivo es de solo lectura"));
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
        if (::stat(JoinPath(folder, name).c_str(), &info) == 0 && keep(name, info))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), NameBefore);
    return names;
}

} // namespace

void WriteFileSafely(const std::string& path, const void* data, std::size_t size)
{
    struct stat existing {};
    bool exists = false;
    RefuseProtectedTarget(path, existing, exists);
    TemporaryFile temp = CreateTemporaryIn(FolderOf(path), path);
    int error = WriteAll(temp.Fd(), static_cast<const unsigned char*>(data), size);
    if (error == 0 && exists && ::fchmod(temp.Fd(), existing.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && ::fsync(temp.Fd()) != 0)
        error = errno;
    if (error == 0)
        error = temp.Close();
    if (error == 0 && ::rename(temp.Path().c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
        throw EInOutError(WriteFailure(path, std::strerror(error)));
    temp.Keep();
}

std::vector<unsigned char> ReadWholeFile(const std::string& path)
{
    // Non-blocking open so that a FIFO cannot hang the program before it is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EInOutError(ReadFailure(path, std::strerror(errno)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw EInOutError(ReadFailure(path, std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        throw EInOutError(ReadFailure(path, "no es un archivo normal"));
    std::vector<unsigned char> content;
    try {
        content.resize(static_cast<std::size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::length_error&) {
        throw EOutOfMemory();
    }
    std::size_t filled = 0;
    while (filled < content.size()) {
        const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EInOutError(ReadFailure(path, std::strerror(errno)));
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    // A file that shrank while being read gives what it still held.
    content.resize(filled);
    return content;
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
