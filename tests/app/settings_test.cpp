/*
 * Tests the settings layer. It picks the settings folder from APPDATA, then XDG, then the home
 * folder. It splits the file's text into its first three lines, and it writes and reads back the
 * CRLF file, raising EInOutError when the folder cannot be written.
 */
#include "settings.h"

#include "errors.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace redumiro {
namespace {

TEST(SettingsFolder, AppDataThenXdgThenHome)
{
    EXPECT_EQ(SettingsFolder("/a", "/x", "/h"), "/a");
    EXPECT_EQ(SettingsFolder(nullptr, "/x", "/h"), "/x");
    // An empty variable counts as unset, the same as null.
    EXPECT_EQ(SettingsFolder("", "/x", "/h"), "/x");
    EXPECT_EQ(SettingsFolder(nullptr, nullptr, "/h"), "/h/.config");
    EXPECT_EQ(SettingsFolder(nullptr, "", "/h"), "/h/.config");
    // With none of the three given, the home path is not simply empty; some other account folder
    // is used.
    EXPECT_NE(SettingsFolder(nullptr, nullptr, nullptr), "/.config") << "falls back to the account";
}

TEST(ParseSettings, LineEndsAndMissingLines)
{
    struct Case { const char* content; TSettings expected; };
    // Only "\n" ends a line, and a "\r" just before it is dropped, but a lone "\r" stays in the
    // text. Leading spaces are kept, lines past the third are ignored, and missing lines read as
    // empty.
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

TEST(SettingsFile, WritesThreeCrLfLinesAndReadsThemBack)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("redumiro.ini").toStdString();
    // A missing file gives nullopt, not three empty lines.
    EXPECT_FALSE(ReadSettingsFile(path).has_value());
    // The non-ASCII bytes are written unchanged and must compare equal after reading back.
    const TSettings s{"abc", "400", "/fotos/\xE9t\xE9"};
    WriteSettingsFile(path, s);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, "abc\r\n400\r\n/fotos/\xE9t\xE9\r\n");
    EXPECT_EQ(ReadSettingsFile(path), s);
}

TEST(SettingsFile, UnwritableFolderRaises)
{
    EXPECT_THROW(WriteSettingsFile("/nonexistent-folder-of-redumiro/redumiro.ini", {"1", "2", ""}),
                 EInOutError);
}

} // namespace
} // namespace redumiro
