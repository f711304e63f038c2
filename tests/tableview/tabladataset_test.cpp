// The table bound to a data set: header, record rows, the check-box column and selection.
#include "uTablaDataSetGenerico.h"

#include "RecordingUI.h"
#include "errors.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace redumiro {
namespace {

using testing::RecordingUI;

// The folder dialog's data set: file name, extension with the dot, and "-1" (ticked).
std::unique_ptr<TDataSetStringGrid> FolderDataSet(const std::vector<std::string>& files,
                                                  const std::string& tick = "-1")
{
    auto ds = std::make_unique<TDataSetStringGrid>(TDAofString{"Archivo", "Extensión", "Subir"},
                                                   static_cast<std::int32_t>(files.size()), -1);
    for (std::size_t r = 0; r < files.size(); ++r) {
        TDataRecord* record = ds->RecordAt(static_cast<std::int32_t>(r));
        record->SetValue(0, files[r]);
        record->SetValue(1, files[r].substr(files[r].rfind('.')));
        record->SetValue(2, tick);
    }
    return ds;
}

struct BoundTableFixture : ::testing::Test {
    BoundTableFixture()
    {
        table = new TTablaDataSetGenerico(&host, "tablaArchivos", 2, 1, 0);
        table->SetCheckColumn(2, "Subir");
        SetParentControl(table, &host);
    }
    TLabel* LabelAt(int row, int column) const
    {
        const auto controls = OwnedComponents(table->GetCell(row, column));
        return controls.size() == 1 ? dynamic_cast<TLabel*>(controls[0]) : nullptr;
    }
    TCheckBox* BoxOfRow(int row) const
    {
        return dynamic_cast<TCheckBox*>(FindComponentByName(table->GetCell(row, 2), CheckBoxName(row, 2)));
    }
    QWidget host;
    RecordingUI ui;
    TTablaDataSetGenerico* table;
};

TEST_F(BoundTableFixture, NewTableHasNoCheckColumnNoButtonsAndNoDataSet)
{
    TTablaDataSetGenerico fresh(&host, "otra", 2, 1, 0);
    EXPECT_EQ(fresh.CheckColumn(), -1);
    EXPECT_EQ(fresh.DataSet(), nullptr);
    EXPECT_TRUE(fresh.ButtonGlyphs.empty());
    EXPECT_TRUE(fresh.ButtonHints.empty());
    EXPECT_TRUE(fresh.GetSelected().empty());
}

TEST_F(BoundTableFixture, FolderDataSetOfTwoFiles)
{
    auto ds = FolderDataSet({"IMG_0001.JPG", "playa.jpeg"});
    table->LoadDataSet(*ds);
    ASSERT_EQ(table->RowCount(), 3);
    ASSERT_EQ(table->ColumnCount(), 3);
    EXPECT_EQ(table->DataSet(), ds.get());

    const char* headings[] = {"Archivo", "Extensión", "Subir"};
    for (int j = 0; j < 3; ++j) {
        TLabel* heading = LabelAt(0, j);
        ASSERT_NE(heading, nullptr) << j;
        EXPECT_EQ(heading->Caption(), headings[j]);
        EXPECT_EQ(heading->palette().color(QPalette::WindowText), ToQColor(clYellow));
        EXPECT_EQ(table->GetCell(0, j)->HorizontalAlignment(), hLeft);
        EXPECT_EQ(table->GetCell(0, j)->VerticalAlignment(), vCenter);
    }
    EXPECT_EQ(table->GetCell(0, 1)->Color(), clNavy);

    EXPECT_EQ(LabelAt(1, 0)->Caption(), "IMG_0001.JPG");
    EXPECT_EQ(LabelAt(1, 1)->Caption(), ".JPG");
    EXPECT_EQ(LabelAt(2, 0)->Caption(), "playa.jpeg");
    EXPECT_EQ(LabelAt(2, 1)->Caption(), ".jpeg");
    for (int i : {1, 2}) {
        TCheckBox* box = BoxOfRow(i);
        ASSERT_NE(box, nullptr) << "chkBox_f" << i << "_c2";
        EXPECT_TRUE(box->Checked());
        EXPECT_EQ(box->Hint(), "Subir");
        EXPECT_TRUE(box->ShowHint());
        EXPECT_EQ(table->GetCell(i, 2)->HorizontalAlignment(), hRight) << "boxes keep the default";
        EXPECT_NE(LabelAt(i, 0)->palette().color(QPalette::WindowText), ToQColor(clYellow))
            << "record rows keep the normal text colour";
    }
    EXPECT_EQ(table->GetCell(1, 0)->Color(), RGBColor(245, 240, 192)) << "first record beige";
    EXPECT_EQ(table->GetCell(2, 0)->Color(), RGBColor(255, 255, 192)) << "second pale yellow";
    EXPECT_FALSE(table->isHidden());
}

TEST_F(BoundTableFixture, SelectionFollowsTicksSelectNoneAndSelectAll)
{
    auto ds = FolderDataSet({"a.jpg", "b.jpg"});
    table->LoadDataSet(*ds);
    EXPECT_EQ(table->GetSelected(), (TDAofNInt{0, 1}));
    BoxOfRow(1)->click();
    EXPECT_EQ(table->GetSelected(), (TDAofNInt{1}));
    table->SelectNone();
    EXPECT_TRUE(table->GetSelected().empty());
    table->SelectAll();
    EXPECT_EQ(table->GetSelected(), (TDAofNInt{0, 1}));
}

TEST_F(BoundTableFixture, NoRecordsGivesOnlyTheHeader)
{
    auto ds = FolderDataSet({});
    table->LoadDataSet(*ds);
    EXPECT_EQ(table->RowCount(), 1);
    table->SelectAll();
    EXPECT_TRUE(table->GetSelected().empty());
}

TEST_F(BoundTableFixture, WithoutCheckColumnEveryFieldIsText)
{
    auto ds = FolderDataSet({"a.jpg", "b.jpg"});
    table->SetCheckColumn(-1, "");
    table->LoadDataSet(*ds);
    EXPECT_EQ(LabelAt(1, 2)->Caption(), "-1");
    EXPECT_EQ(BoxOfRow(1), nullptr);
    table->SelectAll();
    table->SelectNone();
    EXPECT_TRUE(table->GetSelected().empty());
}

struct BooleanCase {
    const char* value;
    bool ticked;
};

TEST_F(BoundTableFixture, CheckValuesReadAsBooleans)
{
    const BooleanCase cases[] = {
        {"-1", true}, {"1", true}, {"2", true}, {"0", false},
        {"TRUE", true}, {"true", true}, {"false", false}, {"False", false},
    };
    for (const BooleanCase& c : cases) {
        auto ds = FolderDataSet({"a.jpg"}, c.value);
        table->LoadDataSet(*ds);
        ASSERT_NE(BoxOfRow(1), nullptr) << c.value;
        EXPECT_EQ(BoxOfRow(1)->Checked(), c.ticked) << c.value;
    }
}

TEST_F(BoundTableFixture, CheckValueThatIsNoBooleanStopsTheLoad)
{
    auto ds = FolderDataSet({"a.jpg", "b.jpg"});
    ds->RecordAt(1)->SetValue(2, "yes");
    try {
        table->LoadDataSet(*ds);
        FAIL() << "'yes' must not load";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'yes' is not a valid boolean value");
    }
    EXPECT_NE(BoxOfRow(1), nullptr) << "the records before it were built";
    EXPECT_EQ(BoxOfRow(2), nullptr);

    // A good load afterwards rebuilds everything.
    ds->RecordAt(1)->SetValue(2, "0");
    table->LoadDataSet(*ds);
    EXPECT_EQ(table->GetSelected(), (TDAofNInt{0}));
}

TEST_F(BoundTableFixture, SecondDataSetReplacesAllRowsAndReusesTheNames)
{
    auto first = FolderDataSet({"a.jpg", "b.jpg", "c.jpg"});
    table->LoadDataSet(*first);
    QPointer<TCheckBox> oldBox = BoxOfRow(1);
    oldBox->click();
    // The dialog releases its old data set before loading the next.
    first.reset();
    auto second = FolderDataSet({"x.jpg", "y.jpg"});
    table->LoadDataSet(*second);
    EXPECT_TRUE(oldBox.isNull());
    EXPECT_EQ(table->RowCount(), 3);
    EXPECT_EQ(LabelAt(1, 0)->Caption(), "x.jpg");
    ASSERT_NE(BoxOfRow(1), nullptr);
    EXPECT_EQ(table->GetSelected(), (TDAofNInt{0, 1})) << "ticks of the first load are gone";
}

TEST_F(BoundTableFixture, ButtonColumnHoldsGlyphButtonsKeyedByRow)
{
    table->ButtonGlyphs = {0, 2};
    table->ButtonHints = {"-", "-"};
    auto ds = FolderDataSet({"a.jpg", "b.jpg"});
    table->LoadDataSet(*ds);
    ASSERT_EQ(table->ColumnCount(), 4);
    EXPECT_TRUE(OwnedComponents(table->GetCell(0, 3)).empty()) << "no heading over the buttons";
    for (int i : {1, 2}) {
        const std::string key = std::to_string(i);
        auto* erase = dynamic_cast<TBitBtn*>(FindComponentByName(table->GetCell(i, 3), "btns_" + key + "_0"));
        auto* edit = dynamic_cast<TBitBtn*>(FindComponentByName(table->GetCell(i, 3), "btns_" + key + "_2"));
        ASSERT_NE(erase, nullptr);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(erase->Hint(), "Borrar");
        EXPECT_EQ(edit->Hint(), "Editar");
    }
    // The buttons reach the table's default handlers.
    dynamic_cast<TBitBtn*>(FindComponentByName(table->GetCell(2, 3), "btns_2_2"))->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"OnClick Sin escribir..2"});
}

TEST_F(BoundTableFixture, FileNamesThatAreNotUtf8StillShow)
{
    auto ds = FolderDataSet({"ni\xF1o.jpg"});
    table->LoadDataSet(*ds);
    EXPECT_EQ(LabelAt(1, 0)->Caption(), "ni\xF1o.jpg");
    EXPECT_TRUE(LabelAt(1, 0)->text().startsWith("ni"));
    EXPECT_GT(LabelAt(1, 0)->width(), 0);
}

} // namespace
} // namespace redumiro
