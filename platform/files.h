// File-system services: safe file writing, folder tests and creation, directory enumeration.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace redumiro {

// The file a path leads to, after following links: two paths with the same identity name the
// same file (a hard link, a symbolic link, a folder reached through a link to it).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Files no write may replace, known by identity, each with the path it was found through (for
// the message that refuses a write).
class TProtectedFiles {
public:
    // Adds the file `path` leads to, links followed; a path that leads nowhere adds nothing.
    void Add(const std::string& path);
    // The same for the entry `name` of the open folder `folder` (a descriptor), the path being
    // `path`: no walk down the path again for each of a folder's many photos.
    void AddAt(int folder, const char* name, const std::string& path);
    // The path a protected file with that identity was added through, or nullptr.
    const std::string* Find(const FileIdentity& identity) const;

private:
    std::map<FileIdentity, std::string> files_;
};

// What a written file may be and may replace.
struct WriteOptions {
    // The permission bits group and others may have, at most. The file gets the usual 0644 less
    // the process umask, reduced to this; its owner can always read and write it (so that the
    // next run can replace it). Set-uid, set-gid and sticky bits are never set, and the mode of a
    // file being replaced is never taken over.
    mode_t modeCap = 0644;
    // A file the write must never replace (the photo a copy is made from): a target that is
    // that file, directly or through a link, is refused.
    std::optional<FileIdentity> mustNotReplace;
    // More files the write must never replace (the other photos of a folder run), refused the
    // same way; not owned.
    const TProtectedFiles* alsoProtected = nullptr;
    // False takes the named temporary file even where unnamed files exist, as on a file system
    // without them.
    bool unnamedFile = true;
    // The file's modification time (its photo's), given before it takes its name, so that it
    // never shows another; unset, the time of the write.
    std::optional<timespec> modified;
};

// Writes `size` bytes to `path` so that the target is either the complete new content or left
// exactly as it was. The content goes into an unnamed file in the target's folder (O_TMPFILE),
// every write checked and flushed, and gets its name only when complete: a process killed at
// any moment leaves no partial file behind. Replacing an existing target goes through a hidden
// temporary name that at once is renamed over it. Folders whose file system has no unnamed
// files (NFS, SMB) write a named hidden temporary file instead and rename it when complete.
// A temporary name is locked for as long as a write uses it, and it carries its own proof:
// ".rd-" and twenty letters or digits, eight of which check the other twelve and the content
// the name was made for; a named temporary file starts with a mark of its name until its last
// bytes are in. So RemoveStaleTemporaryFiles can tell what a killed write left from a file
// being written and from anything else.
// The existing target is checked right before the new file takes its name. On any failure (disk
// full, size limit included) nothing is left and EInOutError names the path and the cause, in
// Spanish. An existing target that is a folder, whose permissions allow no writing (even for
// root), that is options.mustNotReplace or one of options.alsoProtected is not replaced.
void WriteFileSafely(const std::string& path, const void* data, std::size_t size,
                     const WriteOptions& options = {});

// The checks WriteFileSafely makes on an existing target, without writing: EInOutError with the
// same message when the write would be refused. Lets a caller give up before costly work.
void CheckCanReplace(const std::string& path, const WriteOptions& options = {});

// Removes from `folder` the temporary files of WriteFileSafely that killed processes left,
// however young: a regular file under a temporary name whose checks hold, that no running write
// holds, and whose content proves the name: the complete content the name was made for, or the
// start of a named temporary file (its mark, or less of it, nothing included). Nothing else is
// touched: never a name a person could have given, nor one of these names on other content.
// Gives how many were removed. Where unnamed files exist, a kill can leave one only in the
// moment between naming a complete copy and renaming it over an old one.
int RemoveStaleTemporaryFiles(const std::string& folder);

// RemoveStaleTemporaryFiles on `folder` and on every folder below it, depth first, never through
// a link to a folder nor into a hidden one. Gives how many were removed in all.
int RemoveStaleTemporaryFilesBelow(const std::string& folder);

// For a handler that ends the process on a signal: removes every temporary name of a write in
// progress and keeps every later write from giving its file a name. Call it only right before
// the process ends.
void RemoveFilesBeingWritten();

// A file-size limit (ulimit -f) would end the process with SIGXFSZ part way through a write; with
// the signal ignored the write fails instead, and WriteFileSafely says so naming the file. Both
// programs call it first thing.
void LetWritesFailPastTheSizeLimit();

// Why a system call failed (an errno value), in Spanish, in lower case: "permiso denegado".
// Numbers without a sentence of their own give "error del sistema <number>"; the system's own
// (English) text is never used.
std::string ErrorReason(int error);

// A regular file open for reading, closed with the object. The open does not block, so that a
// FIFO or a device put where a file was expected is refused rather than waited on or read:
// EInOutError "No se pudo leer el archivo: <path> (<reason>)" when the file cannot be opened or
// is not a regular file. A file another program holds a lease on (file servers take them for
// their clients) is waited on for a few seconds while the holder lets go.
class TReadableFile {
public:
    explicit TReadableFile(const std::string& path);
    ~TReadableFile();
    TReadableFile(const TReadableFile&) = delete;
    TReadableFile& operator=(const TReadableFile&) = delete;

    int Fd() const { return fd_; }
    // The size the file had when it was opened.
    std::size_t Size() const { return size_; }
    // The file opened, and its permission bits, from the open descriptor: the file this object
    // reads, whatever the path leads to by now.
    FileIdentity Identity() const { return identity_; }
    mode_t Mode() const { return mode_; }
    // Its modification time when it was opened.
    timespec Modified() const { return modified_; }
    // Up to `most` bytes from the start (no more than Size()), fewer when the file shrank
    // meanwhile; EInOutError naming the file when a read fails, EOutOfMemory when the bytes
    // cannot be held.
    std::vector<unsigned char> Read(std::size_t most) const;
    // "No se pudo leer el archivo: <path> (<cause>)".
    std::string Failure(const std::string& cause) const;

private:
    std::string path_;
    int fd_ = -1;
    std::size_t size_ = 0;
    FileIdentity identity_;
    mode_t mode_ = 0;
    timespec modified_{};
};

// Whole content of a regular file, read as TReadableFile reads it.
std::vector<unsigned char> ReadWholeFile(const std::string& path);

bool FileExists(const std::string& path);    // a regular file, after following links
bool FolderExists(const std::string& path);  // a directory, after following links
// Creates one folder (not its parents): rwx less the umask, but always rwx for its owner, so
// that a umask such as 177 cannot make a folder its owner can neither list nor write into.
// False when it cannot be created, with errno set.
bool CreateFolder(const std::string& path);

// Makes the folders of `relative` ("2024/marzo": names joined by "/", none empty, "." or "..")
// inside the folder `top`, each where it is missing and each as CreateFolder makes one, one level
// at a time through the descriptor of the level above. No level below `top` is ever reached
// through a symbolic link, so nothing outside `top` is made or opened, whatever links the tree
// holds (`top` itself may be a link). True when every level is a folder by the end. False, with
// errno set and `failedAt` the path of the level that failed (`top` + "/" + the levels down to
// it), when a level cannot be made, is a link (ELOOP) or something else that is no folder
// (ENOTDIR); or, with nothing made and `failedAt` the whole path, when `relative` has an empty,
// "." or ".." part (EINVAL).
bool CreateFolderTree(const std::string& top, std::string_view relative, std::string& failedAt);

// Regular files (after following links) of `folder` whose name ends in "." + `extension`,
// compared without regard to letter case; hidden entries (a name starting with ".") are left
// out; directories, FIFOs, devices and dangling links are never listed. Names are bytes. Order:
// by name without regard to case, then by bytes, the same on every run. The result holds the
// entries' names, not paths. A folder that cannot be read gives an empty list.
std::vector<std::string> EnumerateFiles(const std::string& folder, const std::string& extension);

// EnumerateFiles for each of `extensions`, the folder read once (a folder of 100,000 files takes
// a good part of the time to read): entry i is EnumerateFiles(folder, extensions[i]).
std::vector<std::vector<std::string>> EnumerateFilesByExtension(const std::string& folder,
                                                                const std::vector<std::string>& extensions);

// Subfolders of `folder` (after following links), hidden ones and "." and ".." left out, in the
// same order as EnumerateFiles.
std::vector<std::string> EnumerateFolders(const std::string& folder);

// EnumerateFolders without the links to folders: only the folders that are entries of `folder`
// themselves.
std::vector<std::string> EnumerateFoldersNotLinks(const std::string& folder);

} // namespace redumiro
