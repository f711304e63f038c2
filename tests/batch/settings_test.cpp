#include "settings.h"

#include "TempFolder.h"
#include "errors.h"

#include <gtest/gtest.h>


#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace redumiro {
namespace {

TEST(SettingsFolder, AppDataThenXdgThenHome)
{
    EXPECT_EQ(SettingsFolder("/a", "/x", "/h"), "/a");
    EXPECT_EQ(SettingsFolder(nullptr, "/x", "/h"), "/x");
    EXPECT_EQ(SettingsFolder("", "/x", "/h"), "/x");
    EXPECT_EQ(SettingsFolder(nullptr, nullptr, "/h"), "/h/.config");
    EXPECT_EQ(SettingsFolder(nullptr, "", "/h"), "/h/.config");
    EXPECT_NE(SettingsFolder(nullptr, nullptr, nullptr), "/.config") << "falls back to the account";
}

TEST(ParseSettings, LineEndsAndMissingLines)
{
    struct Case { const char* content; TSettings expected; };
    const Case cases[] = {
        {"600\r\n400\r\n/fotos\r\n", {"600", "400", "/fotos"}},
        {"600\n400\n/fotos\n", {"600", "400", "/fotos"}},
        {"600\r\n400\n/fotos", {"600", "400", "/fotos"}},
        {"700\n300\n", {"700", "300", ""}},
        {"  700\n", {"  700", "", ""}},
        {"", {"", "", ""}},
        {"1\n2\n3\n4\n", {"1", "2", "3"}},
        {"a\rb\n2\n", {"a\rb", "2", ""}},
        {"\n\n/x\n", {"", "", "/x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSettings(c.content), c.expected) << c.content;
}

// Later settings are "key=value" lines after the three, which keep their places: an older file
// reads with every later setting missing, and lines an older version would ignore stay ignorable.
TEST(ParseSettings, KeyValueLinesAfterTheThird)
{
    const TSettings s = ParseSettings("600\r\n400\r\n/f\r\ncalidad=80\r\nsin igual\r\n=x\r\nclave rara=1\r\nruta=a=b\r\ncalidad=70\r\nvacio=\r\n");
    EXPECT_EQ(s.width, "600");
    EXPECT_EQ(s.lastFolder, "/f");
    EXPECT_EQ(s.Value("calidad"), "70") << "the last line of a key counts";
    EXPECT_EQ(s.Value("ruta"), "a=b") << "split at the first '='";
    EXPECT_EQ(s.Value("vacio"), "");
    EXPECT_EQ(s.Value("sin igual"), std::nullopt);
    EXPECT_EQ(s.Value("clave rara"), std::nullopt) << "not a key";
    EXPECT_EQ(s.more.size(), 3u);
    EXPECT_EQ(ParseSettings("600\n400\n").Value("calidad"), std::nullopt);
    // A key line in the first three places is a value of those lines, not a setting.
    const TSettings early = ParseSettings("a=1\n400\n");
    EXPECT_EQ(early.width, "a=1");
    EXPECT_TRUE(early.more.empty());
}

TEST(ParseSettings, MetadataChoiceOrItsDefault)
{
    const struct {
        const char* content;
        TMetadataChoice expected;
    } cases[] = {
        {"600\r\n400\r\n/f\r\n", TMetadataChoice::date},  // a file of an earlier version
        {"600\r\n400\r\n/f\r\ncopy.metadata=none\r\n", TMetadataChoice::none},
        {"600\r\n400\r\n/f\r\ncopy.metadata=camera\r\n", TMetadataChoice::camera},
        {"600\r\n400\r\n/f\r\ncopy.metadata=gps\r\n", TMetadataChoice::date},
        {"600\r\n400\r\n/f\r\ncopy.metadata=Fecha\r\n", TMetadataChoice::date},
        {"copy.metadata=none\r\n", TMetadataChoice::date},  // the first line is the width
    };
    for (const auto& c : cases)
        EXPECT_EQ(MetadataChoiceSetting(ParseSettings(c.content)), c.expected) << c.content;
}

TEST(SettingsFile, KeyValueLinesRoundTripAfterTheThreeLines)
{
    testing::TempFolder dir;
    const std::string path = dir.File("redumiro.ini");
    TSettings s{"600", "400", "/fotos", {}};
    s.Set("desconocida", "de una versión posterior");
    s.Set("calidad", "85");
    s.Set("desconocida", "otra");
    WriteSettingsFile(path, s);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, "600\r\n400\r\n/fotos\r\ndesconocida=otra\r\ncalidad=85\r\n");
    EXPECT_EQ(ReadSettingsFile(path), s);
    s.Erase("desconocida");
    EXPECT_EQ(FormatSettings(s), "600\r\n400\r\n/fotos\r\ncalidad=85\r\n");
}

TEST(SettingsFile, WritesThreeCrLfLinesAndReadsThemBack)
{
    testing::TempFolder dir;
    const std::string path = dir.File("redumiro.ini");
    EXPECT_FALSE(ReadSettingsFile(path).has_value());
    const TSettings s{"abc", "400", "/fotos/\xE9t\xE9"};
    WriteSettingsFile(path, s);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, "abc\r\n400\r\n/fotos/\xE9t\xE9\r\n");
    EXPECT_EQ(ReadSettingsFile(path), s);
}

TEST(SettingsFile, FolderThatCannotBeMadeRaises)
{
    testing::TempFolder dir;
    const std::string file = dir.File("archivo");
    std::ofstream(file) << "x";
    // A file stands where a folder would have to be created.
    EXPECT_THROW(WriteSettingsFile(file + "/config/redumiro.ini", {"1", "2", ""}), EInOutError);
}

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A fresh account has no configuration folder: it is made, with its parents, for the user alone.
TEST(SettingsFile, MissingFoldersAreCreatedPrivateToTheUser)
{
    testing::TempFolder dir;
    const std::string home = dir.Path();
    ::chmod(home.c_str(), 0755);
    const std::string path = home + "/.config/sub/redumiro.ini";
    {
        struct OpenUmask {  // would leave new folders open to everyone
            mode_t before = ::umask(0);
            ~OpenUmask() { ::umask(before); }
        } open;
        WriteSettingsFile(path, {"600", "400", ""});
    }
    EXPECT_EQ(ReadSettingsFile(path), (TSettings{"600", "400", ""}));
    EXPECT_EQ(ModeOf(home + "/.config"), 0700u);
    EXPECT_EQ(ModeOf(home + "/.config/sub"), 0700u);
    EXPECT_EQ(ModeOf(home), 0755u) << "a folder that existed keeps its mode";
}

// Bytes this process has read through system calls so far.
long long BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// Only the three lines are read: a file grown to a gigabyte behind them (or with no line end at
// all) costs a bounded read, not the whole file in memory.
TEST(SettingsFile, HugeFileIsReadOnlyAsFarAsItsLinesNeed)
{
    testing::TempFolder dir;
    const std::string path = dir.File("grande.ini");
    for (const std::string start : {"700\r\n300\r\n/fotos\r\n", "7"}) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << start;
        }
        // Sparse: a gigabyte of zero bytes that takes no room on the disk.
        ASSERT_EQ(::truncate(path.c_str(), 1LL << 30), 0);
        const long long before = BytesRead();
        ASSERT_GE(before, 0) << "no /proc/self/io";
        const std::optional<TSettings> read = ReadSettingsFile(path);
        EXPECT_LE(BytesRead() - before, 2LL << 20) << start;
        ASSERT_TRUE(read.has_value());
        if (start.size() > 1) {
            EXPECT_EQ(*read, (TSettings{"700", "300", "/fotos"}));
        } else {
            // An endless first line is cut where reading stops; no second or third line.
            EXPECT_EQ(read->width.substr(0, 1), "7");
            EXPECT_LE(read->width.size(), std::size_t{2} << 20);
            EXPECT_TRUE(read->height.empty() && read->lastFolder.empty());
        }
    }
}

} // namespace
} // namespace redumiro
