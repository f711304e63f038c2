// The built redumiro-batch run on folders of JPEGs made here: exit codes, written sizes,
// messages, and outputs that do not depend on the number of jobs.
#include "FolderReport.h"
#include "FolderRun.h"
#include "batchpaths.h"
#include "TempFolder.h"
#include "exif_tags.h"
#include "file_size.h"
#include "files.h"
#include "jpeg_bombs.h"
#include "jpeg_fixtures.h"
#include "sample_photos.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace redumiro::testing {
namespace {

namespace fs = std::filesystem;

// Photos that differ from each other by their seed.
TestJpegOptions Seeded(unsigned seed)
{
    return {.quality = 92, .pattern = TestPattern::Tiles, .seed = seed};
}

const char kProgram[] = REDUMIRO_BINARY_DIR "/cli/redumiro-batch";

// In a cross-build the program runs under an emulator (qemu-user for arm64): the emulator's own
// CPU time, memory and threads then count for the program's process.
constexpr bool kEmulated = sizeof(REDUMIRO_TEST_EMULATOR) > 1;

// The words that start the program: in a cross-build, the emulator that runs it (words
// separated by spaces) in front of it.
std::vector<std::string> ProgramCommand()
{
    std::vector<std::string> words;
    std::istringstream emulator(REDUMIRO_TEST_EMULATOR);
    for (std::string word; emulator >> word;)
        words.push_back(word);
    words.emplace_back(kProgram);
    return words;
}
const std::string kSavedIn = "Las fotos reducidas se guardaron en la carpeta: ";

// ": de 3,2 MB a 41 kB.", what the photos named and their copies there weigh together, as the
// final line puts it.
std::string Sizes(const std::string& photos, const std::string& copies, const std::vector<std::string>& names)
{
    std::uintmax_t before = 0, after = 0;
    for (const std::string& name : names) {
        before += fs::file_size(photos + "/" + name);
        after += fs::file_size(copies + "/" + name);
    }
    return ": de " + FormatFileSize(before) + " a " + FormatFileSize(after) + ".";
}

// Adds `option` to those a sanitizer build's program reads (other builds do not read them).
void AddSanitizerOption(const char* option)
{
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string all = std::string(options ? options : "") + ":" + option;
    ::setenv("ASAN_OPTIONS", all.c_str(), 1);
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    // What the system counted for the program's process: CPU time (user and system) and the most
    // memory it held at once.
    double cpuSeconds = 0;
    long peakKiB = 0;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The entries of `folder`, sorted, but for the record of a run's settings (tested on its own).
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != kRunSettingsFileName)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class BatchToolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::create_directory(fotos_)); }

    // Starts the program with standard output and error sent to files (so stderr is no
    // terminal); `limitFileSize`, when not 0, is a file-size limit (ulimit -f) in bytes.
    // `gate`, when given, is a pipe: the child waits until its writing end is closed, so that
    // several children can start at the same moment.
    pid_t Spawn(const std::vector<std::string>& args, rlim_t limitFileSize = 0, const std::string& tag = "",
                const int* gate = nullptr)
    {
        const std::string outPath = root_ + "/stdout" + tag, errPath = root_ + "/stderr" + tag;
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (gate) {
                ::close(gate[1]);
                char byte;
                while (::read(gate[0], &byte, 1) > 0) {
                }
            }
            const int out = ::open(outPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
            const int err = ::open(errPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            if (limitFileSize) {
                const rlimit limit{limitFileSize, limitFileSize};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (withoutUnnamedFiles) {
                ::setenv("LD_PRELOAD", REDUMIRO_NO_TMPFILE_LIBRARY, 1);
                // The sanitizer build wants its own library loaded first; this one does not touch memory.
                AddSanitizerOption("verify_asan_link_order=0");
            }
            if (beforeStart_)
                beforeStart_();
            std::vector<char*> argv;
            for (const std::string& word : command_)
                argv.push_back(const_cast<char*>(word.c_str()));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // Waits for the program; exitCode is 128 + the signal's number when a signal ended it, as a
    // shell reports it.
    ToolRun Finish(pid_t pid, const std::string& tag = "")
    {
        ToolRun run;
        int status = 0;
        rusage usage{};
        if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            run.peakKiB = usage.ru_maxrss;
        }
        run.out = ReadAll(root_ + "/stdout" + tag);
        run.err = ReadAll(root_ + "/stderr" + tag);
        return run;
    }

    ToolRun Start(const std::vector<std::string>& args, rlim_t limitFileSize = 0)
    {
        return Finish(Spawn(args, limitFileSize));
    }

    const std::vector<std::string> command_ = ProgramCommand();
    TempFolder folder_;
    const std::string root_ = folder_.Path();
    const std::string fotos_ = root_ + "/fotos";
    // The program runs as on a file system without unnamed temporary files (NFS, SMB).
    bool withoutUnnamedFiles = false;
    // Run in the child just before the program starts, when set (limits, another user).
    std::function<void()> beforeStart_;
};

TEST_F(BatchToolTest, ReducesEveryJpegOfTheFolderIntoTheSizeFolder)
{
    WriteTestJpeg(fotos_ + "/a.jpg", 1200, 800, Seeded(1));
    WriteTestJpeg(fotos_ + "/b.JPEG", 300, 200, Seeded(2));    // already fits
    WriteTestJpeg(fotos_ + "/c.jpg", 1080, 1920, Seeded(3));   // portrait
    WriteTestJpeg(fotos_ + "/d.jpeg", 900, 600, Seeded(4));    // 599.99..., truncated
    std::ofstream(fotos_ + "/nota.txt") << "no es una foto";
    fs::create_directory(fotos_ + "/sub");
    WriteTestJpeg(fotos_ + "/sub/e.jpg", 640, 480, Seeded(5));

    const ToolRun run = Start({"--jobs", "2", fotos_ + "/"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string out = fotos_ + "/redumiro_600x400";
    EXPECT_EQ(run.out, "Se redujeron 4 de 4 fotos" + Sizes(fotos_, out, {"a.jpg", "b.JPEG", "c.jpg", "d.jpeg"}) +
                           " " + kSavedIn + out + "\n");

    const std::vector<std::pair<std::string, std::pair<int, int>>> expected = {
        {"a.jpg", {600, 400}}, {"b.JPEG", {300, 200}}, {"c.jpg", {225, 400}}, {"d.jpeg", {600, 399}}};
    for (const auto& [name, size] : expected) {
        const JpegFacts written = InspectJpegFile(out + "/" + name);
        EXPECT_EQ(written.width, size.first) << name;
        EXPECT_EQ(written.height, size.second) << name;
        EXPECT_EQ(written.components, 3) << name;
    }
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"a.jpg", "b.JPEG", "c.jpg", "d.jpeg"}));
}

TEST_F(BatchToolTest, TriesEveryFileAndNamesTheOnesThatFail)
{
    WriteTestJpeg(fotos_ + "/a.jpg", 800, 600, Seeded(1));
    std::ofstream(fotos_ + "/b_rota.jpg") << "esto no es un JPEG";
    WriteTestJpeg(fotos_ + "/c.jpg", 800, 600, Seeded(3));

    const ToolRun run = Start({"--size", "0400x300", "--jobs", "1", fotos_});
    EXPECT_EQ(run.exitCode, 1);
    const std::string out = fotos_ + "/redumiro_400x300";
    // The file on one line, the reason on the next.
    const std::string named = "Error, no puedo reducir la foto: " + fotos_ + "/b_rota.jpg\n";
    ASSERT_EQ(run.err.rfind(named, 0), 0u) << run.err;
    const std::string reason = run.err.substr(named.size(), run.err.find('\n', named.size()) - named.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find("b_rota.jpg"), std::string::npos) << reason;
    EXPECT_NE(run.err.find("No se pudo reducir 1 de 3 fotos."), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(fotos_ + "/a.jpg"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(fotos_ + "/c.jpg"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "Se redujeron 2 de 3 fotos" + Sizes(fotos_, out, {"a.jpg", "c.jpg"}) + " " + kSavedIn + out +
                           "\n");
    EXPECT_EQ(InspectJpegFile(out + "/a.jpg").width, 400);
    EXPECT_EQ(InspectJpegFile(out + "/c.jpg").width, 400);
}

TEST_F(BatchToolTest, OutputDoesNotDependOnTheNumberOfJobs)
{
    const std::vector<std::string> names{"1.jpg", "2.jpg", "3.jpg", "4.jpeg", "5.jpg", "6.JPG"};
    for (unsigned i = 0; i < names.size(); ++i)
        WriteTestJpeg(fotos_ + "/" + names[i], 700 + 97 * i, 500 + 61 * i, Seeded(i + 1));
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
    WriteTestJpeg(fotos_ + "/a.jpg", 100, 100, Seeded(1));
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
    WriteTestJpeg(fotos_ + "/a.jpg", 100, 100, Seeded(1));
    std::ofstream(fotos_ + "/redumiro_600x400") << "un archivo, no una carpeta";

    const ToolRun run = Start({fotos_});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "Error, no puedo crear la carpeta: " + fotos_ + "/redumiro_600x400\n"
                       "Ya existe con ese nombre algo que no es una carpeta.\n");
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

// Each choice on the phone's, the camera's and the EXIF-less photo, run after run into the same
// folder (each copy replaces the last run's): exactly the chosen tags, never the location, the
// photo's file time, the same picture and profile whatever the choice; the default is "date";
// a photo whose block is broken is written all the same.
TEST_F(BatchToolTest, MetadataChoicesOnPhotosOfPhonesAndCameras)
{
    WriteSamplePhotos(fotos_);
    std::vector<std::uint8_t> broken(kExifHeader, kExifHeader + 6);
    broken.insert(broken.end(), {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0x0F, 0x01, 2, 0});
    FixtureOptions withBroken;
    withBroken.exif = broken;
    SaveFixture(fotos_ + "/roto.jpg", PhotoLikePicture(96, 64, 3, 2), withBroken);
    const std::string out = fotos_ + "/redumiro_32x32";
    std::vector<std::vector<std::uint8_t>> firstPictures;
    std::vector<std::uint8_t> dated;
    for (const TMetadataChoice choice : kMetadataChoices) {
        SCOPED_TRACE(MetadataChoiceName(choice));
        const ToolRun run = Start({"--size", "32x32", "--metadata", MetadataChoiceName(choice), fotos_});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.rfind("Se redujeron 4 de 4 fotos: de ", 0), 0u) << run.out;
        EXPECT_TRUE(run.out.ends_with(". " + kSavedIn + out + "\n")) << run.out;
        EXPECT_TRUE(InspectJpegFile(out + "/roto.jpg").valid);
        const auto pictures = ExpectSampleCopies(fotos_, out, choice);
        if (choice == TMetadataChoice::date)
            dated = ReadWholeFile(out + "/movil.jpg");
        if (firstPictures.empty())
            firstPictures = pictures;
        else
            EXPECT_EQ(pictures, firstPictures);
    }
    ASSERT_EQ(Start({"--size", "32x32", fotos_}).exitCode, 0);  // the last run kept the camera
    EXPECT_EQ(ReadWholeFile(out + "/movil.jpg"), dated);

    const ToolRun wrong = Start({"--metadata", "todo", fotos_});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.err.substr(0, wrong.err.find('\n')),
              "Valor no válido de --metadata: \"todo\" (debe ser none, date o camera).");
}

// Nothing to write, nothing made: a folder without photos gets no empty output folder.
TEST_F(BatchToolTest, FolderWithoutPhotosGetsNoOutputFolder)
{
    std::ofstream(fotos_ + "/nota.txt") << "no es una foto";
    const ToolRun run = Start({"--quiet", fotos_});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Se redujeron 0 de 0 fotos. No hay ninguna foto en la carpeta: " + fotos_ + "\n");
    EXPECT_FALSE(fs::exists(fotos_ + "/redumiro_600x400"));
}

// Every entry of a folder, hidden ones included, sorted.
// The quality and the size limit reach every copy, from the options or a preset, the last written
// winning; a limit gives the same files whatever the number of jobs.
TEST_F(BatchToolTest, QualityLimitAndPresetReachEveryCopy)
{
    for (unsigned i = 0; i < 3; ++i)
        SaveFixture(fotos_ + "/" + std::to_string(i) + ".jpg", PhotoLikePicture(1300, 900, 3, i + 1));
    const std::vector<std::string> names{"0.jpg", "1.jpg", "2.jpg"};
    const auto tables = [&](const std::string& folder) {
        std::vector<int> qualities;
        for (const std::string& name : names) {
            const auto quant = InspectJpegFile(folder + "/" + name).quant;
            for (int q = 1; q <= 100; ++q)
                if (quant == ReferenceQuantTables(q)) {
                    qualities.push_back(q);
                    break;
                }
        }
        return qualities;
    };
    const std::string small = fotos_ + "/redumiro_600x400";
    ASSERT_EQ(Start({fotos_}).exitCode, 0);
    EXPECT_EQ(tables(small), (std::vector<int>{90, 90, 90}));
    std::vector<std::uintmax_t> atNinety;
    for (const std::string& name : names)
        atNinety.push_back(fs::file_size(small + "/" + name));

    struct Case {
        std::vector<std::string> args;
        std::string folder;
        std::vector<int> qualities;
    };
    const Case cases[] = {
        {{"--quality", "40"}, "redumiro_600x400", {40, 40, 40}},
        {{"--preset", "web"}, "redumiro_1200x800", {82, 82, 82}},
        {{"--preset=Web", "--quality=60"}, "redumiro_1200x800", {60, 60, 60}},
        {{"--quality=60", "--preset", "WEB"}, "redumiro_1200x800", {82, 82, 82}},
        {{"--preset", "Archivo", "--size", "600x400"}, "redumiro_600x400", {92, 92, 92}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(fotos_);
        const ToolRun run = Start(args);
        EXPECT_EQ(run.exitCode, 0) << c.args[0] << ": " << run.err;
        EXPECT_EQ(tables(fotos_ + "/" + c.folder), c.qualities) << c.args[0] << " " << c.args[1];
    }
    // Quality 40 above gave smaller files than 90 (the last 600x400 run was at 92).
    ASSERT_EQ(Start({"--quality", "40", fotos_}).exitCode, 0);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_LT(fs::file_size(small + "/" + names[i]), atNinety[i]) << names[i];

    const std::uintmax_t limit = *std::min_element(atNinety.begin(), atNinety.end()) * 3 / 4;
    std::vector<std::string> single;
    for (const char* jobs : {"1", "4"}) {
        const ToolRun run = Start({"--max-size", std::to_string(limit) + " B", "--jobs", jobs, fotos_});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        for (const int quality : tables(small))
            EXPECT_LT(quality, 90);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string copy = ReadAll(small + "/" + names[i]);
            EXPECT_LE(copy.size(), limit) << names[i];
            if (single.size() < names.size())
                single.push_back(copy);
            else
                EXPECT_EQ(copy, single[i]) << names[i] << " with 4 jobs";
        }
    }
}

// A limit one photo cannot meet even at quality 1: that photo fails, named with its size at
// quality 1 and the limit, and no copy of it is written; the others are.
TEST_F(BatchToolTest, PhotoThatCannotMeetTheLimitFailsAndTheRunGoesOn)
{
    SaveFixture(fotos_ + "/a_detalle.jpg", PhotoLikePicture(1300, 900, 3, 1));
    WriteTestJpeg(fotos_ + "/b_liso.jpg", 60, 40, {.components = 1});
    const ToolRun run = Start({"--max-size", "1K", fotos_});
    EXPECT_EQ(run.exitCode, 1);
    const std::string named = "Error, no puedo reducir la foto: " + fotos_ + "/a_detalle.jpg\n"
                              "La foto no cabe en 1 kB: a calidad 1 ocupa ";
    EXPECT_EQ(run.err.rfind(named, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(" kB\nNo se pudo reducir 1 de 2 fotos.\n"), std::string::npos) << run.err;
    const std::string out = fotos_ + "/redumiro_600x400";
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"b_liso.jpg"}));
    EXPECT_EQ(run.out, "Se redujo 1 de 2 fotos" + Sizes(fotos_, out, {"b_liso.jpg"}) + " " + kSavedIn + out + "\n");
}

// Bad values are named and refused before anything is written; a preset of the person's own is
// read from the settings file.
TEST_F(BatchToolTest, QualityLimitAndPresetValues)
{
    WriteTestJpeg(fotos_ + "/a.jpg", 900, 600, Seeded(1));
    const std::string config = root_ + "/config";
    fs::create_directory(config);
    std::ofstream(config + "/redumiro.ini") << "600\r\n400\r\n\r\npreset.1=300x200;55;0;Mi blog\r\n";
    beforeStart_ = [config] {
        ::unsetenv("APPDATA");
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    };
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"--quality", "101"}, "La calidad debe ser un número entero de 1 a 100: 101"},
        {{"--quality=alta"}, "La calidad debe ser un número entero de 1 a 100: alta"},
        {{"--max-size", "500"}, "Falta la unidad del peso máximo: 500"},
        {{"--max-size", "mucho"}, "mucho"},
        {{"--preset", "Nada"}, "No hay ningún ajuste llamado: Nada (los ajustes son: Correo, Mensajería, Web, "
                               "Archivo, Mi blog)"},
    };
    for (const auto& [args, message] : refused) {
        std::vector<std::string> all = args;
        all.push_back(fotos_);
        const ToolRun run = Start(all);
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.find("\nUso: ")) << "the message is the first line: " << run.err;
    }
    EXPECT_EQ(Entries(fotos_), (std::vector<std::string>{"a.jpg"}));

    const ToolRun mine = Start({"--preset", "mi blog", fotos_});
    EXPECT_EQ(mine.exitCode, 0) << mine.err;
    EXPECT_EQ(InspectJpegFile(fotos_ + "/redumiro_300x200/a.jpg").quant, ReferenceQuantTables(55));
}

// A link named like the output folder that leads back to the photo folder would have every copy
// replace its photo: the run is refused as a whole and nothing changes.
TEST_F(BatchToolTest, OutputFolderThatLeadsBackToThePhotosIsRefused)
{
    WriteTestJpeg(fotos_ + "/a.jpg", 900, 600, Seeded(1));
    WriteTestJpeg(fotos_ + "/b.jpg", 900, 600, Seeded(2));
    const std::string a = ReadAll(fotos_ + "/a.jpg"), b = ReadAll(fotos_ + "/b.jpg");
    for (const std::string& target : std::vector<std::string>{".", fotos_, "../fotos/"}) {
        SCOPED_TRACE(target);
        fs::create_directory_symlink(target, fotos_ + "/redumiro_600x400");
        const ToolRun run = Start({fotos_});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "Error, la carpeta de salida es la propia carpeta de las fotos: " + fotos_ +
                               "/redumiro_600x400\nLleva a la carpeta " + fotos_ +
                               ", así que las copias reemplazarían a las fotos; no se reduce ninguna.\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadAll(fotos_ + "/a.jpg"), a);
        EXPECT_EQ(ReadAll(fotos_ + "/b.jpg"), b);
        EXPECT_EQ(Entries(fotos_), (std::vector<std::string>{"a.jpg", "b.jpg", "redumiro_600x400"}));
        fs::remove(fotos_ + "/redumiro_600x400");
    }
}

// An output folder that is a link to a folder elsewhere (another disk, say) is used as it is.
TEST_F(BatchToolTest, OutputFolderLinkedElsewhereIsUsed)
{
    WriteTestJpeg(fotos_ + "/a.jpg", 900, 600, Seeded(1));
    fs::create_directory(root_ + "/otro_disco");
    fs::create_directory_symlink(root_ + "/otro_disco", fotos_ + "/redumiro_600x400");
    const ToolRun run = Start({fotos_});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(InspectJpegFile(root_ + "/otro_disco/a.jpg").width, 600);
}

// A copy whose place is taken by a link to its own photo fails, and the photo stays; the other
// photos are written.
TEST_F(BatchToolTest, DestinationThatIsThePhotoItselfFails)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        WriteTestJpeg(fotos_ + "/" + name, 900, 600, Seeded(1));
    const std::string photo = ReadAll(fotos_ + "/a.jpg");
    const std::string out = fotos_ + "/redumiro_600x400";
    fs::create_directory(out);
    fs::create_hard_link(fotos_ + "/a.jpg", out + "/a.jpg");
    fs::create_symlink(fotos_ + "/b.jpg", out + "/b.jpg");

    const ToolRun run = Start({"--jobs", "1", fotos_});
    EXPECT_EQ(run.exitCode, 1);
    for (const char* name : {"a.jpg", "b.jpg"}) {
        EXPECT_NE(run.err.find("Error, no puedo reducir la foto: " + fotos_ + "/" + name +
                               "\nNo se pudo escribir el archivo: " + out + "/" + name +
                               " (es la misma foto que se está reduciendo; no se reemplaza)\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadAll(fotos_ + "/" + name), photo) << name;
    }
    EXPECT_EQ(run.out, "Se redujo 1 de 3 fotos" + Sizes(fotos_, out, {"c.jpg"}) + " " + kSavedIn + out + "\n");
    EXPECT_EQ(InspectJpegFile(out + "/c.jpg").width, 600);
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

// What the tool says of a copy refused because its place is another photo of the run.
std::string RefusedCopy(const std::string& photo, const std::string& destination, const std::string& other)
{
    return "Error, no puedo reducir la foto: " + photo + "\nNo se pudo escribir el archivo: " + destination +
           " (es la foto " + other + ", que también se está reduciendo; no se reemplaza)\n";
}

// Links can put one photo where another photo's copy goes: here a.jpg and b.jpg lead to each
// other's copy in an output folder linked elsewhere. Both copies fail and name the photo; both
// photos keep their bytes, whatever order the jobs take.
TEST_F(BatchToolTest, CrossedLinksReplaceNoPhoto)
{
    const std::string out = fotos_ + "/redumiro_600x400", elsewhere = root_ + "/E";
    fs::create_directory(elsewhere);
    WriteTestJpeg(elsewhere + "/a.jpg", 900, 600, Seeded(1));
    WriteTestJpeg(elsewhere + "/b.jpg", 800, 600, Seeded(2));
    const std::string a = ReadAll(elsewhere + "/a.jpg"), b = ReadAll(elsewhere + "/b.jpg");
    fs::create_symlink("../E/b.jpg", fotos_ + "/a.jpg");
    fs::create_symlink("../E/a.jpg", fotos_ + "/b.jpg");
    fs::create_directory_symlink("../E", out);

    const ToolRun run = Start({"--jobs", "2", fotos_});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(ReadAll(elsewhere + "/a.jpg") == a) << "E/a.jpg was replaced";
    EXPECT_TRUE(ReadAll(elsewhere + "/b.jpg") == b) << "E/b.jpg was replaced";
    EXPECT_EQ(run.err, RefusedCopy(fotos_ + "/a.jpg", out + "/a.jpg", fotos_ + "/b.jpg") +
                           RefusedCopy(fotos_ + "/b.jpg", out + "/b.jpg", fotos_ + "/a.jpg") +
                           "No se pudieron reducir 2 de 2 fotos.\n");
    EXPECT_EQ(run.out, "Se redujeron 0 de 2 fotos. No se guardó ninguna foto en la carpeta: " + out + "\n");
}

// p1.jpg is a link to the one file it has, in the output folder, where p2.jpg's copy goes.
TEST_F(BatchToolTest, PhotoLinkedIntoTheOutputFolderKeepsItsFile)
{
    const std::string out = fotos_ + "/redumiro_600x400";
    fs::create_directory(out);
    WriteTestJpeg(fotos_ + "/p2.jpg", 900, 600, Seeded(3));
    WriteTestJpeg(out + "/p2.jpg", 1200, 800, Seeded(4));
    const std::string p1 = ReadAll(out + "/p2.jpg");
    fs::create_symlink("redumiro_600x400/p2.jpg", fotos_ + "/p1.jpg");

    const ToolRun run = Start({"--jobs", "2", fotos_});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(ReadAll(out + "/p2.jpg") == p1) << "p1.jpg's file was replaced";
    EXPECT_EQ(run.err, RefusedCopy(fotos_ + "/p2.jpg", out + "/p2.jpg", fotos_ + "/p1.jpg") +
                           "No se pudo reducir 1 de 2 fotos.\n");
    EXPECT_EQ(InspectJpegFile(out + "/p1.jpg").width, 600);
}

// A umask that takes the owner's own rights must not leave an output folder its owner cannot
// use: the folder keeps rwx for the owner, and every photo is written.
TEST_F(BatchToolTest, OwnerMaskingUmaskStillGivesAUsableOutputFolder)
{
    WriteTestJpeg(fotos_ + "/a.jpg", 900, 600, Seeded(1));
    for (const mode_t mask : {0177, 0277, 0377, 0477}) {
        SCOPED_TRACE(mask);
        const std::string out = fotos_ + "/redumiro_600x400";
        fs::remove_all(out);
        const mode_t before = ::umask(mask);
        const ToolRun run = Start({fotos_});
        ::umask(before);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        struct stat info {};
        ASSERT_EQ(::stat(out.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0700, 0700u);
        EXPECT_EQ(info.st_mode & 077 & mask, 0u) << "the group and others keep what the umask took";
        EXPECT_EQ(InspectJpegFile(out + "/a.jpg").width, 600);
    }
}

// A copy is no more open than its photo, and never takes over the mode of the file it replaces.
TEST_F(BatchToolTest, CopiesAreNoMoreReadableThanTheirPhotos)
{
    WriteTestJpeg(fotos_ + "/privada.jpg", 900, 600, Seeded(1));
    WriteTestJpeg(fotos_ + "/publica.jpg", 900, 600, Seeded(2));
    ASSERT_EQ(::chmod((fotos_ + "/privada.jpg").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((fotos_ + "/publica.jpg").c_str(), 0644), 0);
    const std::string out = fotos_ + "/redumiro_600x400";
    fs::create_directory(out);
    std::ofstream(out + "/publica.jpg") << "copia anterior";
    ASSERT_EQ(::chmod((out + "/publica.jpg").c_str(), 06777), 0);

    const mode_t mask = ::umask(022);
    const ToolRun run = Start({fotos_});
    ::umask(mask);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(::stat((out + "/privada.jpg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat((out + "/publica.jpg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// Two runs started together on a folder without its output folder: whichever makes it, the
// other simply uses it.
TEST_F(BatchToolTest, TwoRunsAtOnceShareTheOutputFolder)
{
    for (int round = 0; round < 40; ++round) {
        const std::string folder = root_ + "/carpeta" + std::to_string(round);
        fs::create_directory(folder);
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        const pid_t first = Spawn({"--quiet", folder}, 0, "1", gate);
        const pid_t second = Spawn({"--quiet", folder}, 0, "2", gate);
        ::close(gate[0]);
        ::close(gate[1]);
        const ToolRun one = Finish(first, "1"), two = Finish(second, "2");
        ASSERT_EQ(one.exitCode, 0) << "round " << round << ": " << one.err;
        ASSERT_EQ(two.exitCode, 0) << "round " << round << ": " << two.err;
    }
}

// Under a file-size limit (ulimit -f) the photo whose copy does not fit fails with a named
// reason, the program goes on, and nothing partial is left.
TEST_F(BatchToolTest, FileSizeLimitIsANamedFailure)
{
    WriteTestJpeg(fotos_ + "/grande.jpg", 1800, 1200, Seeded(1));
    WriteTestJpeg(fotos_ + "/pequena.jpg", 30, 20, Seeded(2));
    const ToolRun run = Start({"--size", "1800x1200", fotos_}, 20000);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string out = fotos_ + "/redumiro_1800x1200";
    EXPECT_NE(run.err.find("Error, no puedo reducir la foto: " + fotos_ + "/grande.jpg\nNo se pudo escribir el archivo: " +
                           out + "/grande.jpg (el archivo supera el tamaño máximo permitido)\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Entries(out), std::vector<std::string>{"pequena.jpg"});
}

// Watches a folder for new names (a copy given its name, a rename over an old copy).
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder) : fd_(::inotify_init1(IN_CLOEXEC))
    {
        ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~FolderWatch() { ::close(fd_); }
    // Blocks until at least one more event came.
    void Next()
    {
        alignas(inotify_event) char buffer[4096];
        [[maybe_unused]] const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    }

private:
    int fd_;
};

// Ctrl+C or SIGTERM in the middle of a run: the program ends with 130 or 143, and the output
// folder holds only complete copies (new or old), no temporary file.
TEST_F(BatchToolTest, InterruptedRunEndsCleanly)
{
    for (int i = 0; i < 8; ++i)
        WriteTestJpeg(fotos_ + "/" + std::to_string(i) + ".jpg", 1600, 1200, Seeded(i + 1));
    const std::string out = fotos_ + "/redumiro_1600x1199";
    fs::create_directory(out);
    for (const auto& [signal, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(code);
        for (int i = 0; i < 8; ++i)
            std::ofstream(out + "/" + std::to_string(i) + ".jpg") << "copia anterior";
        FolderWatch watch(out);
        const pid_t pid = Spawn({"--size", "1600x1199", "--jobs", "2", fotos_});
        watch.Next();  // the first copy is in place: the run is under way
        ::kill(pid, signal);
        const ToolRun run = Finish(pid);
        EXPECT_EQ(run.exitCode, code) << run.err;
        EXPECT_NE(run.err.find("Reducción interrumpida."), std::string::npos) << run.err;
        std::vector<std::string> names;
        for (int i = 0; i < 8; ++i) {
            const std::string name = std::to_string(i) + ".jpg";
            names.push_back(name);
            const std::string content = ReadAll(out + "/" + name);
            EXPECT_TRUE(content == "copia anterior" || InspectJpegFile(out + "/" + name).width > 0) << name;
        }
        EXPECT_EQ(Entries(out), names);
    }
}

class KilledRunTest : public BatchToolTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Roads, KilledRunTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NamedTemporaryFiles" : "UnnamedFiles"; });

// Killed at many moments of a run that replaces old copies, the moment a copy is named
// included: every copy present is complete or the old one, and whatever a kill left under a
// hidden name (a complete copy not yet renamed over its old one; on a file system without
// unnamed files, a copy being written) is gone after the next run, however young.
TEST_P(KilledRunTest, KilledRunsLeaveNoPartialFiles)
{
    withoutUnnamedFiles = GetParam();
    for (int i = 0; i < 6; ++i)
        WriteTestJpeg(fotos_ + "/" + std::to_string(i) + ".jpg", 900 + 10 * i, 600, Seeded(i + 1));
    const std::string out = fotos_ + "/redumiro_300x200";
    fs::create_directory(out);
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i)
        names.push_back(std::to_string(i) + ".jpg");
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        for (const std::string& name : names)
            std::ofstream(out + "/" + name) << "copia anterior";
        {
            FolderWatch watch(out);
            const pid_t pid = Spawn({"--size", "300x200", "--jobs", "2", fotos_});
            for (int event = 0; event < round % 6; ++event)
                watch.Next();
            ::kill(pid, SIGKILL);
            Finish(pid);
        }
        for (const std::string& name : Entries(out)) {
            if (name.front() == '.') {
                EXPECT_EQ(name.rfind(".rd-", 0), 0u) << name;
                continue;
            }
            const std::string content = ReadAll(out + "/" + name);
            EXPECT_TRUE(content == "copia anterior" || InspectJpegFile(out + "/" + name).width > 0) << name;
        }
        ASSERT_EQ(Start({"--size", "300x200", fotos_}).exitCode, 0);
        EXPECT_EQ(Entries(out), names);
    }
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

void LimitCpuSeconds(rlim_t seconds)
{
    const rlimit limit{seconds, seconds};
    ::setrlimit(RLIMIT_CPU, &limit);
}

// The files the decoding bounds were set against (jpeg_bombs.h), each of them minutes of CPU or
// gigabytes of memory before: now each is refused, named, in under a second of CPU and 64 MB, as
// the system counts them for the program's process (never by the clock). A limit of 20 CPU
// seconds ends a runaway, however busy the machine. Under an emulator only the outcome counts.
TEST_F(BatchToolTest, DecodingBombsAreRefusedInUnderASecondAnd64MB)
{
    beforeStart_ = [] { LimitCpuSeconds(20); };
    for (const Bomb& bomb : DecodingBombs()) {
        SCOPED_TRACE(bomb.name);
        WriteBytes(fotos_ + "/bomba.jpg", bomb.data);
        const ToolRun run = Start({"--jobs", "1", "--quiet", fotos_});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err.rfind("Error, no puedo reducir la foto: " + fotos_ + "/bomba.jpg\nLa foto está ", 0), 0u)
            << run.err;
        if (!kEmulated) {
            EXPECT_LT(run.cpuSeconds, 1.0);
            EXPECT_LT(run.peakKiB, 64 * 1024);
        }
    }
}

// The most a file of under 64 KB may still make the decoder do, at each bound at once: a flat
// grey picture of 2^18 blocks (16 megapixels) in progressive arithmetic coding, whose scans
// visit nearly 2^26 coefficients, held in a 32 MB coefficient buffer. It is reduced, within the
// target of a second and 64 MB (figures for an optimised build; a sanitizer build is only
// checked for the outcome, and so is a run under an emulator).
TEST_F(BatchToolTest, TheDearestSmallFileStaysWithinASecondAnd64MB)
{
    FixtureOptions options;
    options.arithmetic = true;
    options.progressive = true;
    const auto flat = EncodeFixture({16, 16, 1, std::vector<std::uint8_t>(256, 90)}, options);
    const auto dearest = WithLastScanRepeated(WithDeclaredSize(flat, 4096, 4096), 7);
    ASSERT_LT(dearest.size(), 64u * 1024);
    WriteBytes(fotos_ + "/plana.jpg", dearest);
    beforeStart_ = [] { LimitCpuSeconds(20); };
    const ToolRun run = Start({"--jobs", "1", "--quiet", fotos_});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GT(InspectJpegFile(fotos_ + "/redumiro_600x400/plana.jpg").width, 0);
#ifdef NDEBUG
    // About 0.8 s here when the machine is busy: the check allows twice the target, so that a
    // shared machine does not fail it, and still fails a bound twice as loose.
    if (!kEmulated) {
        EXPECT_LT(run.cpuSeconds, 2.0);
        EXPECT_LT(run.peakKiB, 64 * 1024);
    }
#endif
    std::cout << "[ cost     ] " << run.cpuSeconds << " s CPU, " << run.peakKiB / 1024 << " MB\n";
}

// A user's limit on threads (ulimit -u) with no thread to spare, or one: every photo is reduced
// on the threads there are, into the same files as with threads to spare, and Ctrl+C still ends
// the run as it should. The photos take every thread the program may start: the signal thread,
// a second worker, the decoder's helper and the bands of a turned photo's reduction. The limit
// does not hold for root, so as root the program runs as a user of its own, whose threads are
// the only ones the limit counts.
TEST_F(BatchToolTest, ThreadLimitsOnlyTakeThreadsAway)
{
    if (kEmulated)
        GTEST_SKIP() << "qemu-user starts a thread of its own, which the limit counts";
    WriteTestJpeg(fotos_ + "/a.jpg", 1600, 1200, Seeded(1));
    WriteTestJpeg(fotos_ + "/b.jpg", 1200, 1600, Seeded(2));
    FixtureOptions turned;
    turned.exif = ExifWithOrientation(6);
    SaveFixture(fotos_ + "/z_girada.jpg", PhotoLikePicture(1600, 1200, 3, 3), turned);
    const std::vector<std::string> names{"a.jpg", "b.jpg", "z_girada.jpg"};
    const std::string out = fotos_ + "/redumiro_600x400";
    ASSERT_EQ(Start({"--jobs", "2", fotos_}).exitCode, 0);
    std::vector<std::string> expected;
    for (const std::string& name : names)
        expected.push_back(ReadAll(out + "/" + name));

    const bool root = ::geteuid() == 0;
    const uid_t user = root ? static_cast<uid_t>(200000 + ::getpid() % 100000) : ::geteuid();
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    for (const rlim_t spare : {0, 1}) {
        if (spare > 0 && !root)
            GTEST_SKIP() << "one thread to spare can only be set as root: a user's limit counts all its processes";
        SCOPED_TRACE(std::to_string(spare) + " threads to spare");
        beforeStart_ = [root, user, spare] {
            if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
                         ::setresuid(user, user, user) != 0))
                ::_exit(126);
            const rlimit limit{1 + spare, 1 + spare};  // the program's own thread counts
            ::setrlimit(RLIMIT_NPROC, &limit);
            // A sanitizer build's leak check runs on a thread of its own at exit, which such a
            // limit does not leave it.
            AddSanitizerOption("detect_leaks=0");
        };
        for (const char* jobs : {"1", "2"}) {
            fs::remove_all(out);
            ASSERT_EQ(::chown(fotos_.c_str(), user, user), 0);
            const ToolRun run = Start({"--jobs", jobs, fotos_});
            EXPECT_EQ(run.exitCode, 0) << jobs << " jobs: " << run.err;
            EXPECT_EQ(run.err, "");
            for (std::size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(ReadAll(out + "/" + names[i]), expected[i]) << names[i] << ", " << jobs << " jobs";
        }
        fs::remove_all(fotos_ + "/redumiro_1600x1199");
        FolderWatch watch(fotos_);
        const pid_t pid = Spawn({"--size", "1600x1199", "--jobs", "2", fotos_});
        watch.Next();  // the output folder is made: the run is under way
        ::kill(pid, SIGINT);
        const ToolRun stopped = Finish(pid);
        EXPECT_EQ(stopped.exitCode, 130) << stopped.err;
        EXPECT_NE(stopped.err.find("Reducción interrumpida."), std::string::npos) << stopped.err;
    }
}

// Every file below `folder`, as paths from it, sorted; folders end in "/", links are not followed.
std::vector<std::string> TreeOf(const std::string& folder)
{
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), folder).string();
        if (it->path().filename() != kRunSettingsFileName)
            paths.push_back(relative + (it->is_directory() && !it->is_symlink() ? "/" : ""));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A tree with subfolders to enter and to leave alone: the copies mirror it, and a second run with
// the same settings leaves them as they were until a photo or a setting changes.
TEST_F(BatchToolTest, TreesAreMirroredAndRerunsDoOnlyWhatIsNew)
{
    fs::create_directories(fotos_ + "/2024/marzo");
    fs::create_directories(fotos_ + "/.oculta");
    fs::create_directories(fotos_ + "/redumiro_1200x800");
    fs::create_directories(root_ + "/fuera");
    WriteTestJpeg(fotos_ + "/a.jpg", 1200, 800, Seeded(1));
    WriteTestJpeg(fotos_ + "/2024/b.jpg", 800, 1200, Seeded(2));
    WriteTestJpeg(fotos_ + "/2024/marzo/c.jpeg", 900, 600, Seeded(3));
    WriteTestJpeg(fotos_ + "/.oculta/d.jpg", 900, 600, Seeded(4));
    WriteTestJpeg(fotos_ + "/redumiro_1200x800/e.jpg", 900, 600, Seeded(5));
    WriteTestJpeg(root_ + "/fuera/f.jpg", 900, 600, Seeded(6));
    fs::create_directory_symlink(root_ + "/fuera", fotos_ + "/enlace");
    fs::create_directory_symlink("..", fotos_ + "/2024/vuelta");

    const std::string out = fotos_ + "/redumiro_600x400";
    const ToolRun first = Start({"--recursive", fotos_});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out.rfind("Se redujeron 3 de 3 fotos: ", 0), 0u) << first.out;
    EXPECT_EQ(TreeOf(out), (std::vector<std::string>{"2024/", "2024/b.jpg", "2024/marzo/", "2024/marzo/c.jpeg", "a.jpg"}));
    EXPECT_EQ(InspectJpegFile(out + "/2024/b.jpg").height, 400);

    // What each run's line starts with and the count of copies it left as they were.
    const struct {
        const char* why;
        std::function<void()> change;
        std::vector<std::string> args;
        std::string start;
        std::size_t upToDate;
    } reruns[] = {
        {"nothing changed", [] {}, {"--recursive", fotos_}, "Se redujeron 0 de 0 fotos. ", 3},
        {"one photo changed", [&] { WriteTestJpeg(fotos_ + "/2024/b.jpg", 800, 1000, Seeded(7)); }, {"-r", fotos_},
         "Se redujo 1 de 1 foto: ", 2},
        {"a copy removed", [&] { fs::remove(out + "/a.jpg"); }, {"-r", fotos_}, "Se redujo 1 de 1 foto: ", 2},
        {"another quality", [] {}, {"-r", "--quality", "80", fotos_}, "Se redujeron 3 de 3 fotos: ", 0},
        {"--all", [] {}, {"-r", "--quality", "80", "--all", fotos_}, "Se redujeron 3 de 3 fotos: ", 0},
        {"the record damaged", [&] { std::ofstream(out + "/" + kRunSettingsFileName) << "basura"; },
         {"-r", "--quality", "80", fotos_}, "Se redujeron 3 de 3 fotos: ", 0},
        {"the same again", [] {}, {"-r", "--quality", "80", fotos_}, "Se redujeron 0 de 0 fotos. ", 3},
    };
    for (const auto& c : reruns) {
        SCOPED_TRACE(c.why);
        c.change();
        const ToolRun run = Start(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, c.start.size()), c.start);
        const std::string folderPart = (c.upToDate == 3 ? "No se guardó ninguna foto en la carpeta: " : kSavedIn) + out + "\n";
        const std::string ending = (c.upToDate ? UpToDateLine(c.upToDate) + " " : "") + folderPart;
        EXPECT_TRUE(run.out.ends_with(". " + ending)) << run.out;
    }
    EXPECT_EQ(ReadAll(out + "/" + kRunSettingsFileName),
              "redumiro-ajustes 1\ncaja=600x400\ncalidad=80\npeso_max=0\nmetadatos=date\n");
}

// Copy names clash only within one folder: the same names in two subfolders keep theirs. The
// photos are JPEGs whatever their names (a photo is read by its content).
TEST_F(BatchToolTest, CopyNamesClashOnlyWithinOneSubfolder)
{
    for (const char* name : {"a/IMG_1.HEIC", "a/IMG_1.JPG", "b/IMG_1.HEIC", "b/img_1.png", "c/IMG_1.HEIC"}) {
        fs::create_directories(fs::path(fotos_ + "/" + name).parent_path());
        WriteTestJpeg(fotos_ + "/" + name, 90, 60, Seeded(1));
    }
    const ToolRun run = Start({"--recursive", fotos_});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(TreeOf(fotos_ + "/redumiro_600x400"),
              (std::vector<std::string>{"a/", "a/IMG_1.HEIC.jpg", "a/IMG_1.JPG", "b/", "b/IMG_1.HEIC.jpg",
                                        "b/img_1.png.jpg", "c/", "c/IMG_1.jpg"}));
}

// A list of photos: each copy beside its photo, or all under --output mirroring the paths as
// listed; copies of ours in the list are left out, a photo listed twice is taken once.
TEST_F(BatchToolTest, ListedPhotosGoBesideThemOrUnderOneFolder)
{
    for (const char* name : {"a/x.jpg", "a/b/y.jpg", "c/z.jpg", "c/redumiro_600x400/z.jpg"}) {
        fs::create_directories(fs::path(fotos_ + "/" + name).parent_path());
        WriteTestJpeg(fotos_ + "/" + name, 900, 600, Seeded(1));
    }
    const std::string list = root_ + "/lista";
    std::ofstream(list) << fotos_ << "/a/x.jpg\n" << fotos_ << "/a/b/y.jpg\n\n" << fotos_ << "/c/redumiro_600x400/z.jpg\n"
                        << fotos_ << "/c/z.jpg\n" << fotos_ << "/./c//z.jpg";
    const ToolRun beside = Start({"--files-from", list});
    EXPECT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_TRUE(beside.out.starts_with("Se redujeron 3 de 3 fotos: ")) << beside.out;
    const std::string ending = std::string(" ").append(SkippedCopiesLine(1)).append(" ").append(
        BesideTheirPhotosLine(3, 600, 400)).append("\n");
    EXPECT_TRUE(beside.out.ends_with(ending)) << beside.out;
    for (const char* copy : {"a/redumiro_600x400/x.jpg", "a/b/redumiro_600x400/y.jpg", "c/redumiro_600x400/z.jpg"})
        EXPECT_EQ(InspectJpegFile(fotos_ + "/" + copy).width, 600) << copy;
    EXPECT_FALSE(fs::exists(fotos_ + "/c/redumiro_600x400/redumiro_600x400"));

    // Relative paths are mirrored as given, an absolute one without its first "/".
    std::ofstream(list, std::ios::trunc) << "fotos/a/x.jpg\n./fotos/a/b/y.jpg\n" << fotos_ << "/c/z.jpg\n";
    const std::string copies = root_ + "/copias";
    beforeStart_ = [this] { [[maybe_unused]] const int changed = ::chdir(root_.c_str()); };
    const ToolRun mirrored = Start({"--files-from", list, "--output", copies});
    EXPECT_EQ(mirrored.exitCode, 0) << mirrored.err;
    EXPECT_EQ(mirrored.out.substr(mirrored.out.size() - copies.size() - kSavedIn.size() - 1), kSavedIn + copies + "\n");
    std::vector<std::string> expected = {"fotos/", "fotos/a/", "fotos/a/b/", "fotos/a/b/y.jpg", "fotos/a/x.jpg"};
    std::string at;
    for (const std::string& part : {fs::path(fotos_).relative_path().string() + "/c/z.jpg"}) {
        for (std::size_t slash = part.find('/'); slash != std::string::npos; slash = part.find('/', slash + 1))
            expected.push_back(part.substr(0, slash + 1));
        expected.push_back(part);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TreeOf(copies), expected);

    // ".." cannot be mirrored inside the folder: refused, naming the entry, before anything is written.
    fs::remove_all(copies);
    std::ofstream(list, std::ios::trunc) << "fotos/a/x.jpg\nfotos/../fotos/c/z.jpg\n";
    const ToolRun up = Start({"--files-from", list, "--output", copies});
    EXPECT_EQ(up.exitCode, 2);
    EXPECT_EQ(up.err, "Error, la ruta de la línea 2 de la lista sube de carpeta con \"..\": fotos/../fotos/c/z.jpg\n"
                      "Con --output las copias reflejan las rutas tal como se dan, y \"..\" saldría de la carpeta " +
                          copies + "; no se reduce ninguna.\n");
    EXPECT_FALSE(fs::exists(copies));
}

// The recipe of the README, on this machine: GNU parallel hands the NUL-separated list to several
// runs at once, each given its share on standard input.
TEST_F(BatchToolTest, ParallelSharesAListAmongSeveralRuns)
{
    if (std::system("parallel --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
    if (kEmulated)
        GTEST_SKIP() << "the program runs under an emulator that parallel cannot start";
    std::vector<std::string> photos;
    for (const char* folder : {"2023", "2024/marzo", "2024/mayo"})
        for (int i = 0; i < 4; ++i) {
            photos.push_back(std::string(folder) + "/" + std::to_string(i) + ".jpg");
            fs::create_directories(fotos_ + "/" + folder);
            WriteTestJpeg(fotos_ + "/" + photos.back(), 300, 200, Seeded(i + 1));
        }
    const std::string command = "cd '" + fotos_ + "' && find . -name '*.jpg' -print0 | parallel -0 --pipe --recend '\\0' -N 3 '" +
                                std::string(kProgram) + "' --size 150x100 --files-from - -0 >'" + root_ + "/salida' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(root_ + "/salida");
    for (const std::string& photo : photos) {
        const std::string copy = fotos_ + "/" + std::string(FolderPart(photo)) + "/redumiro_150x100/" + std::string(LastPart(photo));
        EXPECT_EQ(InspectJpegFile(copy).width, 150) << copy;
    }
    // Four runs of three photos each, each with its own closing line.
    const std::string output = ReadAll(root_ + "/salida");
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 4) << output;
}

// Killed in the middle of a tree, the next run finishes what is left, redoing nothing the first
// one completed, and no temporary file stays in any folder of the output tree.
TEST_P(KilledRunTest, KilledInTheMiddleOfATreeTheNextRunFinishesTheRest)
{
    withoutUnnamedFiles = GetParam();
    std::vector<std::string> photos;
    for (const char* folder : {"a", "a/b", "c"})
        for (int i = 0; i < 3; ++i) {
            fs::create_directories(fotos_ + "/" + folder);
            photos.push_back(std::string(folder) + "/" + std::to_string(i) + ".jpg");
            WriteTestJpeg(fotos_ + "/" + photos.back(), 1600, 1200, Seeded(static_cast<int>(photos.size())));
        }
    const std::string out = fotos_ + "/redumiro_300x200";
    fs::create_directories(out + "/a");
    {
        FolderWatch watch(out + "/a");
        const pid_t pid = Spawn({"--recursive", "--size", "300x200", "--jobs", "2", fotos_});
        // Until the first copy is in place (a temporary file may come first): the run is under way.
        const auto copyIn = [&] {
            const std::vector<std::string> names = Entries(out + "/a");
            return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.front() != '.'; });
        };
        while (!copyIn())
            watch.Next();
        ::kill(pid, SIGKILL);
        Finish(pid);
    }
    std::size_t done = 0;
    for (const std::string& photo : photos)
        done += fs::exists(out + "/" + photo);
    ASSERT_GT(done, 0u);
    ASSERT_LT(done, photos.size()) << "the run ended before it was killed";

    const ToolRun rest = Start({"-r", "--size", "300x200", fotos_});
    EXPECT_EQ(rest.exitCode, 0) << rest.err;
    const std::size_t left = photos.size() - done;
    EXPECT_EQ(rest.out.rfind(CountLine(left, left).substr(0, CountLine(left, left).size() - 1) + ":", 0), 0u) << rest.out;
    EXPECT_NE(rest.out.find(UpToDateLine(done)), std::string::npos) << rest.out;
    std::vector<std::string> expected = {"a/", "a/b/", "c/"};
    expected.insert(expected.end(), photos.begin(), photos.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TreeOf(out), expected);
    for (const std::string& photo : photos)
        EXPECT_EQ(InspectJpegFile(out + "/" + photo).width, 266) << photo;
}

} // namespace
} // namespace redumiro::testing
