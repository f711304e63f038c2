#include "errors.h"
#include "files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace redumiro {
namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/redumiro-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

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

    std::string dir_;
};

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

TEST_F(FilesTest, WriteFileSafelyReplacesAndKeepsTheOldMode)
{
    Touch("foto.jpg", "contenido anterior, mas largo");
    ASSERT_EQ(::chmod(Path("foto.jpg").c_str(), 0640), 0);
    WriteFileSafely(Path("foto.jpg"), "nuevo", 5);
    EXPECT_EQ(Content("foto.jpg"), "nuevo");
    struct stat info {};
    ASSERT_EQ(::stat(Path("foto.jpg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(AllEntries(), std::vector<std::string>{"foto.jpg"});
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
