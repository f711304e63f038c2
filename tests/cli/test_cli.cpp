// Reading the tool's arguments and drawing its progress line.
#include "BatchCommand.h"
#include "TempFolder.h"
#include "TerminalProgress.h"
#include "errors.h"
#include "jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace redumiro::cli {
namespace {

// The exact texts ParseSize returns; an empty string means the size was read.
const char kWidthNotNumber[] = "El ancho máximo en pixeles debe ser un número entero!";
const char kHeightNotNumber[] = "El alto máximo en pixeles debe ser un número entero!";
const char kWidthTooSmall[] = "El ancho máximo es inferior a 3 pixeles!!!";
const char kHeightTooSmall[] = "El alto máximo es inferior a 3 pixeles!!!";

// One input to ParseSize, the message expected (empty on success) and the two sides expected; a
// refused size must leave both at 0.
struct SizeCase {
    const char* text;
    const char* error;
    std::int32_t width, height;
};

TEST(ParseSize, ReadsBothSidesOrNamesTheFirstProblem)
{
    // A "$" prefix, like "0x", reads a side as hexadecimal: 258 in hexadecimal is 600 and 190 is
    // 400. A width beyond std::int32_t, as 99999999999, is no number at all, while -5 is read as a
    // number and refused as under 3.
    const SizeCase cases[] = {
        {"600x400", "", 600, 400},
        {"0600x400", "", 600, 400},       // the number counts, not the typed text
        {"3X3", "", 3, 3},                // smallest box
        {"$258x$190", "", 600, 400},
        {"0x258x0x190", "", 600, 400},    // "x" is also a hexadecimal prefix
        {" 800x 600", "", 800, 600},
        {"2x400", kWidthTooSmall, 0, 0},
        {"600x2", kHeightTooSmall, 0, 0},
        {"-5x400", kWidthTooSmall, 0, 0},
        {"abcx1", kWidthNotNumber, 0, 0},  // only the width is reported
        {"600x", kHeightNotNumber, 0, 0},
        {"600", kHeightNotNumber, 0, 0},
        {"x400", kWidthNotNumber, 0, 0},
        {"", kWidthNotNumber, 0, 0},
        {"600x400x", kHeightNotNumber, 0, 0},
        {"99999999999x400", kWidthNotNumber, 0, 0},
    };
    for (const SizeCase& c : cases) {
        // Starting both sides at 0 checks that a refused size writes neither of them.
        std::int32_t width = 0, height = 0;
        EXPECT_EQ(ParseSize(c.text, width, height), c.error) << "size: " << c.text;
        EXPECT_EQ(width, c.width) << "size: " << c.text;
        EXPECT_EQ(height, c.height) << "size: " << c.text;
    }
}

// The expectations bound the request by the file count and by whole multiples of kMemoryPerJob: 2
// * kMemoryPerJob - 1 bytes allows one job, while unknown memory (0) leaves the request bounded
// only by the files, and no files or too little memory still give 1, never 0.
TEST(JobsToRun, NeverMoreThanFilesOrMemoryAllow)
{
    constexpr std::uint64_t MB = 1ull << 20;
    const struct {
        const char* why;
        unsigned wanted;
        std::size_t files;
        std::uint64_t memory;
        unsigned expected;
    } cases[] = {
        {"as asked", 2, 25, 8192 * MB, 2},
        {"no more than the files", 100000, 3000, 0, 3000},
        {"memory bounds a huge request", 100000, 3000, 8192 * MB, 64},
        {"memory below one job still runs one", 8, 25, 10 * MB, 1},
        {"just under two jobs of memory", 8, 25, 2 * kMemoryPerJob - 1, 1},
        {"no files", 4, 0, 8192 * MB, 1},
        {"memory unknown", 4, 25, 0, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JobsToRun(c.wanted, c.files, c.memory), c.expected) << c.why;
}

TEST(ParseArguments, ReadsOptionsInEitherFormAndTheFolder)
{
    BatchOptions options;
    // The folder may follow the options, and an option takes its value as the next argument or
    // after "=".
    EXPECT_EQ(ParseArguments({"--size", "800x600", "--jobs=3", "--quiet", "--metadata", "camera", "/fotos/"}, options),
              "");
    EXPECT_EQ(options.folder, "/fotos");  // trailing separator dropped
    EXPECT_EQ(options.width, 800);
    EXPECT_EQ(options.height, 600);
    EXPECT_EQ(options.jobs, 3u);
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.copy.metadata, TMetadataChoice::camera);
    // Every name MetadataChoiceName gives is accepted by --metadata and maps back to the same
    // choice.
    for (const TMetadataChoice choice : kMetadataChoices) {
        BatchOptions named;
        EXPECT_EQ(ParseArguments({std::string("--metadata=") + MetadataChoiceName(choice), "a"}, named), "");
        EXPECT_EQ(named.copy.metadata, choice);
    }

    BatchOptions defaults;
    // "--" ends the options, so "-raro" is taken as the folder and not as an unknown option.
    EXPECT_EQ(ParseArguments({"--", "-raro"}, defaults), "");
    EXPECT_EQ(defaults.folder, "-raro");
    EXPECT_EQ(defaults.width, 600);
    EXPECT_EQ(defaults.height, 400);
    EXPECT_EQ(defaults.jobs, 0u);
    EXPECT_EQ(defaults.copy.metadata, TMetadataChoice::date);

    BatchOptions root;
    // Trailing separators are dropped down to the root itself: "///" becomes "/".
    EXPECT_EQ(ParseArguments({"///"}, root), "");
    EXPECT_EQ(root.folder, "/");
}

TEST(ParseArguments, RejectsWhatItCannotRead)
{
    // Argument text quoted in a message has its newline written as the two characters backslash
    // and n. The folder is required only after the options are read, so "--size" with no value
    // reports the missing value, not the missing folder.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "Falta la carpeta."},
        {{"a", "b"}, "Sobra un argumento: b"},
        {{"a", "b\nError falso"}, "Sobra un argumento: b\\nError falso"},  // cannot forge a line
        {{"--size"}, "Falta el valor de --size."},
        {{"--size=2x400", "a"}, kWidthTooSmall},
        {{"--jobs", "0", "a"}, "El número de trabajos debe ser un número entero de al menos 1!"},
        {{"--jobs", "dos", "a"}, "El número de trabajos debe ser un número entero de al menos 1!"},
        {{"--sizes", "a"}, "Opción desconocida: --sizes"},
        {{"--metadata"}, "Falta el valor de --metadata."},
        {{"--metadata", "gps", "a"}, "Valor no válido de --metadata: \"gps\" (debe ser none, date o camera)."},
        {{"--metadata=Date", "a"}, "Valor no válido de --metadata: \"Date\" (debe ser none, date o camera)."},
        {{"--metadata=", "a"}, "Valor no válido de --metadata: \"\" (debe ser none, date o camera)."},
        {{"--quality", "0", "a"}, "La calidad debe ser un número entero de 1 a 100: 0"},
        {{"--quality", "9\n1", "a"}, "La calidad debe ser un número entero de 1 a 100: 9\\n1"},
        {{"--max-size"}, "Falta el valor de --max-size."},
        {{"--preset", "Nada", "a"}, "No hay ningún ajuste llamado: Nada (los ajustes son: Correo, Mensajería, Web, Archivo)"},
    };
    for (const auto& [args, error] : cases) {
        BatchOptions options;
        EXPECT_EQ(ParseArguments(args, options), error) << "first argument: "
                                                         << (args.empty() ? "" : args[0]);
    }
    // --help needs no folder: it sets help instead of failing on the folder that is missing.
    BatchOptions help;
    EXPECT_EQ(ParseArguments({"--help"}, help), "");
    EXPECT_TRUE(help.help);
}

// Of a preset and an option, the one written later wins; the settings file is read only for a
// name that is no shipped preset's.
TEST(ParseArguments, PresetAndTheOptionsItSetsInTheirOrder)
{
    struct Case {
        std::vector<std::string> args;
        std::int32_t width, height;
        int quality;
        std::uint64_t maxBytes;
        int reads;
    };
    // Names match whatever their case and surrounding spaces, and "Mensajeria" matches without its
    // accent; "1,5 MB" is read with a decimal comma as 1500000 bytes; a shipped preset's name
    // never calls the reader, so reads stays 0 in every case but the user's own preset.
    const Case cases[] = {
        {{"a"}, 600, 400, 90, 0, 0},
        {{"--quality", "35", "--max-size=1,5 MB", "a"}, 600, 400, 35, 1500000, 0},
        {{"--preset", "Correo", "a"}, 1600, 1200, 90, 500000, 0},
        {{"--preset", "correo", "--quality=70", "--max-size", "0", "a"}, 1600, 1200, 70, 0, 0},
        {{"--quality=70", "--size", "800x600", "--preset", "CORREO", "a"}, 1600, 1200, 90, 500000, 0},
        {{"--preset", "Mensajeria", "--size", "640x640", "a"}, 640, 640, 85, 0, 0},
        {{"--preset", "  mi blog ", "a"}, 300, 200, 55, 250000, 1},
    };
    for (const Case& c : cases) {
        int reads = 0;
        // Stands in for the settings file: it counts its calls and offers one user preset, 300x200
        // at quality 55 with a limit of 250000 bytes, named "Mi blog".
        const TReadSettings readSettings = [&reads] {
            ++reads;
            TSettings settings{"600", "400", ""};
            settings.Set("preset.1", "300x200;55;250000;Mi blog");
            return std::optional<TSettings>(settings);
        };
        BatchOptions options;
        // Every case names a folder, so each call must succeed before its values are compared.
        EXPECT_EQ(ParseArguments(c.args, options, readSettings), "") << c.args[0] << " " << c.args[1];
        EXPECT_EQ(options.width, c.width) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(options.height, c.height) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(options.encoding.quality, c.quality) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(options.encoding.maxBytes, c.maxBytes) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(reads, c.reads) << c.args[0] << " " << c.args[1];
    }
    // A settings file that cannot be read is said so, for the preset that needed it.
    BatchOptions options;
    // The reader's EInOutError comes back as the returned error text instead of leaving
    // ParseArguments.
    EXPECT_EQ(ParseArguments({"--preset", "Mío", "a"}, options,
                             []() -> std::optional<TSettings> { throw EInOutError("No se pudo leer: redumiro.ini"); }),
              "No se pudo leer: redumiro.ini");
}

// One progress line: files done and in all, the file being reduced, seconds elapsed, the terminal
// width in columns and the exact text expected.
struct LineCase {
    const char* name;
    std::size_t done, total;
    const char* current;
    double seconds;
    int columns;
    const char* expected;
};

TEST(FormatProgressLine, FitsTheTerminalWidth)
{
    // No expected line is longer than columns - 1: the prefix up to the name is 36 characters, so
    // 49 columns fit "una_foto.jpg" in 48, and at 50 a 22-character name is cut to 10 characters
    // plus "...". 5 of 20 fills 5 of the 20 cells, a total of 0 shows the bar full, 42.9 s is
    // truncated to 00:42, and 3725 s shows hours as 1:02:05. Names are cut by UTF-8 characters.
    const LineCase cases[] = {
        {"start", 0, 20, "playa.jpg", 0, 80, "[....................]  0/20  00:00  playa.jpg"},
        {"quarter", 5, 20, "", 42.9, 80, "[#####...............]  5/20  00:42"},
        {"done", 3, 3, "", 3725, 80, "[####################]  3/3  1:02:05"},
        {"no files", 0, 0, "", 0, 80, "[####################]  0/0  00:00"},
        {"long name cut", 1, 2, "una_foto_muy_larga.jpg", 0, 50,
         "[##########..........]  1/2  00:00  una_foto_m..."},
        {"name fits exactly", 1, 2, "una_foto.jpg", 0, 49,
         "[##########..........]  1/2  00:00  una_foto.jpg"},
        {"utf8 counted by characters", 1, 2, "\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1.jpg", 0, 45,
         "[##########..........]  1/2  00:00  \xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1..."},
        {"control characters escaped", 1, 2, "a\x1b[2Jb\n.jpg", 0, 80,
         "[##########..........]  1/2  00:00  a\\x1B[2Jb\\n.jpg"},
        {"C1 control, raw or encoded, escaped", 1, 2, "a\x9b" "2J\xc2\x9b" "2J.jpg", 0, 80,
         "[##########..........]  1/2  00:00  a\\x9B2J\\u009B2J.jpg"},
        {"direction override escaped", 1, 2, "foto\xe2\x80\xaegpj.exe", 0, 80,
         "[##########..........]  1/2  00:00  foto\\u202Egpj.exe"},
        {"narrow terminal", 1, 2, "playa.jpg", 0, 11, "[#########"},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(FormatProgressLine(c.done, c.total, c.current, c.seconds, c.columns), c.expected)
            << c.name;
}

// The progress line failing (its terminal gone, say) on whichever worker reports a file: the
// failure reaches the caller once every worker has stopped, instead of ending the program.
class FailingObserver : public BatchObserver {
public:
    // Only FileFinished throws, so the failure always comes from the worker that reports a
    // finished file.
    void Started(std::size_t) override {}
    void FileStarted(const std::string&) override {}
    void FileFinished(const std::string&, bool) override { throw std::runtime_error("terminal gone"); }
    void Finished() override {}
};

TEST(RunBatch, ObserverFailureOnAnyWorkerReachesTheCaller)
{
    // Six distinct photos, so that a run with several jobs has files for more than one worker to
    // report.
    redumiro::testing::TempFolder folder;
    for (int i = 0; i < 6; ++i)
        redumiro::testing::WriteTestJpeg(folder.File(std::to_string(i) + ".jpg"), 160, 120,
                                         {.quality = 92, .pattern = redumiro::testing::TestPattern::Tiles,
                                          .seed = static_cast<unsigned>(i + 1)});
    // With one worker or several, RunBatch must return the observer's std::runtime_error to the
    // caller.
    for (unsigned jobs : {1u, 2u, 4u}) {
        SCOPED_TRACE(std::to_string(jobs) + " jobs");
        BatchOptions options;
        options.folder = folder.Path();
        options.width = 40;
        options.height = 30;
        options.jobs = jobs;
        std::ostringstream out, err;
        FailingObserver observer;
        EXPECT_THROW(RunBatch(options, out, err, &observer), std::runtime_error);
    }
}

// exitCode starts at -1, so a run that never set it cannot pass for a real exit code.
struct FolderRunOutput {
    int exitCode = -1;
    std::string out, err;
};

// Runs the batch in this process with a 40x30 box and no observer, keeping both streams as
// strings.
FolderRunOutput RunOn(const std::string& folder)
{
    BatchOptions options;
    options.folder = folder;
    options.width = 40;
    options.height = 30;
    std::ostringstream out, err;
    FolderRunOutput run;
    run.exitCode = RunBatch(options, out, err, nullptr);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Good files are real 80x60 JPEGs; bad ones are only text under a .jpg name, so each must fail.
void WritePhotos(redumiro::testing::TempFolder& folder, int good, int bad)
{
    for (int i = 0; i < good; ++i)
        redumiro::testing::WriteTestJpeg(folder.File("buena" + std::to_string(i) + ".jpg"), 80, 60);
    for (int i = 0; i < bad; ++i)
        std::ofstream(folder.File("rota" + std::to_string(i) + ".jpg")) << "no es un JPEG";
}

// Both count lines agree in number with their counts: "1 foto" and "se redujo" / "se pudo" for
// one, the plural otherwise.
TEST(RunBatch, CountLinesInTheSingularForOne)
{
    struct Case { int good, bad; const char* out; const char* failed; };
    // Each case gives the start of standard output and the last line of standard error, or nullptr
    // where standard error must stay empty; a count of 0 takes the plural verb, as in "0 de 1".
    const Case cases[] = {
        {0, 1, "Se redujeron 0 de 1 foto. ", "No se pudo reducir 1 de 1 foto."},
        {1, 0, "Se redujo 1 de 1 foto: de ", nullptr},
        {1, 2, "Se redujo 1 de 3 fotos: de ", "No se pudieron reducir 2 de 3 fotos."},
        {2, 1, "Se redujeron 2 de 3 fotos: de ", "No se pudo reducir 1 de 3 fotos."},
    };
    for (const Case& c : cases) {
        redumiro::testing::TempFolder folder;
        WritePhotos(folder, c.good, c.bad);
        const FolderRunOutput run = RunOn(folder.Path());
        // Any failed photo gives kExitSomeFailed; only a run with no failure gives
        // kExitAllWritten.
        EXPECT_EQ(run.exitCode, c.bad ? kExitSomeFailed : kExitAllWritten);
        // rfind from position 0 returns 0 only when out starts with the text, so this is a prefix
        // check.
        EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
        if (c.failed)
            EXPECT_TRUE(run.err.ends_with("\n" + std::string(c.failed) + "\n")) << run.err;
        else
            EXPECT_EQ(run.err, "");
    }
}

// A photo cut short is reduced from what it holds and counts as written (exit code 0), and the
// run says which one it was and that only its readable part was reduced.
TEST(RunBatch, PhotoCutShortIsWrittenAndNamedWithANote)
{
    redumiro::testing::TempFolder folder;
    WritePhotos(folder, 1, 0);
    // The picture is encoded in memory, and only the first half of its bytes is written, so the
    // JPEG ends early.
    const std::vector<std::uint8_t> whole = redumiro::testing::EncodeFixture(
        redumiro::testing::PhotoLikePicture(400, 300, 3, 8));
    std::ofstream(folder.File("cortada.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size() / 2));
    const FolderRunOutput run = RunOn(folder.Path());
    EXPECT_EQ(run.exitCode, kExitAllWritten);
    EXPECT_EQ(run.err, "Aviso, la foto está incompleta: " + folder.File("cortada.jpg") +
                           "\nSolo se redujo la parte que se pudo leer.\n");
    EXPECT_EQ(run.out.rfind("Se redujeron 2 de 2 fotos: de ", 0), 0u) << run.out;
    // A 400-pixel width into the 40x30 box is divided by 10, so the copy of the readable part must
    // be 40 wide, in the folder named after the box.
    EXPECT_EQ(redumiro::testing::InspectJpegFile(folder.File("redumiro_40x30/cortada.jpg")).width, 40);
}

} // namespace
} // namespace redumiro::cli
