// The table bound to a data set: header, record rows, the check-box column and selection.
#include "uTablaDataSetGenerico.h"

#include "RecordingUI.h"
#include "errors.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace redumiro {
namespace {

using testing::RecordingUI;

// The folder dialog's data set: file name, extension with the dot, and "-1" (ticked).
std::unique_ptr<TDataSetStringGrid> FolderDataSet(const std::vector<std::string>& files,
                                                  const std::string& tick = "-1")
{
    // One record per file; the three field names become the heading row of any table that loads
    // this set, as FolderDataSetOfTwoFiles checks.
    auto ds = std::make_unique<TDataSetStringGrid>(TDAofString{"Archivo", "Extensión", "Subir"},
                                                   static_cast<std::int32_t>(files.size()), -1);
    for (std::size_t r = 0; r < files.size(); ++r) {
        TDataRecord* record = ds->RecordAt(static_cast<std::int32_t>(r));
        record->SetValue(0, files[r]);
        // The extension runs from the last dot to the end, dot included: "IMG_0001.JPG" has its
        // last dot at index 8, so field 1 is ".JPG". A name without a dot makes rfind return npos,
        // and substr then throws std::out_of_range, so every name passed in needs a dot.
        record->SetValue(1, files[r].substr(files[r].rfind('.')));
        // Every record gets the same tick value. Callers that need mixed ticks overwrite field 2
        // afterwards, as ManyFiles does.
        record->SetValue(2, tick);
    }
    return ds;
}

// Each test gets a table named "tablaArchivos" whose column 2 is the check column with the hint
// "Subir". The table has host as its Qt parent, so it is deleted together with host when the
// fixture ends.
struct BoundTableFixture : ::testing::Test {
    BoundTableFixture()
    {
        table = new TTablaDataSetGenerico(&host, "tablaArchivos", 2, 1, 0);
        // The check column is set before any load, because LoadDataSet is what turns field 2 into
        // boxes.
        table->SetCheckColumn(2, "Subir");
        SetParentControl(table, &host);
    }
    TLabel* LabelAt(int row, int column) const
    {
        // Yields the label only when the cell owns exactly one component. An empty cell, or one
        // holding several controls, gives nullptr.
        const auto controls = OwnedComponents(table->GetCell(row, column));
        return controls.size() == 1 ? dynamic_cast<TLabel*>(controls[0]) : nullptr;
    }
    TCheckBox* BoxOfRow(int row) const
    {
        // Boxes are looked up by the name CheckBoxName(row, 2), so a box is found only while its
        // name matches its row.
        return dynamic_cast<TCheckBox*>(FindComponentByName(table->GetCell(row, 2), CheckBoxName(row, 2)));
    }
    // host is declared first, so it is destroyed last and takes the table with it.
    QWidget host;
    RecordingUI ui;
    TTablaDataSetGenerico* table;
};

TEST_F(BoundTableFixture, NewTableHasNoCheckColumnNoButtonsAndNoDataSet)
{
    // A table that was never configured or loaded, checked for its defaults.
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
    // The row count includes the heading row: two records plus one heading gives 3. The column
    // count is just the three fields, because no ButtonGlyphs were given.
    ASSERT_EQ(table->RowCount(), 3);
    ASSERT_EQ(table->ColumnCount(), 3);
    // DataSet() returns the very object that was passed to LoadDataSet.
    EXPECT_EQ(table->DataSet(), ds.get());

    const char* headings[] = {"Archivo", "Extensión", "Subir"};
    for (int j = 0; j < 3; ++j) {
        TLabel* heading = LabelAt(0, j);
        ASSERT_NE(heading, nullptr) << j;
        EXPECT_EQ(heading->Caption(), headings[j]);
        // Headings are drawn in yellow, aligned left and centred vertically. The test also checks
        // that record rows are not yellow.
        EXPECT_EQ(heading->palette().color(QPalette::WindowText), ToQColor(clYellow));
        EXPECT_EQ(table->GetCell(0, j)->HorizontalAlignment(), hLeft);
        EXPECT_EQ(table->GetCell(0, j)->VerticalAlignment(), vCenter);
    }
    EXPECT_EQ(table->GetCell(0, 1)->Color(), clNavy);

    EXPECT_EQ(LabelAt(1, 0)->Caption(), "IMG_0001.JPG");
    EXPECT_EQ(LabelAt(1, 1)->Caption(), ".JPG");
    EXPECT_EQ(LabelAt(2, 0)->Caption(), "playa.jpeg");
    EXPECT_EQ(LabelAt(2, 1)->Caption(), ".jpeg");
    // Records start at row 1, so row i shows record i-1.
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
    // Record rows alternate in colour: row 1 (record 0) is beige and row 2 (record 1) is pale
    // yellow.
    EXPECT_EQ(table->GetCell(1, 0)->Color(), RGBColor(245, 240, 192)) << "first record beige";
    EXPECT_EQ(table->GetCell(2, 0)->Color(), RGBColor(255, 255, 192)) << "second pale yellow";
    EXPECT_FALSE(table->isHidden());
}

TEST_F(BoundTableFixture, SelectionFollowsTicksSelectNoneAndSelectAll)
{
    auto ds = FolderDataSet({"a.jpg", "b.jpg"});
    table->LoadDataSet(*ds);
    // The selection holds zero-based record indices, not row numbers. Rows 1 and 2 give {0, 1},
    // and clicking row 1's box unticks record 0, which leaves {1}.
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
    // With no records only the heading row remains, and SelectAll has nothing to tick.
    EXPECT_EQ(table->RowCount(), 1);
    table->SelectAll();
    EXPECT_TRUE(table->GetSelected().empty());
}

TEST_F(BoundTableFixture, WithoutCheckColumnEveryFieldIsText)
{
    auto ds = FolderDataSet({"a.jpg", "b.jpg"});
    // Setting the column to -1 undoes the fixture's check column. The raw "-1" then shows as a
    // label, no box is built, and SelectAll leaves the selection empty.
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
    // The expected readings: nonzero numbers are ticked and 0 is not. The words are matched
    // regardless of case, as "TRUE" against "true" and "false" against "False" show.
    const BooleanCase cases[] = {
        {"-1", true}, {"1", true}, {"2", true}, {"0", false},
        {"TRUE", true}, {"true", true}, {"false", false}, {"False", false},
    };
    for (const BooleanCase& c : cases) {
        auto ds = FolderDataSet({"a.jpg"}, c.value);
        // Each pass reloads the same table, replacing the previous one-record load.
        table->LoadDataSet(*ds);
        ASSERT_NE(BoxOfRow(1), nullptr) << c.value;
        EXPECT_EQ(BoxOfRow(1)->Checked(), c.ticked) << c.value;
    }
}

TEST_F(BoundTableFixture, CheckValueThatIsNoBooleanStopsTheLoad)
{
    auto ds = FolderDataSet({"a.jpg", "b.jpg"});
    // Record 1, shown in row 2, gets a value that fits none of the boolean forms above.
    ds->RecordAt(1)->SetValue(2, "yes");
    // The load throws EConvertError partway through. Row 1 was built before the bad record, and
    // row 2 was not.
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
    // With record 1 set to "0", the reload succeeds and only record 0 stays ticked.
    table->LoadDataSet(*ds);
    EXPECT_EQ(table->GetSelected(), (TDAofNInt{0}));
}

TEST_F(BoundTableFixture, SecondDataSetReplacesAllRowsAndReusesTheNames)
{
    auto first = FolderDataSet({"a.jpg", "b.jpg", "c.jpg"});
    table->LoadDataSet(*first);
    // A QPointer turns null once its widget is deleted, so it shows whether the first load's boxes
    // survive the second load.
    QPointer<TCheckBox> oldBox = BoxOfRow(1);
    oldBox->click();
    // The dialog releases its old data set before loading the next.
    first.reset();
    auto second = FolderDataSet({"x.jpg", "y.jpg"});
    // The second load runs after the first data set has been destroyed.
    table->LoadDataSet(*second);
    EXPECT_TRUE(oldBox.isNull());
    // The first load had three records; the second has two, so 2 + 1 heading = 3 rows.
    EXPECT_EQ(table->RowCount(), 3);
    EXPECT_EQ(LabelAt(1, 0)->Caption(), "x.jpg");
    ASSERT_NE(BoxOfRow(1), nullptr);
    // Record 0's box was unticked by the click on the old box, yet the new load shows it ticked
    // again.
    EXPECT_EQ(table->GetSelected(), (TDAofNInt{0, 1})) << "ticks of the first load are gone";
}

TEST_F(BoundTableFixture, ButtonColumnHoldsGlyphButtonsKeyedByRow)
{
    // Each glyph adds one button per row in an extra column (index 3), named "btns_<row>_<glyph>".
    // With the hints given as "-", the expected hints for glyphs 0 and 2 are "Borrar" and
    // "Editar".
    table->ButtonGlyphs = {0, 2};
    table->ButtonHints = {"-", "-"};
    auto ds = FolderDataSet({"a.jpg", "b.jpg"});
    table->LoadDataSet(*ds);
    ASSERT_EQ(table->ColumnCount(), 4);
    // The heading cell above the buttons owns no component.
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
    // RecordingUI receives the default handler's message, which ends with the row number of the
    // clicked button, here 2.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"OnClick Sin escribir..2"});
}

TEST_F(BoundTableFixture, FileNamesThatAreNotUtf8StillShow)
{
    // The byte 0xF1 standing alone is not valid UTF-8. Caption must still return the raw bytes,
    // while the Qt text only has to begin with "ni" and the label must get a nonzero width.
    auto ds = FolderDataSet({"ni\xF1o.jpg"});
    table->LoadDataSet(*ds);
    EXPECT_EQ(LabelAt(1, 0)->Caption(), "ni\xF1o.jpg");
    EXPECT_TRUE(LabelAt(1, 0)->text().startsWith("ni"));
    EXPECT_GT(LabelAt(1, 0)->width(), 0);
}


// ---- Large data sets in a scroll area --------------------------------------------------------

// `count` files named foto_00000.jpg and on; every third starts unticked.
std::unique_ptr<TDataSetStringGrid> ManyFiles(int count)
{
    // The names use the same format as FileName, so a record's index can be checked against the
    // name shown.
    std::vector<std::string> names;
    for (int r = 0; r < count; ++r) {
        char name[32];
        std::snprintf(name, sizeof name, "foto_%05d.jpg", r);
        names.push_back(name);
    }
    auto ds = FolderDataSet(names);
    // Records 0, 3, 6, … are set to "0", matching StartsTicked: record % 3 != 0.
    for (int r = 0; r < count; r += 3)
        ds->RecordAt(r)->SetValue(2, "0");
    return ds;
}

bool StartsTicked(int record) { return record % 3 != 0; }

// The folder dialog's file table in a scroll area on screen, a few rows high.
struct LargeTableFixture : ::testing::Test {
    LargeTableFixture()
    {
        // A 320x240 area holds only a few rows, so most of a large table stays out of view.
        area.resize(320, 240);
        table = new TTablaDataSetGenerico(&area, "tablaArchivos", 2, 1, 0);
        table->SetCheckColumn(2, "Subir");
        // The table becomes the area's scrolled widget, and its position inside the viewport
        // changes as the area scrolls.
        area.setWidget(table);
        area.show();
    }
    void Load(const TDataSetStringGrid& ds)
    {
        table->LoadDataSet(ds);
        // Events posted during the load are handled here, before any test inspects the panels.
        QCoreApplication::processEvents();
    }
    void ScrollTo(int y) { area.verticalScrollBar()->setValue(y); }
    // The row panels on screen, top to bottom, by row index.
    std::map<int, TFila*> PanelsShown() const
    {
        std::map<int, TFila*> shown;
        for (QWidget* child : table->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (auto* panel = dynamic_cast<TFila*>(child); panel && !panel->isHidden() && table->IndexOfRow(panel) >= 0)
                shown[table->IndexOfRow(panel)] = panel;
        return shown;
    }
    // The rows that stand in the visible part of the scroll area.
    std::vector<int> RowsInView() const
    {
        std::vector<int> rows;
        // When the area is scrolled, the table's position is negative, so negating it gives the
        // top-left of the visible part in table coordinates. Scrolled by 500, pos is (0,-500) and
        // the view starts at y=500.
        const QRect view(-table->pos(), area.viewport()->size());
        for (const auto& [index, panel] : PanelsShown())
            if (panel->geometry().intersects(view))
                rows.push_back(index);
        return rows;
    }
    TCheckBox* BoxOf(TFila* panel) const
    {
        // Cells()[2] is the check column. The result is null unless that cell owns exactly one
        // box.
        const auto owned = OwnedComponents(panel->Cells()[2]);
        return owned.size() == 1 ? dynamic_cast<TCheckBox*>(owned[0]) : nullptr;
    }
    std::string NameShown(TFila* panel) const
    {
        const auto owned = OwnedComponents(panel->Cells()[0]);
        const auto* label = owned.size() == 1 ? dynamic_cast<TLabel*>(owned[0]) : nullptr;
        // "?" marks a name cell that does not hold exactly one label.
        return label ? label->Caption() : "?";
    }
    RecordingUI ui;
    QScrollArea area;
    TTablaDataSetGenerico* table;
};

std::string FileName(int record)
{
    char name[32];
    std::snprintf(name, sizeof name, "foto_%05d.jpg", record);
    return name;
}

TEST_F(LargeTableFixture, RowsWithoutWidgetsAreLaidOutAsIfTheyHadThem)
{
    // Captions of every kind, a two-line one among them (a taller row out of view).
    std::vector<std::string> names;
    // Captions of many widths are mixed in: one in CJK script every seventh record, raw non-UTF-8
    // bytes every eleventh, and otherwise 0 to 39 W's. Record 150 spans two lines.
    for (int r = 0; r < 300; ++r)
        names.push_back(r == 150 ? "dos\nlíneas.jpg" : r % 7 == 0 ? "写真 " + std::to_string(r) + ".jpg"
                        : r % 11 == 0 ? "\xff\xfe raro" + std::to_string(r) + ".jpg"
                                      : "AVATAR office " + std::string(static_cast<std::size_t>(r % 40), 'W') + ".jpg");
    auto ds = FolderDataSet(names);
    Load(*ds);

    // The same data with a panel for every row, laid out from the widgets.
    QScrollArea otherArea;
    otherArea.resize(area.size());
    auto* every = new TTablaDataSetGenerico(&otherArea, "todas", 2, 1, 0);
    every->SetCheckColumn(2, "Subir");
    otherArea.setWidget(every);
    // The "every" table loads the same data into a second area of the same size, and Rearrange
    // lays out all of its panels, giving the reference geometry.
    every->LoadDataSet(*ds);
    const std::vector<TFila*> all = every->Rows();
    every->Rearrange();

    EXPECT_EQ(table->size(), every->size());
    const std::map<int, TFila*> shown = PanelsShown();
    // About the rows in view plus one more on each side; the exact bound of 20 is the test's own
    // allowance.
    EXPECT_LE(shown.size(), 20u) << "rows in view and one more on each side";
    EXPECT_TRUE(shown.count(0) && shown.count(1)) << "the top rows are in view";
    EXPECT_FALSE(shown.count(150)) << "far rows have no panel";
    for (const auto& [index, panel] : shown) {
        EXPECT_EQ(panel->geometry(), all[static_cast<std::size_t>(index)]->geometry()) << index;
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(panel->Cells()[c]->geometry(), all[static_cast<std::size_t>(index)]->Cells()[c]->geometry())
                << index << ", " << c;
    }
    // all is indexed by row, so row 151 is record 150. Its height (y of 152 minus y of 151) must
    // exceed the height of row 150.
    EXPECT_GT(all[152]->y() - all[151]->y(), all[151]->y() - all[150]->y()) << "the two-line row is taller";

    // Further down, the rows that come into view stand where the full layout has them.
    ScrollTo(all[150]->y());
    ASSERT_TRUE(PanelsShown().count(151));
    for (const auto& [index, panel] : PanelsShown())
        EXPECT_EQ(panel->geometry(), all[static_cast<std::size_t>(index)]->geometry()) << index;
    EXPECT_EQ(NameShown(PanelsShown().at(151)), "dos\nlíneas.jpg");
}

TEST_F(LargeTableFixture, ScrollingShowsTheRightRowsWithTheirTicks)
{
    // 10000 records give 10001 rows. The scroll positions jump forward, to the end, back to the
    // top and into the middle; setValue clamps the last-but-one position, the full height, to the
    // scroll bar's maximum.
    const int count = 10000;
    auto ds = ManyFiles(count);
    Load(*ds);
    ASSERT_EQ(table->RowCount(), count + 1);
    for (const int y : {table->height() / 2, table->height(), 0, table->height() / 3}) {
        ScrollTo(y);
        const std::vector<int> rows = RowsInView();
        ASSERT_FALSE(rows.empty()) << y;
        // No gap: the rows in view follow one another and fill the view.
        for (std::size_t k = 1; k < rows.size(); ++k)
            EXPECT_EQ(rows[k], rows[k - 1] + 1) << y;
        const std::map<int, TFila*> shown = PanelsShown();
        EXPECT_LE(shown.size(), 20u) << "panels of rows gone from view are not kept: " << y;
        for (const auto& [index, panel] : shown) {
            if (index == 0)
                continue;
            // Row 0 is the heading, so row index minus one gives the record.
            const int record = index - 1;
            EXPECT_EQ(NameShown(panel), FileName(record));
            TCheckBox* box = BoxOf(panel);
            ASSERT_NE(box, nullptr) << index;
            // The box is named after the row it shows now, so a reused panel has been renamed.
            EXPECT_EQ(box->Name(), CheckBoxName(index, 2));
            EXPECT_EQ(box->Checked(), StartsTicked(record)) << index;
            // Panel colour depends on the parity of the row index, not on which panel object is
            // used.
            EXPECT_EQ(panel->Color(), index % 2 == 0 ? EvenRowColor : OddRowColor) << index;
        }
    }
    // Direct children stay at 300 or fewer for 10001 rows, so panels are not kept one per record.
    EXPECT_LE(table->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 300)
        << "panels put aside for reuse are few";
}

TEST_F(LargeTableFixture, TicksOfRowsOutOfViewAreKept)
{
    const int count = 10000;
    auto ds = ManyFiles(count);
    Load(*ds);
    TDAofNInt expected;
    for (int r = 0; r < count; ++r)
        if (StartsTicked(r))
            expected.push_back(r);
    ASSERT_EQ(table->GetSelected(), expected);

    // Untick records 1 and 4 by clicking, then tick the last one (it starts unticked), at the
    // bottom.
    QTest::mouseClick(BoxOf(PanelsShown().at(2)), Qt::LeftButton);
    QTest::mouseClick(BoxOf(PanelsShown().at(5)), Qt::LeftButton);
    ScrollTo(table->height());
    ASSERT_TRUE(PanelsShown().count(count));
    // The last row, 10000, shows record 9999, and 9999 % 3 == 0, so it starts unticked and the
    // click ticks it.
    ASSERT_FALSE(StartsTicked(count - 1));
    QTest::mouseClick(BoxOf(PanelsShown().at(count)), Qt::LeftButton);
    // Row 2 no longer has a panel, so its untick must be kept somewhere other than a widget.
    ASSERT_FALSE(PanelsShown().count(2));
    // GetSelected returns indices in ascending order, so 9999, the largest, goes at the end.
    std::erase_if(expected, [&](int r) { return r == 1 || r == 4; });
    expected.push_back(count - 1);
    EXPECT_EQ(table->GetSelected(), expected);

    ScrollTo(0);
    EXPECT_FALSE(BoxOf(PanelsShown().at(2))->Checked());
    EXPECT_FALSE(BoxOf(PanelsShown().at(5))->Checked());
    // Row 3 (record 2) was never clicked and is still ticked.
    EXPECT_TRUE(BoxOf(PanelsShown().at(3))->Checked());

    ScrollTo(table->height() / 2);
    // SelectNone is called while the top rows have no panels. Later, row 3 must show unticked,
    // proving that records out of view were cleared too.
    table->SelectNone();
    EXPECT_TRUE(table->GetSelected().empty());
    for (const auto& [index, panel] : PanelsShown()) {
        if (index > 0) {
            EXPECT_FALSE(BoxOf(panel)->Checked()) << index;
        }
    }
    ScrollTo(0);
    EXPECT_FALSE(BoxOf(PanelsShown().at(3))->Checked());
    table->SelectAll();
    // After SelectAll, all 10000 records are selected, including the one at the bottom that was
    // never shown since.
    EXPECT_EQ(table->GetSelected().size(), static_cast<std::size_t>(count));
    ScrollTo(table->height());
    EXPECT_TRUE(BoxOf(PanelsShown().at(count))->Checked());
}

// Records the glyph clicks it receives.
struct InformationTable : TTablaDataSetGenerico {
    using TTablaDataSetGenerico::TTablaDataSetGenerico;
    // Stores the key and row handed to the glyph handler instead of running the default action.
    void InformacionClick(const std::string& key, std::int32_t row) override { clicks.emplace_back(key, row); }
    std::vector<std::pair<std::string, int>> clicks;
};

TEST_F(LargeTableFixture, ClicksInAScrolledViewReachTheirOwnRecord)
{
    // The fixture's table is swapped for the recording subclass before anything is loaded. The new
    // table starts from defaults, so the check column and glyph 9 are set again.
    delete table;
    auto* informative = new InformationTable(&area, "tablaArchivos", 2, 1, 0);
    table = informative;
    table->SetCheckColumn(2, "Subir");
    table->ButtonGlyphs = {9};
    area.setWidget(table);
    auto ds = ManyFiles(5000);
    Load(*ds);

    ScrollTo(table->height() / 2);
    const std::vector<int> rows = RowsInView();
    ASSERT_GE(rows.size(), 3u);
    // The middle row in view is chosen, after scrolling, so the panel is likely to be one placed
    // there after the load.
    const int row = rows[rows.size() / 2];
    TFila* panel = PanelsShown().at(row);
    const auto* button = dynamic_cast<TBitBtn*>(
        FindComponentByName(panel->Cells()[3], "btns_" + std::to_string(row) + "_9"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(const_cast<TBitBtn*>(button), Qt::LeftButton);
    // The key is the row number as text, and the row argument is that same number.
    EXPECT_EQ(informative->clicks, (std::vector<std::pair<std::string, int>>{{std::to_string(row), row}}));

    const bool before = StartsTicked(row - 1);
    QTest::mouseClick(BoxOf(panel), Qt::LeftButton);
    const TDAofNInt selected = table->GetSelected();
    // The click toggles only record row-1. Record row-2, the one above, keeps its starting tick.
    EXPECT_EQ(std::count(selected.begin(), selected.end(), row - 1), before ? 0 : 1);
    EXPECT_EQ(std::count(selected.begin(), selected.end(), row - 2), StartsTicked(row - 2) ? 1 : 0)
        << "the record above is left alone";
}

TEST_F(LargeTableFixture, TabWalksTheBoxesBeyondTheView)
{
    auto ds = ManyFiles(1000);
    Load(*ds);
    // The area becomes the active window so that focus and key presses reach its boxes.
    QApplication::setActiveWindow(&area);
    BoxOf(PanelsShown().at(1))->setFocus();
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* box = dynamic_cast<TCheckBox*>(QApplication::focusWidget());
    ASSERT_NE(box, nullptr);
    // With no button columns, each Tab moves focus one box down: starting from row 1, 40 presses
    // land on row 41, beyond the first view, so a panel was made for it.
    EXPECT_EQ(box->Name(), CheckBoxName(41, 2));
    const std::vector<int> rows = RowsInView();
    EXPECT_NE(std::find(rows.begin(), rows.end(), 41), rows.end()) << "the view followed the focus";
    ASSERT_TRUE(StartsTicked(40));
    QTest::keyClick(box, Qt::Key_Space);
    TDAofNInt selected = table->GetSelected();
    // Record 40 starts ticked (40 % 3 == 1), so Space unticks it.
    EXPECT_EQ(std::count(selected.begin(), selected.end(), 40), 0);

    for (int i = 0; i < 39; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    box = dynamic_cast<TCheckBox*>(QApplication::focusWidget());
    ASSERT_NE(box, nullptr);
    // From row 41, 39 Backtabs go back up to row 2.
    EXPECT_EQ(box->Name(), CheckBoxName(2, 2));
}

// Everything a person sees of a row, and its controls' names.
std::string Describe(const TFila& row)
{
    // Geometry, colour, alignment and every component's class, name, placement, tooltip,
    // visibility and caption or tick state are written out, so two rows are equal exactly when
    // these strings match.
    std::ostringstream out;
    out << "row " << row.Name() << " " << row.geometry().x() << "," << row.geometry().y() << " "
        << row.width() << "x" << row.height() << " colour " << row.Color() << "\n";
    for (const TCelda* cell : row.Cells()) {
        out << " cell " << cell->geometry().x() << " " << cell->width() << "x" << cell->height() << " align "
            << int(cell->HorizontalAlignment()) << int(cell->VerticalAlignment()) << "\n";
        for (const TComponent* component : OwnedComponents(cell)) {
            const QWidget* widget = component->Widget();
            out << "  " << widget->metaObject()->className() << " " << component->Name() << " at "
                << widget->x() << "," << widget->y() << " " << widget->width() << "x" << widget->height()
                << " tip " << widget->toolTip().toStdString() << (widget->isHidden() ? " hidden" : "");
            if (const auto* label = dynamic_cast<const TLabel*>(component))
                out << " '" << label->Caption() << "'";
            if (const auto* box = dynamic_cast<const TCheckBox*>(component))
                out << (box->Checked() ? " ticked" : " unticked");
            out << "\n";
        }
    }
    return out.str();
}

TEST_F(LargeTableFixture, ARowShownAgainInAPanelPutAsideIsAsANewOne)
{
    // The check column's hint is given as "-". The last check expects the box hint that belongs to
    // the state the box was built in.
    table->SetCheckColumn(2, "-");
    table->ButtonGlyphs = {9, 2};
    table->ButtonHints = {"-", "Cambiar"};
    auto ds = ManyFiles(1000);
    Load(*ds);
    // Row 2 is record 1, which starts ticked, so this click unticks it.
    QTest::mouseClick(BoxOf(PanelsShown().at(2)), Qt::LeftButton);  // unticks record 1
    // These are the panels in view after the load. After scrolling down and back up, any panel not
    // in this set came back from further down.
    const std::set<TFila*> first = [&] {
        std::set<TFila*> panels;
        for (const auto& [index, panel] : PanelsShown())
            panels.insert(panel);
        return panels;
    }();

    ScrollTo(table->height() / 2);
    ScrollTo(0);
    // The same data in a table whose rows are all made afresh, with the same click.
    QScrollArea otherArea;
    otherArea.resize(area.size());
    auto* fresh = new TTablaDataSetGenerico(&otherArea, "tablaArchivos", 2, 1, 0);
    fresh->SetCheckColumn(2, "-");
    fresh->ButtonGlyphs = table->ButtonGlyphs;
    fresh->ButtonHints = table->ButtonHints;
    otherArea.setWidget(fresh);
    fresh->LoadDataSet(*ds);
    // The same untick on record 1, so both tables hold the same data and ticks.
    dynamic_cast<TCheckBox*>(FindComponentByName(fresh->GetCell(2, 2), CheckBoxName(2, 2)))->click();

    int reused = 0;
    for (const auto& [index, panel] : PanelsShown()) {
        reused += first.count(panel) == 0;
        // A panel reused for a row must describe exactly like a freshly built row with the same
        // index.
        EXPECT_EQ(Describe(*panel), Describe(*fresh->GetRow(index))) << index;
    }
    EXPECT_GT(reused, 0) << "the rows came back in panels put aside further down";
    // Record 1 was built ticked, and its box keeps that state's hint after the untick.
    EXPECT_EQ(BoxOf(PanelsShown().at(2))->Hint(), "Verdadero") << "the hint of the first state";
}

TEST_F(LargeTableFixture, DeletingARowInViewOfALargeTable)
{
    table->ButtonGlyphs = {0};
    auto ds = ManyFiles(1000);
    Load(*ds);
    // Row 3 shows record 2, and glyph 0 is its erase button.
    const auto* erase = dynamic_cast<TBitBtn*>(FindComponentByName(PanelsShown().at(3)->Cells()[3], "btns_3_0"));
    ASSERT_NE(erase, nullptr);
    QTest::mouseClick(const_cast<TBitBtn*>(erase), Qt::LeftButton);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"OnClick Sin escribir..3"});
    // Events posted by the click are handled before the table is checked.
    QCoreApplication::sendPostedEvents();

    // Removing one row leaves 1000 rows: 999 records plus the heading.
    EXPECT_EQ(table->RowCount(), 1000);
    EXPECT_EQ(NameShown(PanelsShown().at(3)), FileName(3)) << "the rows below moved up";
    // Row 3 now shows what was row 4, and its box keeps the name made for row 4; rows are not
    // renamed when one above them is removed.
    EXPECT_EQ(BoxOf(PanelsShown().at(3))->Name(), CheckBoxName(4, 2)) << "keeping their names";
    ScrollTo(table->height());
    // The bottom row, 999, still carries the name made for row 1000.
    EXPECT_EQ(BoxOf(PanelsShown().at(999))->Name(), CheckBoxName(1000, 2)) << "out of view too";
    // Boxes are found by their row's name: those below the deleted row no longer are.
    EXPECT_EQ(table->GetSelected(), (TDAofNInt{1}));
}

} // namespace
} // namespace redumiro
