// The built redumiro-batch run on folders of JPEGs made here: exit codes, written sizes,
// messages, and outputs that do not depend on the number of jobs.
#include "TestJpeg.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace redumiro::testing {
namespace {

namespace fs = std::filesystem;

const char kProgram[] = REDUMIRO_BINARY_DIR "/cli/redumiro-batch";
const char kSavedIn[] = "Las fotos reducidas se guardaron en la carpeta: ";

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BatchToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "redumirobatchXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fotos_ = root_ + "/fotos";
        ASSERT_TRUE(fs::create_directory(fotos_));
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs the program with standard output and error sent to files (so stderr is no terminal).
    ToolRun Start(const std::vector<std::string>& args)
    {
        const std::string outPath = root_ + "/stdout", errPath = root_ + "/stderr";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(outPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
            const int err = ::open(errPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(kProgram)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(kProgram, argv.data());
            ::_exit(127);
        }
        ToolRun run;
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
        run.out = ReadAll(outPath);
        run.err = ReadAll(errPath);
        return run;
    }

    std::string root_;
    std::string fotos_;
};

TEST_F(BatchToolTest, ReducesEveryJpegOfTheFolderIntoTheSizeFolder)
{
    WriteTestJpeg(fotos_ + "/a.jpg", 1200, 800, 1);
    WriteTestJpeg(fotos_ + "/b.JPEG", 300, 200, 2);    // already fits
    WriteTestJpeg(fotos_ + "/c.jpg", 1080, 1920, 3);   // portrait
    WriteTestJpeg(fotos_ + "/d.jpeg", 900, 600, 4);    // 599.99..., truncated
    std::ofstream(fotos_ + "/nota.txt") << "no es una foto";
    fs::create_directory(fotos_ + "/sub");
    WriteTestJpeg(fotos_ + "/sub/e.jpg", 640, 480, 5);

    const ToolRun run = Start({"--jobs", "2", fotos_ + "/"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string out = fotos_ + "/redumiro_600x400";
    EXPECT_EQ(run.out, kSavedIn + out + "\n");

    const std::vector<std::pair<std::string, std::pair<int, int>>> expected = {
        {"a.jpg", {600, 400}}, {"b.JPEG", {300, 200}}, {"c.jpg", {225, 400}}, {"d.jpeg", {600, 399}}};
    for (const auto& [name, size] : expected) {
        const JpegSize written = ReadJpegSize(out + "/" + name);
        EXPECT_EQ(written.width, size.first) << name;
        EXPECT_EQ(written.height, size.second) << name;
        EXPECT_EQ(written.components, 3) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 4);
}

TEST_F(BatchToolTest, TriesEveryFileAndNamesTheOnesThatFail)
{
    WriteTestJpeg(fotos_ + "/a.jpg", 800, 600, 1);
    std::ofstream(fotos_ + "/b_rota.jpg") << "esto no es un JPEG";
    WriteTestJpeg(fotos_ + "/c.jpg", 800, 600, 3);

    const ToolRun run = Start({"--size", "0400x300", "--jobs", "1", fotos_});
    EXPECT_EQ(run.exitCode, 1);
    const std::string out = fotos_ + "/redumiro_400x300";
    EXPECT_NE(run.err.find("Error, no puedo reducir la foto: " + fotos_ + "/b_rota.jpg ("),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find("No se pudieron reducir 1 de 3 fotos."), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(fotos_ + "/a.jpg"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(fotos_ + "/c.jpg"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, kSavedIn + out + "\n");
    EXPECT_EQ(ReadJpegSize(out + "/a.jpg").width, 400);
    EXPECT_EQ(ReadJpegSize(out + "/c.jpg").width, 400);
}

TEST_F(BatchToolTest, OutputDoesNotDependOnTheNumberOfJobs)
{
    const std::vector<std::string> names{"1.jpg", "2.jpg", "3.jpg", "4.jpeg", "5.jpg", "6.JPG"};
    for (unsigned i = 0; i < names.size(); ++i)
        WriteTestJpeg(fotos_ + "/" + names[i], 700 + 97 * i, 500 + 61 * i, i + 1);
    const std::string out = fotos_ + "/redumiro_123x77";

    ASSERT_EQ(Start({"--size=123x77", "--jobs=1", fotos_}).exitCode, 0);
    std::vector<std::string> single;
    for (const std::string& name : names)
        single.push_back(ReadAll(out + "/" + name));

    // The second run reuses the output folder and replaces every file in it.
    ASSERT_EQ(Start({"--size=123x77", "--jobs=2", fotos_}).exitCode, 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(single[i].empty()) << names[i];
        EXPECT_EQ(ReadAll(out + "/" + names[i]), single[i]) << names[i];
    }
}

TEST_F(BatchToolTest, BadSizeIsRefusedBeforeAnythingIsWritten)
{
    WriteTestJpeg(fotos_ + "/a.jpg", 100, 100, 1);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abcx1", "El ancho máximo en pixeles debe ser un número entero!"},
        {"600x", "El alto máximo en pixeles debe ser un número entero!"},
        {"2x400", "El ancho máximo es inferior a 3 pixeles!!!"},
        {"600x2", "El alto máximo es inferior a 3 pixeles!!!"},
    };
    for (const auto& [size, message] : cases) {
        const ToolRun run = Start({"--size", size, fotos_});
        EXPECT_EQ(run.exitCode, 2) << size;
        EXPECT_EQ(run.err.rfind(message + "\n", 0), 0u) << size << ": " << run.err;
        EXPECT_EQ(run.out, "") << size;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(fotos_), fs::directory_iterator()), 1);
}

TEST_F(BatchToolTest, OutputFolderBlockedByAFile)
{
    WriteTestJpeg(fotos_ + "/a.jpg", 100, 100, 1);
    std::ofstream(fotos_ + "/redumiro_600x400") << "un archivo, no una carpeta";

    const ToolRun run = Start({fotos_});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "Error, no puedo crear la carpeta: " + fotos_ + "/redumiro_600x400\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadAll(fotos_ + "/redumiro_600x400"), "un archivo, no una carpeta");
}

TEST_F(BatchToolTest, UsageErrorsAndInformation)
{
    ToolRun run = Start({root_ + "/no_existe"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "Error, no existe la carpeta: " + root_ + "/no_existe\n");

    run = Start({});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("Uso: redumiro-batch"), std::string::npos);

    run = Start({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "redumiro-batch " REDUMIRO_VERSION "\n");

    run = Start({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("--jobs"), std::string::npos);
}

TEST_F(BatchToolTest, EmptyFolderStillGetsItsOutputFolder)
{
    const ToolRun run = Start({"--quiet", fotos_});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(fs::is_directory(fotos_ + "/redumiro_600x400"));
    EXPECT_EQ(run.out, kSavedIn + fotos_ + "/redumiro_600x400\n");
}

} // namespace
} // namespace redumiro::testing
