// Presets: the shipped ones, the person's own saved in the settings file and read back, damaged
// lines, files of earlier versions, and the quality and size limit used last.
#include "presets.h"

#include "TempFolder.h"
#include "clear_message.h"
#include "errors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace redumiro {
namespace {

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Presets, ShippedOnesAreValidAndFoundByTheirNamesAsTyped)
{
    for (const TPreset& preset : ShippedPresets()) {
        EXPECT_GE(preset.width, 3) << preset.name;
        EXPECT_GE(preset.height, 3) << preset.name;
        EXPECT_GE(preset.quality, 1) << preset.name;
        EXPECT_LE(preset.quality, 100) << preset.name;
        EXPECT_EQ(FindPreset({}, preset.name), preset);
    }
    const struct {
        const char* typed;
        const char* found;
    } typings[] = {{"correo", "Correo"}, {"MENSAJERIA", "Mensajería"}, {"mensajería", "Mensajería"},
                   {" MensajerÍa ", "Mensajería"}, {"wEb", "Web"}, {"archivo", "Archivo"}};
    for (const auto& t : typings) {
        const std::optional<TPreset> preset = FindPreset({}, t.typed);
        ASSERT_TRUE(preset) << t.typed;
        EXPECT_EQ(preset->name, t.found);
    }
    EXPECT_FALSE(FindPreset({}, "Corre"));
    EXPECT_FALSE(SamePresetName("año", "ano")) << "ñ is a letter of its own";
}

// Saved through the settings file and read back by a fresh read, in order, names with any
// character, a replaced preset in its place; the first three lines never move.
TEST(Presets, SavedInTheSettingsFileAndReadBack)
{
    testing::TempFolder folder;
    const std::string path = folder.File("redumiro.ini");
    TSettings settings{"800", "600", "/home/ana/fotos"};
    settings.Set("window.x", "10");
    const std::vector<TPreset> mine = {
        {"Foro del barrio", 800, 600, 80, 150000},
        {"Álbum; 10 x 15 cm = ñoño", 1800, 1200, 95, 0},
        {"Trámites", 1024, 1024, 70, 200000},
    };
    for (const TPreset& preset : mine)
        SavePreset(settings, preset);
    WriteSettingsFile(path, settings);
    EXPECT_TRUE(FileText(path).starts_with("800\r\n600\r\n/home/ana/fotos\r\nwindow.x=10\r\n"));

    TSettings read = ReadSettingsFile(path).value();
    EXPECT_EQ(SavedPresets(read), mine);
    std::vector<TPreset> all = ShippedPresets();
    all.insert(all.end(), mine.begin(), mine.end());
    EXPECT_EQ(AllPresets(read), all);
    EXPECT_EQ(PresetNamed(read, "tramites"), mine[2]);

    // The same name, other letters and blanks: replaced where it was.
    SavePreset(read, {"  FORO DEL BARRIO ", 640, 480, 60, 90000});
    RemovePreset(read, "álbum; 10 x 15 cm = ñoño");
    SavePreset(read, {"Nuevo", 300, 300, 50, 0});
    WriteSettingsFile(path, read);
    const std::vector<TPreset> expected = {
        {"FORO DEL BARRIO", 640, 480, 60, 90000},
        mine[2],
        {"Nuevo", 300, 300, 50, 0},
    };
    read = ReadSettingsFile(path).value();
    EXPECT_EQ(SavedPresets(read), expected);
    EXPECT_EQ(read.width, "800");
    EXPECT_EQ(read.lastFolder, "/home/ana/fotos");
    EXPECT_EQ(read.Value("window.x"), "10");
    EXPECT_FALSE(RemovePreset(read, "Correo")) << "shipped presets stay";
    EXPECT_FALSE(RemovePreset(read, "Álbum; 10 x 15 cm = ñoño"));
}

// A file written before presets existed: three lines, no presets of the person's, the defaults.
TEST(Presets, OldSettingsFileReadsWithTheDefaults)
{
    testing::TempFolder folder;
    const std::string path = folder.File("redumiro.ini");
    std::ofstream(path, std::ios::binary) << "1024\r\n768\r\n/home/ana/fotos\r\n";
    TSettings settings = ReadSettingsFile(path).value();
    EXPECT_TRUE(SavedPresets(settings).empty());
    EXPECT_EQ(AllPresets(settings), ShippedPresets());
    EXPECT_EQ(RememberedQuality(settings), 90);
    EXPECT_EQ(RememberedMaxBytes(settings), 0u);

    SavePreset(settings, {"Mío", 1024, 768, 75, 300000});
    RememberQuality(settings, 75);
    RememberMaxBytes(settings, 300000);
    WriteSettingsFile(path, settings);
    EXPECT_EQ(FileText(path),
              "1024\r\n768\r\n/home/ana/fotos\r\npreset.1=1024x768;75;300000;Mío\r\ncopy.quality=75\r\n"
              "copy.max_size=300000\r\n");
    settings = ReadSettingsFile(path).value();
    EXPECT_EQ(RememberedQuality(settings), 75);
    EXPECT_EQ(RememberedMaxBytes(settings), 300000u);
}

// Lines this version cannot read are left out of the presets but kept in the file, and a new
// preset never takes their keys.
TEST(Presets, DamagedLinesAreIgnoredAndKept)
{
    const char* damaged[] = {
        "800x600;80;150000",              // no name
        "800x600;80;150000;",             // empty name
        "800x600;80;150000; Foro",        // blanks around the name
        "800;600;80;150000;Foro",         // no "x"
        "800x600;80;Foro",                // a field missing
        "800x2;80;0;Foro",                // a side below 3
        "800x99999999999;80;0;Foro",      // a side past 32 bits
        "-800x600;80;0;Foro",             // a sign
        "800x600;0;0;Foro",               // quality 0
        "800x600;101;0;Foro",             // quality 101
        "800x600;80;-1;Foro",             // negative limit
        "800x600;80;18446744073709551616;Foro",  // a limit past 64 bits
        "800x600;80; 5;Foro",             // a blank in a number
        "800x600;80;0;Correo",            // a shipped preset's name
        "800x600;80;0;Foro\tviejo",       // a control character
        "800x600;80;0;Un nombre de más de cuarenta letras, demasiado largo",
    };
    TSettings settings{"600", "400", ""};
    settings.Set("preset.1", "640x480;70;0;Bueno");
    int number = 2;
    for (const char* line : damaged)
        settings.Set("preset." + std::to_string(number++), line);
    settings.Set("preset.90", "700x700;70;0;bueno");  // the name of an earlier line
    settings.Set("preset.1000000000", "700x700;70;0;Lejos");  // a number of ten digits: not a preset's key
    const TSettings before = settings;
    EXPECT_EQ(SavedPresets(settings), (std::vector<TPreset>{{"Bueno", 640, 480, 70, 0}}));

    SavePreset(settings, {"Otro", 500, 500, 60, 0});
    EXPECT_EQ(settings.Value("preset.91"), "500x500;60;0;Otro");
    for (const auto& [key, value] : before.more)
        EXPECT_EQ(settings.Value(key), value) << key;
    // Taken in the order of the numbers, not of the lines.
    settings.Set("preset.0", "300x300;50;0;Primero");
    EXPECT_EQ(SavedPresets(settings).front().name, "Primero");
}

TEST(Presets, RefusedWithTheirReasonAndNothingChanged)
{
    const struct {
        const char* name;
        TPreset preset;
        const char* message;
    } cases[] = {
        {"no name", {"", 800, 600, 80, 0}, "El ajuste necesita un nombre"},
        {"blanks only", {"   ", 800, 600, 80, 0}, "El ajuste necesita un nombre"},
        {"41 letters",
         {"ááááááááááááááááááááááááááááááááááááááááá", 800, 600, 80, 0},
         "El nombre del ajuste es demasiado largo (40 letras como máximo): á"},
        {"line break", {"Foro\nviejo", 800, 600, 80, 0},
         "El nombre del ajuste no puede llevar saltos de línea ni caracteres de control: Foro\\nviejo"},
        {"shipped name", {"mensajeria", 800, 600, 80, 0},
         "Ya hay un ajuste del programa llamado mensajeria: elija otro nombre"},
        {"narrow box", {"Foro", 2, 600, 80, 0}, "El tamaño máximo del ajuste debe ser de al menos 3 x 3 píxeles"},
        {"low box", {"Foro", 800, 0, 80, 0}, "El tamaño máximo del ajuste debe ser de al menos 3 x 3 píxeles"},
        {"quality 0", {"Foro", 800, 600, 0, 0}, "La calidad del ajuste debe estar entre 1 y 100"},
        {"quality 101", {"Foro", 800, 600, 101, 0}, "La calidad del ajuste debe estar entre 1 y 100"},
    };
    TSettings settings{"600", "400", ""};
    SavePreset(settings, {"Foro", 640, 480, 70, 0});
    const TSettings before = settings;
    for (const auto& c : cases) {
        try {
            SavePreset(settings, c.preset);
            ADD_FAILURE() << c.name << ": saved";
        } catch (const EConvertError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << c.name << ": " << e.what();
            EXPECT_TRUE(testing::IsClearMessage(e.what()));
        }
        EXPECT_EQ(settings, before) << c.name;
    }
    SavePreset(settings, {"áááááááááááááááááááááááááááááááááááááááá", 800, 600, 80, 0});  // 40 letters
    EXPECT_EQ(SavedPresets(settings).size(), 2u);
}

TEST(Presets, UnknownNameListsThePresets)
{
    TSettings settings;
    SavePreset(settings, {"Foro", 640, 480, 70, 0});
    try {
        PresetNamed(settings, "Facebook");
        FAIL() << "no error raised";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(),
                     "No hay ningún ajuste llamado: Facebook (los ajustes son: Correo, Mensajería, Web, Archivo, Foro)");
    }
}

TEST(RememberedCopySettings, DamagedValuesReadAsTheDefaults)
{
    const struct {
        const char* text;
        int quality;
        std::uint64_t maxBytes;
    } cases[] = {
        {"1", 1, 1},
        {"100", 100, 100},
        {"101", 90, 101},
        {"0", 90, 0},
        {"", 90, 0},
        {"abc", 90, 0},
        {"-5", 90, 0},
        {" 80", 90, 0},
        {"80 ", 90, 0},
        {"8O", 90, 0},
        {"18446744073709551615", 90, UINT64_MAX},
        {"18446744073709551616", 90, 0},
    };
    for (const auto& c : cases) {
        TSettings settings;
        settings.Set("copy.quality", c.text);
        settings.Set("copy.max_size", c.text);
        EXPECT_EQ(RememberedQuality(settings), c.quality) << c.text;
        EXPECT_EQ(RememberedMaxBytes(settings), c.maxBytes) << c.text;
    }
}

// A size box in kilobytes never shows a stricter limit than the one set, and the chooser names
// the first preset whose values the boxes hold (a limit compared as the box holds it).
TEST(PresetInEffect, FirstPresetWhoseValuesTheBoxesHold)
{
    const struct { std::uint64_t bytes; int kilobytes; } limits[] = {
        {0, 0}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {500000, 500}, {999999000, 999999}, {UINT64_MAX, 999999},
    };
    for (const auto& l : limits)
        EXPECT_EQ(LimitKilobytes(l.bytes), l.kilobytes) << l.bytes;

    const std::vector<TPreset> presets = {
        {"Correo", 1600, 1200, 90, 500000}, {"Raro", 800, 600, 70, 250500}, {"Otro", 800, 600, 70, 251000}};
    const struct {
        std::int32_t width, height;
        int quality;
        std::uint64_t maxBytes;
        std::optional<std::size_t> found;
    } cases[] = {
        {1600, 1200, 90, 500000, 0},
        {1600, 1200, 90, 0, std::nullopt},
        {1600, 1200, 89, 500000, std::nullopt},
        {1600, 1199, 90, 500000, std::nullopt},
        {800, 600, 70, 251000, 1},  // 250500 bytes show as 251 kB: the first of the two
        {800, 600, 70, 250000, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetInEffect(presets, c.width, c.height, c.quality, c.maxBytes), c.found)
            << c.width << "x" << c.height << " " << c.quality << " " << c.maxBytes;
}

} // namespace
} // namespace redumiro
