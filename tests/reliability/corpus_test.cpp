// Every file of the bad-input corpus through the two roads that read photos: the one-file
// reduction (as the folder run does it) and the window's "Seleccionar foto". Each ends as the
// manifest says, quickly, with a clear message when it fails and no file left behind.
#include "RecordingUI.h"
#include "ReducePhotoFile.h"
#include "TJPEGImage.h"
#include "TempFolder.h"
#include "corpus.h"
#include "controls.h"
#include "uredumiro.h"

#include <QDir>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace redumiro::testing {
namespace {

class CorpusTest : public ::testing::TestWithParam<CorpusCase> {
protected:
    void SetUp() override
    {
        setenv("APPDATA", settings.Path().c_str(), 1);
    }

    std::string Output(const std::string& name) const { return output.File(name); }

    // Loads `path` through the window's button, as the user would.
    void Load(TForm1& form, const std::string& path)
    {
        ui.openAnswers.push_back(path);
        form.btLoadFoto->click();
    }

    RecordingUI ui;
    TempFolder output, settings;
};

TEST_P(CorpusTest, ReducePhotoFileWritesOrFailsClearlyAndQuickly)
{
    const CorpusCase& c = GetParam();
    const std::string destination = Output(c.file);
    const ChildResult run = RunInChild(
        [&] {
            std::string error;
            bool cutShort = false;
            const bool written = ReducePhotoFile(c.Path(), destination, 600, 400, nullptr, &error, 0, nullptr, &cutShort);
            return std::string(written ? "1" : "0") + (cutShort ? "c" : "w") + error;
        },
        kChildDeadline);
    // A case that runs away is stopped by the deadline and fails here; how long the others take
    // is printed below, not judged: speed is measured in bench/.
    ASSERT_TRUE(run.finished && !run.crashed) << run.Describe();
    const bool written = run.report[0] == '1';
    const std::string error = run.report.substr(2);
    ASSERT_EQ(written, c.written) << run.Describe();
    EXPECT_EQ(run.report[1] == 'c', c.cutShort) << "said to be cut short";
    if (written) {
        TJPEGImage result;
        result.LoadFromFile(destination);
        EXPECT_TRUE(result.Width() >= 1 && result.Width() <= 600 && result.Height() >= 1 && result.Height() <= 400)
            << result.Width() << " x " << result.Height();
        EXPECT_EQ(EntriesOf(output.Path()), std::vector<std::string>{c.file});
    } else {
        EXPECT_TRUE(MatchesExpected(error, c.message)) << "\"" << error << "\", expected \"" << c.message << "\"";
        EXPECT_TRUE(EntriesOf(output.Path()).empty()) << "a failure left a file behind";
    }
    std::cout << "[ time     ] " << run.elapsed.count() << " ms\n";
}

// In the window the load runs in this process: a case that cannot end in time is left to the
// reduction test above, which gives up on it, rather than hold up the whole run.
TEST_P(CorpusTest, WindowLoadsOrReportsTheErrorAndGoesOn)
{
    const CorpusCase& c = GetParam();
    const ChildResult probe = RunInChild(
        [&] {
            TJPEGImage jpeg;
            TBitmap bitmap;
            jpeg.LoadFromFile(c.Path());
            jpeg.AssignTo(bitmap);
            return std::string();
        },
        kChildDeadline);
    if (!probe.finished)
        GTEST_FAIL() << "decoding " << probe.Describe() << "; the window was not tried";

    TForm1 form;
    Load(form, c.Path());
    EXPECT_EQ(form.GetPhotoFileName(), c.Path());
    if (c.loaded) {
        EXPECT_TRUE(ui.errors.empty()) << ui.errors.front();
        ASSERT_NE(form.GetWorkingBitmap(), nullptr);
        EXPECT_EQ(form.StatusText(), c.Path() + "(" + std::to_string(form.GetFullWidth()) + ", " +
                                         std::to_string(form.GetFullHeight()) + ")" +
                                         (c.cutShort ? CutShortStatusNote : ""));
        EXPECT_GT(form.GetFullWidth(), 0);
        EXPECT_GT(form.GetFullHeight(), 0);
        return;
    }
    ASSERT_EQ(ui.errors.size(), 1u);
    // The file on the first line, the reason after it.
    const std::string fileLine = "No se pudo abrir la foto: " + c.Path() + "\n";
    ASSERT_EQ(ui.errors[0].substr(0, fileLine.size()), fileLine) << ui.errors[0];
    const std::string reason = ui.errors[0].substr(fileLine.size());
    EXPECT_TRUE(MatchesExpected(reason, c.message)) << "\"" << reason << "\", expected \"" << c.message << "\"";
    EXPECT_EQ(form.GetWorkingBitmap(), nullptr);
    EXPECT_EQ(form.StatusText(), "");

    // The window goes on: the next photo loads as if nothing had happened.
    const std::string good = CorpusFolder() + "/good_baseline.jpg";
    Load(form, good);
    EXPECT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(form.StatusText(), good + "(160, 120)");
    EXPECT_EQ(form.Image1->size(), QSize(160, 120));
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, ::testing::ValuesIn(ReadCorpus()),
                         [](const ::testing::TestParamInfo<CorpusCase>& info) { return CaseName(info.param); });

TEST(Corpus, ManifestListsEveryFileOfTheFolder)
{
    const std::vector<CorpusCase> cases = ReadCorpus();
    ASSERT_GT(cases.size(), 50u) << "manifest missing or cut short: " << CorpusFolder();
    std::vector<std::string> listed, present;
    for (const CorpusCase& c : cases)
        listed.push_back(c.file);
    for (const std::string& name : EntriesOf(CorpusFolder()))
        if (name != "MANIFEST.tsv")
            present.push_back(name);
    std::sort(listed.begin(), listed.end());
    std::sort(present.begin(), present.end());
    EXPECT_EQ(listed, present);
}

} // namespace
} // namespace redumiro::testing
