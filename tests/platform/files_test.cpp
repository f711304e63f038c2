#include "errors.h"
#include "files.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace redumiro {
namespace {

class FilesTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    void Touch(const std::string& name, const std::string& content = "x") const
    {
        std::ofstream(Path(name), std::ios::binary) << content;
    }

    std::string Content(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every entry of the folder, hidden ones included.
    std::vector<std::string> AllEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TempFolder folder_;
    const std::string dir_ = folder_.Path();
};

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

TEST_F(FilesTest, EnumerateFilesListsOnlyVisibleRegularFilesWithTheExtension)
{
    for (const char* name : {"b.jpg", "A.JPG", "a.jpg", "c.Jpg", "_x.jpg", "1.jpg", "x.jpeg", "jpg", "x.jpg.bak",
                             ".oculta.jpg", "sin-extension", "\xff\xfe.jpg"})
        Touch(name);
    std::filesystem::create_directory(Path("carpeta.jpg"));
    ASSERT_EQ(::mkfifo(Path("tuberia.jpg").c_str(), 0644), 0);
    std::filesystem::create_symlink(Path("no-existe"), Path("colgante.jpg"));
    std::filesystem::create_symlink("/dev/zero", Path("cero.jpg"));
    std::filesystem::create_symlink(Path("b.jpg"), Path("enlace.jpg"));

    const std::vector<std::string> expected = {"1.jpg", "A.JPG", "a.jpg", "b.jpg", "c.Jpg",
                                               "enlace.jpg", "_x.jpg", "\xff\xfe.jpg"};
    EXPECT_EQ(EnumerateFiles(dir_, "jpg"), expected);
    EXPECT_EQ(EnumerateFiles(dir_ + "/", "JPG"), expected);
    EXPECT_EQ(EnumerateFiles(dir_, "jpeg"), std::vector<std::string>{"x.jpeg"});
}

TEST_F(FilesTest, EnumerateFilesByExtensionIsEnumerateFilesForEachFromOneReading)
{
    for (const char* name : {"a.jpg", "B.JPEG", "c.tar.gz", "d.gz", "e.JPG", ".h.jpg", "f.png"})
        Touch(name);
    std::filesystem::create_directory(Path("g.jpg"));
    const std::vector<std::string> extensions = {"jpg", "jpeg", "gz", "tar.gz", "JPG"};
    const std::vector<std::vector<std::string>> groups = EnumerateFilesByExtension(dir_, extensions);
    ASSERT_EQ(groups.size(), extensions.size());
    for (std::size_t i = 0; i < extensions.size(); ++i)
        EXPECT_EQ(groups[i], EnumerateFiles(dir_, extensions[i])) << extensions[i];
    EXPECT_EQ(groups[2], (std::vector<std::string>{"c.tar.gz", "d.gz"})) << "a name in two lists";
    EXPECT_EQ(groups[4], groups[0]) << "an extension given twice";
    EXPECT_TRUE(EnumerateFilesByExtension(dir_, {}).empty());
    EXPECT_EQ(EnumerateFilesByExtension(Path("no-existe"), {"jpg"}), std::vector<std::vector<std::string>>(1));
}

TEST_F(FilesTest, EnumerateFilesOfAMissingFolderIsEmpty)
{
    EXPECT_TRUE(EnumerateFiles(Path("no-existe"), "jpg").empty());
    Touch("archivo.jpg");
    EXPECT_TRUE(EnumerateFiles(Path("archivo.jpg"), "jpg").empty());
}

TEST_F(FilesTest, EnumerateFoldersListsVisibleDirectoriesAndLinksToThem)
{
    for (const char* name : {"Zeta", "alfa", ".oculta"})
        std::filesystem::create_directory(Path(name));
    std::filesystem::create_directory_symlink(Path("alfa"), Path("enlace"));
    Touch("archivo");
    EXPECT_EQ(EnumerateFolders(dir_), (std::vector<std::string>{"alfa", "enlace", "Zeta"}));
}

TEST_F(FilesTest, FolderTestsAndCreation)
{
    Touch("archivo");
    EXPECT_TRUE(FolderExists(dir_));
    EXPECT_FALSE(FolderExists(Path("archivo")));
    EXPECT_TRUE(FileExists(Path("archivo")));
    EXPECT_FALSE(FileExists(dir_));
    EXPECT_FALSE(FileExists(Path("no-existe")));

    EXPECT_TRUE(CreateFolder(Path("nueva")));
    EXPECT_TRUE(FolderExists(Path("nueva")));
    EXPECT_FALSE(CreateFolder(Path("nueva")));              // already there
    EXPECT_FALSE(CreateFolder(Path("falta/hija")));         // parents are not made
    struct stat info {};
    ASSERT_EQ(::stat(Path("nueva").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0777 & ~CurrentUmask());
}

// A umask that takes the owner's own rights would make a folder its owner cannot write into or
// list: the owner keeps rwx, the group and others get what the umask leaves them.
TEST_F(FilesTest, CreatedFolderKeepsTheOwnersRightsUnderAnyUmask)
{
    for (const mode_t mask : {0022, 0077, 0177, 0277, 0377, 0477, 0777}) {
        SCOPED_TRACE(mask);
        const std::string path = Path("carpeta" + std::to_string(mask));
        const mode_t before = ::umask(mask);
        const bool created = CreateFolder(path);
        ::umask(before);
        ASSERT_TRUE(created);
        EXPECT_EQ(ModeOf(path) & 07777, (0777 & ~mask) | 0700);
    }
}

TEST_F(FilesTest, ReadWholeFileReadsBytesAndRefusesWhatIsNotAFile)
{
    const std::string bytes("a\0b\xff", 4);
    Touch("datos", bytes);
    const std::vector<unsigned char> content = ReadWholeFile(Path("datos"));
    EXPECT_EQ(std::string(content.begin(), content.end()), bytes);
    Touch("vacio", "");
    EXPECT_TRUE(ReadWholeFile(Path("vacio")).empty());

    ASSERT_EQ(::mkfifo(Path("tuberia").c_str(), 0644), 0);
    for (const std::string& path : {Path("no-existe"), Path("tuberia"), dir_}) {
        try {
            ReadWholeFile(path);
            ADD_FAILURE() << "read " << path;
        } catch (const EInOutError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("No se pudo leer el archivo: " + path + " (", 0), 0u) << e.what();
        }
    }
}

TEST_F(FilesTest, WriteFileSafelyCreatesAFileWithTheUsualMode)
{
    WriteFileSafely(Path("nuevo.jpg"), "hola", 4);
    EXPECT_EQ(Content("nuevo.jpg"), "hola");
    struct stat info {};
    ASSERT_EQ(::stat(Path("nuevo.jpg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644 & ~CurrentUmask());
    EXPECT_EQ(AllEntries(), std::vector<std::string>{"nuevo.jpg"});  // no temporary file left

    WriteFileSafely(Path("cero.jpg"), nullptr, 0);
    EXPECT_EQ(Content("cero.jpg"), "");
}

// Both roads of a write: the unnamed file, and the named temporary file of file systems
// without unnamed files.
class WriteRoadTest : public FilesTest, public ::testing::WithParamInterface<bool> {
protected:
    WriteOptions Options(WriteOptions options = {}) const
    {
        options.unnamedFile = GetParam();
        return options;
    }
};

INSTANTIATE_TEST_SUITE_P(Roads, WriteRoadTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

// The file holds exactly the bytes given, whatever their length: none, fewer or more than the
// mark a named temporary file starts with, and many.
TEST_P(WriteRoadTest, WritesExactlyTheBytesGiven)
{
    for (const std::size_t size : {0, 1, 34, 35, 36, 100000}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + 1);
        Touch("foto.jpg", "contenido anterior, más largo que algunos de los nuevos");
        WriteFileSafely(Path("foto.jpg"), bytes.data(), bytes.size(), Options());
        EXPECT_TRUE(Content("foto.jpg") == bytes) << size << " bytes";
        EXPECT_EQ(AllEntries(), std::vector<std::string>{"foto.jpg"});
    }
}

// A file given its photo's time has it from its first moment under its name, new or in place
// of an older file; without one it has the time of the write.
TEST_P(WriteRoadTest, GivesTheModificationTimeAskedFor)
{
    const timespec photoTime = {1689350709, 123456789};
    WriteOptions dated = Options();
    dated.modified = photoTime;
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing" : "new");
        std::filesystem::remove(Path("copia.jpg"));
        if (replacing)
            Touch("copia.jpg", "copia de una vez anterior");
        WriteFileSafely(Path("copia.jpg"), "copia", 5, dated);
        struct stat info {};
        ASSERT_EQ(::stat(Path("copia.jpg").c_str(), &info), 0);
        EXPECT_EQ(info.st_mtim.tv_sec, photoTime.tv_sec);
        EXPECT_EQ(info.st_mtim.tv_nsec, photoTime.tv_nsec);
        EXPECT_EQ(Content("copia.jpg"), "copia");
    }
    const std::time_t before = std::time(nullptr);
    WriteFileSafely(Path("copia.jpg"), "otra", 4, Options());
    struct stat info {};
    ASSERT_EQ(::stat(Path("copia.jpg").c_str(), &info), 0);
    EXPECT_GE(info.st_mtim.tv_sec, before);
}

// The old target's mode, set-uid and world-write included, is never taken over, neither from a
// file in the folder nor through a link from a file elsewhere, which stays as it was.
TEST_P(WriteRoadTest, ReplacesWithTheUsualModeNeverTheOldOne)
{
    Touch("foto.jpg", "contenido anterior, mas largo");
    ASSERT_EQ(::chmod(Path("foto.jpg").c_str(), 06777), 0);
    std::filesystem::create_directory(Path("fuera"));
    Touch("fuera/ajeno.jpg", "ajeno");
    ASSERT_EQ(::chmod(Path("fuera/ajeno.jpg").c_str(), 06777), 0);
    std::filesystem::create_directory(Path("salida"));
    std::filesystem::create_symlink(Path("fuera/ajeno.jpg"), Path("salida/enlace.jpg"));

    WriteFileSafely(Path("foto.jpg"), "nuevo", 5, Options());
    WriteFileSafely(Path("salida/enlace.jpg"), "copia", 5, Options());

    EXPECT_EQ(Content("foto.jpg"), "nuevo");
    EXPECT_EQ(ModeOf(Path("foto.jpg")), S_IFREG | (0644 & ~CurrentUmask()));
    EXPECT_EQ(Content("salida/enlace.jpg"), "copia");
    EXPECT_EQ(ModeOf(Path("salida/enlace.jpg")), S_IFREG | (0644 & ~CurrentUmask()));
    EXPECT_EQ(Content("fuera/ajeno.jpg"), "ajeno");
    EXPECT_EQ(ModeOf(Path("fuera/ajeno.jpg")) & 07777, 06777u);
    EXPECT_EQ(AllEntries(), (std::vector<std::string>{"foto.jpg", "fuera", "salida"}));
}

// A private photo gives a private copy; the owner can always read and write it, whatever the
// umask, so that the next run can replace it.
TEST_P(WriteRoadTest, ModeIsCappedAndTheOwnerKeepsAccess)
{
    const struct {
        const char* why;
        mode_t cap;
        mode_t mask;
        mode_t expected;
    } cases[] = {
        {"private photo", 0, 022, 0600},
        {"photo readable by all", 0044, 022, 0644},
        {"group only", 0040, 022, 0640},
        {"umask wider than the cap", 0044, 077, 0600},
        {"umask taking the owner's writing", 0044, 0277, 0600},
        {"cap asking for more than usual", 07777, 0, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const mode_t old = ::umask(c.mask);
        WriteOptions options;
        options.modeCap = c.cap;
        WriteFileSafely(Path("copia.jpg"), "x", 1, Options(options));
        ::umask(old);
        EXPECT_EQ(ModeOf(Path("copia.jpg")), S_IFREG | c.expected);
    }
}

// The photo being reduced is never replaced by its copy, nor is any other photo of the run,
// whichever link leads to it; a refused other photo is named by the path it was added through.
TEST_P(WriteRoadTest, RefusesToReplaceTheFilesThatMustStay)
{
    Touch("foto.jpg", "original");
    Touch("otra.jpg", "otra foto");
    std::filesystem::create_directory(Path("salida"));
    std::filesystem::create_hard_link(Path("foto.jpg"), Path("salida/dura.jpg"));
    std::filesystem::create_symlink(Path("foto.jpg"), Path("salida/enlace.jpg"));
    std::filesystem::create_hard_link(Path("otra.jpg"), Path("salida/otra-dura.jpg"));
    std::filesystem::create_symlink(Path("otra.jpg"), Path("salida/otra-enlace.jpg"));
    TProtectedFiles run;
    run.Add(Path("otra.jpg"));
    run.Add(Path("salida/otra-enlace.jpg"));  // the same file again: named as first added
    run.Add(Path("no-existe.jpg"));
    WriteOptions options;
    options.mustNotReplace = IdentityOf(Path("foto.jpg"));
    options.alsoProtected = &run;
    ASSERT_TRUE(options.mustNotReplace);
    const std::string same = "es la misma foto que se está reduciendo; no se reemplaza";
    const std::string other = "es la foto " + Path("otra.jpg") + ", que también se está reduciendo; no se reemplaza";
    for (const auto& [name, reason] : {std::pair{"salida/dura.jpg", same}, std::pair{"salida/enlace.jpg", same},
                                       std::pair{"foto.jpg", same}, std::pair{"salida/otra-dura.jpg", other},
                                       std::pair{"salida/otra-enlace.jpg", other}, std::pair{"otra.jpg", other}}) {
        try {
            WriteFileSafely(Path(name), "reducida", 8, Options(options));
            ADD_FAILURE() << "replaced " << name;
        } catch (const EInOutError& e) {
            EXPECT_EQ(std::string(e.what()), "No se pudo escribir el archivo: " + Path(name) + " (" + reason + ")");
        }
        EXPECT_THROW(CheckCanReplace(Path(name), options), EInOutError);
    }
    EXPECT_EQ(Content("foto.jpg"), "original");
    EXPECT_EQ(Content("otra.jpg"), "otra foto");
    EXPECT_EQ(AllEntries(), (std::vector<std::string>{"foto.jpg", "otra.jpg", "salida"}));
    EXPECT_NO_THROW(CheckCanReplace(Path("salida/nueva.jpg"), options));
}

// Replacing goes through a rename, so another hard link to the old target keeps the old
// content: a photo hard-linked into the output folder is never changed by its copy.
TEST_P(WriteRoadTest, ReplacingAHardLinkLeavesTheOtherNameIntact)
{
    Touch("original.jpg", "foto original");
    std::filesystem::create_hard_link(Path("original.jpg"), Path("copia.jpg"));
    WriteFileSafely(Path("copia.jpg"), "reducida", 8, Options());
    EXPECT_EQ(Content("copia.jpg"), "reducida");
    EXPECT_EQ(Content("original.jpg"), "foto original");
}

// Near the system's limit of 4,096 bytes a path still takes a file, new or replaced: the
// temporary name is no longer than the file's own name.
TEST_P(WriteRoadTest, WritesAtTheLongestPath)
{
    std::string folder = dir_;
    const std::string part(200, 'c');
    while (folder.size() + 1 + part.size() + 1 + 6 < 4095) {
        folder += "/" + part;
        ASSERT_TRUE(std::filesystem::create_directory(folder));
    }
    const std::string name = std::string(4095 - folder.size() - 1 - 4, 'f') + ".jpg";
    const std::string path = folder + "/" + name;
    ASSERT_EQ(path.size(), 4095u);
    WriteFileSafely(path, "uno", 3, Options());
    WriteFileSafely(path, "dos", 3, Options());
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "dos");
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{name});
}

// A write on a file system without unnamed files that the system ends part way, as a kill
// would (a file-size limit whose signal is left to end the process). Gives the hidden names it
// left in `folder`.
std::vector<std::string> LeftoversOfAKilledWrite(const std::string& folder, const std::string& name)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore{0, 0}, limit{8192, 8192};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
        const std::vector<char> big(1 << 20, 'z');
        WriteOptions options;
        options.unnamedFile = false;
        try {
            WriteFileSafely(folder + "/" + name, big.data(), big.size(), options);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the write was not cut short";
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().front() == '.')
            hidden.push_back(entry.path().filename().string());
    return hidden;
}

// Only what the program's own killed writes left is removed, however young: never a name a
// person could have given (also long after), a link, a file a running write holds, or one of the
// program's names on content that is not its write.
TEST_F(FilesTest, RemoveStaleTemporaryFilesTakesOnlyWhatKilledWritesLeft)
{
    const std::vector<std::string> people = {".directory", ".rd-", ".rd-Zx9q2LmN0pQr7sTu", ".rd-a", ".rd-abcde",
                                             ".rd-notas", ".rd~backup", "foto.jpg"};
    for (const std::string& name : people) {
        Touch(name);
        const timespec old[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Path(name).c_str(), old, 0), 0) << name;
    }
    std::filesystem::create_symlink(Path("foto.jpg"), Path(".rd-enlace"));

    std::filesystem::create_directory(Path("a"));
    std::filesystem::create_directory(Path("b"));
    const std::vector<std::string> left = LeftoversOfAKilledWrite(Path("a"), "copia.jpg");
    ASSERT_EQ(left.size(), 1u) << "the killed write left no partial file to clear";
    const std::vector<std::string> other = LeftoversOfAKilledWrite(Path("b"), "copia.jpg");
    ASSERT_EQ(other.size(), 1u);
    std::filesystem::rename(Path("a/" + left[0]), Path(left[0]));
    Touch(other[0], "notas de alguien con un nombre que parece nuestro");

    const int held = ::open(Path(left[0]).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir_), 0) << "took a file a running write holds";
    ::close(held);
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir_), 1);

    std::vector<std::string> kept = people;
    kept.insert(kept.end(), {".rd-enlace", other[0], "a", "b"});
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(AllEntries(), kept);
    EXPECT_EQ(RemoveStaleTemporaryFiles(Path("no-existe")), 0);
}

// Every reason is the program's own Spanish: never the system's English text, not even for
// numbers nobody expects, which keep only their number.
TEST(ErrorReason, SpanishForEverySystemError)
{
    EXPECT_EQ(ErrorReason(EACCES), "permiso denegado");
    EXPECT_EQ(ErrorReason(ENOSPC), "no queda espacio en el disco");
    EXPECT_EQ(ErrorReason(EROFS), "el sistema de archivos es de solo lectura");
    EXPECT_EQ(ErrorReason(EFBIG), "el archivo supera el tamaño máximo permitido");
    EXPECT_EQ(ErrorReason(9999), "error del sistema 9999");
    for (int error = 1; error < 134; ++error) {
        const std::string reason = ErrorReason(error);
        EXPECT_FALSE(reason.empty()) << error;
        EXPECT_EQ(reason.find(std::strerror(error)), std::string::npos) << error << ": " << reason;
        EXPECT_TRUE(reason[0] >= 'a' && reason[0] <= 'z') << error << ": " << reason;
    }
    for (const int error : {EAGAIN, ESTALE, ETIMEDOUT, EINTR, ENOTSUP, EOVERFLOW, ENOLCK, EHOSTDOWN, ENETUNREACH})
        EXPECT_EQ(ErrorReason(error).find("error del sistema"), std::string::npos) << error << " has a reason of its own";
}

// A file server holding a lease on a photo (Samba and NFS servers take them for their clients)
// makes the first open fail at once, and that open asks the holder to let go: the read waits
// for it instead of failing.
TEST_F(FilesTest, ReadWaitsForTheHolderOfALeaseToLetGo)
{
    Touch("foto.jpg", "contenido");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        sigset_t breaking;
        sigemptyset(&breaking);
        sigaddset(&breaking, SIGIO);
        ::sigprocmask(SIG_BLOCK, &breaking, nullptr);
        const int fd = ::open(Path("foto.jpg").c_str(), O_RDONLY);
        const char taken = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &taken, 1);
        int signal = 0;
        if (taken == 'y' && ::sigwait(&breaking, &signal) == 0)
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
        ::_exit(0);
    }
    ::close(ready[1]);
    char taken = 'n';
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    if (taken != 'y') {
        ::waitpid(holder, nullptr, 0);
        GTEST_SKIP() << "no lease can be taken here";
    }
    try {
        const std::vector<unsigned char> content = ReadWholeFile(Path("foto.jpg"));
        EXPECT_EQ(std::string(content.begin(), content.end()), "contenido");
    } catch (const EInOutError& e) {
        ADD_FAILURE() << e.what();
        ::kill(holder, SIGKILL);
    }
    ::waitpid(holder, nullptr, 0);
}

// Runs even as root: a target that nobody may write to is left alone.
TEST_F(FilesTest, WriteFileSafelyRefusesAReadOnlyTarget)
{
    Touch("solo-lectura.jpg", "original");
    ASSERT_EQ(::chmod(Path("solo-lectura.jpg").c_str(), 0444), 0);
    try {
        WriteFileSafely(Path("solo-lectura.jpg"), "nuevo", 5);
        FAIL() << "replaced a read-only file";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), "No se pudo escribir el archivo: " + Path("solo-lectura.jpg") +
                                             " (el archivo es de solo lectura)");
    }
    EXPECT_EQ(Content("solo-lectura.jpg"), "original");
    EXPECT_EQ(AllEntries(), std::vector<std::string>{"solo-lectura.jpg"});
}

TEST_F(FilesTest, WriteFileSafelyIntoAMissingFolderNamesThePath)
{
    const std::string path = Path("falta/foto.jpg");
    try {
        WriteFileSafely(path, "x", 1);
        FAIL() << "wrote into a missing folder";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("No se pudo escribir el archivo: " + path + " (", 0), 0u) << e.what();
    }
    EXPECT_TRUE(AllEntries().empty());
}

// A full disk, simulated by a file-size limit in a child process: the write fails part way,
// the old target stays whole and the temporary file is gone.
TEST_F(FilesTest, WriteFileSafelyKeepsTheOldTargetWhenTheDiskFills)
{
    Touch("foto.jpg", "contenido anterior");
    const std::string path = Path("foto.jpg");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::vector<char> big(1 << 20, 'z');
        int code = 3;
        try {
            WriteFileSafely(path, big.data(), big.size());
            code = 1;
        } catch (const EInOutError& e) {
            code = std::string(e.what()).rfind("No se pudo escribir el archivo: " + path + " (", 0) == 0 ? 0 : 2;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: wrong message, 3: wrong exception type";
    EXPECT_EQ(Content("foto.jpg"), "contenido anterior");
    EXPECT_EQ(AllEntries(), std::vector<std::string>{"foto.jpg"});
}

} // namespace
} // namespace redumiro
