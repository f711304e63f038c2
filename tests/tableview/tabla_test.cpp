// The table viewer: cell geometry, the layout pass, control names, glyph buttons and their
// click dispatch, and row deletion.
#include "uDataModule2.h"
#include "uvisordetabla.h"

#include "RecordingUI.h"
#include "errors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace redumiro {
namespace {

using testing::RecordingUI;

// ---- Pure cell geometry ------------------------------------------------------------------

TEST(CellGeometry, MeasureCountsVisibleControlsAndTheMarginOnEachSide)
{
    // Each side gets the margin. An empty cell gives 2 + 2 each way. 40 x 13 beside 22 x 17 gives
    // 40 + 22 + 4 = 66 wide by max(13, 17) + 4 = 21 high. Hiding the second leaves 44 x 17.
    EXPECT_EQ(MeasureContent({}, 2), QSize(4, 4)) << "an empty cell";
    EXPECT_EQ(MeasureContent({{QSize(40, 13)}, {QSize(22, 17)}}, 2), QSize(66, 21));
    EXPECT_EQ(MeasureContent({{QSize(40, 13)}, {QSize(22, 17), false}}, 2), QSize(44, 17))
        << "a hidden control adds nothing";
}

// One case for PlaceContent: the cell's size, its controls in order, the alignment, and the
// top-left point each control must get.
struct PlaceCase {
    const char* name;
    QSize cell;
    std::vector<ControlBox> controls;
    TCellHAlign horizontal;
    TCellVAlign vertical;
    std::vector<QPoint> expected;
};

TEST(CellGeometry, PlacesControlsSideBySideByAlignment)
{
    const int m = 2;
    // Traces with margin 2: right and bottom put 22 x 17 in 34 x 21 at 34 - 2 - 22 = 10 and 21 - 2
    // - 17 = 2. Centre halves the spare 30 - 21 - 4 = 5 to 2 and 20 - 10 - 4 = 6 to 3, while
    // spares of -5 and -9 halve to -2 and -4. Bottom alignment gives the 22-high control 21 - 2 -
    // 22 = -3. Right alignment counts only the shown control's 22 pixels and starts at 60 - 2 - 22
    // = 36; the hidden one is placed there and pushes the shown one to 46.
    const PlaceCase cases[] = {
        {"new cell: right and bottom", {34, 21}, {{QSize(22, 17)}}, hRight, vBottom, {{10, 2}}},
        {"left and top", {34, 21}, {{QSize(22, 17)}}, hLeft, vTop, {{2, 2}}},
        {"centre truncates 5 spare pixels to 2", {30, 20}, {{QSize(21, 10)}}, hCenter, vCenter, {{4, 5}}},
        {"centre of content 5 wider truncates toward zero", {20, 10}, {{QSize(21, 15)}}, hCenter, vCenter, {{0, -2}}},
        {"side by side without gaps, each by its own height", {60, 21},
         {{QSize(22, 17)}, {QSize(22, 22)}}, hLeft, vBottom, {{2, 2}, {24, -3}}},
        {"a hidden control still takes its place", {60, 21},
         {{QSize(10, 5), false}, {QSize(22, 17)}}, hRight, vTop, {{36, 2}, {46, 2}}},
        {"unknown horizontal value counts as left", {60, 21}, {{QSize(22, 17)}},
         static_cast<TCellHAlign>(7), vTop, {{2, 2}}},
    };
    for (const PlaceCase& c : cases) {
        // Tops are all zero here; they are read only for an unknown vertical value, as the check
        // after the loop shows.
        const std::vector<int> tops(c.controls.size(), 0);
        EXPECT_EQ(PlaceContent(c.cell, c.controls, m, c.horizontal, c.vertical, tops), c.expected) << c.name;
    }
    EXPECT_EQ(PlaceContent({60, 21}, {{QSize(22, 17)}}, m, hLeft, static_cast<TCellVAlign>(9), {7}),
              std::vector<QPoint>{QPoint(2, 7)}) << "unknown vertical value keeps the top";
}

// ---- Tables in a host window ---------------------------------------------------------------

// A table as the folder dialog makes it: margin 2, spacing 1, outer spacing 0, owned by and
// standing in its container.
struct TableFixture : ::testing::Test {
    template <typename Table = TTabla>
    Table* MakeTable()
    {
        auto* table = new Table(&host, "tabla", 2, 1, 0);
        SetParentControl(table, &host);
        return table;
    }
    QWidget host;
    RecordingUI ui;
};

TEST_F(TableFixture, NewTableIsEmptyAndNamedWithoutCaption)
{
    TTabla* table = MakeTable();
    EXPECT_EQ(table->Name(), "tabla");
    EXPECT_EQ(table->Caption(), "");
    EXPECT_EQ(table->geometry(), QRect(0, 0, 100, 100));
    EXPECT_EQ(table->RowCount(), 0);
    EXPECT_EQ(table->ColumnCount(), 0);
    EXPECT_TRUE(table->ParentColor());
    EXPECT_EQ(table->Owner(), &host);
    // A name starting with a digit is refused at construction.
    EXPECT_THROW(TTabla(&host, "1bad", 2, 1, 0), EComponentError);
}

TEST_F(TableFixture, SetSizeBuildsRowsAndCellsThatFollowTheTableColour)
{
    TTabla* table = MakeTable();
    table->SetSize(3, 2);
    ASSERT_EQ(table->RowCount(), 3);
    ASSERT_EQ(table->ColumnCount(), 2);
    ASSERT_EQ(table->ColumnDescriptors().size(), 2u);
    EXPECT_EQ(table->ColumnDescriptors()[1].first, -1);
    for (int r = 0; r < 3; ++r) {
        TFila* row = table->GetRow(r);
        EXPECT_EQ(row->parentWidget(), table);
        EXPECT_EQ(row->Owner(), table);
        EXPECT_TRUE(row->ParentColor());
        ASSERT_EQ(row->Cells().size(), 2u);
        for (int c = 0; c < 2; ++c) {
            TCelda* cell = table->GetCell(r, c);
            EXPECT_EQ(cell->parentWidget(), row);
            EXPECT_TRUE(cell->ParentColor());
            EXPECT_EQ(cell->HorizontalAlignment(), hRight);
            EXPECT_EQ(cell->VerticalAlignment(), vBottom);
        }
    }
    table->SetRowColor(1, OddRowColor);
    // SetRowColor paints that row's cells; cells of other rows keep following the table's colour.
    EXPECT_EQ(table->GetCell(1, 1)->Color(), OddRowColor);
    EXPECT_EQ(table->GetCell(0, 0)->Color(), table->Color());
}

// Labels get fixed sizes, as if their texts measured so in the font.
TLabel* FixedLabel(TTabla& table, int row, int column, QSize size)
{
    TLabel* label = table.AddLabel("", row, column, "x");
    // Auto-size is off so the resize sticks, whatever the caption measures in the font.
    label->SetAutoSize(false);
    label->resize(size);
    return label;
}

TEST_F(TableFixture, LayoutOfTwoByTwoGivesTheExpectedNumbers)
{
    TTabla* table = MakeTable();
    table->SetSize(2, 2);
    FixedLabel(*table, 0, 0, {40, 13});
    FixedLabel(*table, 0, 1, {30, 13});
    FixedLabel(*table, 1, 0, {50, 13});
    TCheckBox* box = table->AddCheckBox(CheckBoxName(1, 1), 1, 1, true, "");
    table->Rearrange();

    struct Expect {
        const char* what;
        int actual;
        int expected;
    };
    // Traces: cell contents are 44 x 17, 34 x 17 and 54 x 17, plus 26 x 21 for the check box.
    // Columns take the widest (54 and 34) and rows the tallest (17 and 21). With spacing 1, row 0
    // starts at 1, row 1 at 1 + 17 + 1 = 19 and column 1 at 1 + 54 + 1 = 56, and rows are 1 + 55 +
    // 35 = 91 wide. The table adds 4, giving 95 wide and 1 + 18 + 22 + 4 = 45 high. The check box
    // sits right and bottom in 34 x 21, at 10, 2.
    const Expect expectations[] = {
        {"column 0 width", table->GetCell(0, 0)->width(), 54},
        {"column 1 width", table->GetCell(1, 1)->width(), 34},
        {"row 0 height", table->GetRow(0)->RowHeight(), 17},
        {"row 1 height", table->GetRow(1)->RowHeight(), 21},
        {"row 0 panel height", table->GetRow(0)->height(), 17},
        {"cell (1,0) height", table->GetCell(1, 0)->height(), 21},
        {"row 0 top", table->GetRow(0)->y(), 1},
        {"row 1 top", table->GetRow(1)->y(), 19},
        {"row 1 left", table->GetRow(1)->x(), 0},
        {"cell (0,0) left", table->GetCell(0, 0)->x(), 1},
        {"cell (0,1) left", table->GetCell(0, 1)->x(), 56},
        {"cell (1,0) left", table->GetCell(1, 0)->x(), 1},
        {"cell (1,1) left", table->GetCell(1, 1)->x(), 56},
        {"cell (1,1) top", table->GetCell(1, 1)->y(), 0},
        {"row 0 width", table->GetRow(0)->width(), 91},
        {"row 1 width", table->GetRow(1)->width(), 91},
        {"table width", table->width(), 95},
        {"table height", table->height(), 45},
        {"check box width", box->width(), 22},
        {"check box height", box->height(), 17},
        {"check box left", box->x(), 10},
        {"check box top", box->y(), 2},
    };
    for (const Expect& e : expectations)
        EXPECT_EQ(e.actual, e.expected) << e.what;
    EXPECT_FALSE(table->isHidden());
    EXPECT_EQ(table->GetRow(1)->BorderStyle(), TBorderStyle::bsNone);
    EXPECT_EQ(table->GetCell(1, 1)->BorderWidth(), 0);
}

TEST_F(TableFixture, EmptyTableIsFourByFiveAndVisible)
{
    TTabla* table = MakeTable();
    table->hide();
    table->Rearrange();
    // An empty table is 0 + 4 wide and 1 + 4 high, and Rearrange shows it even when it was hidden.
    EXPECT_EQ(table->size(), QSize(4, 5));
    EXPECT_FALSE(table->isHidden());
}

// Records the table's hide and show events, and where its last row stood at each of them.
struct VisibilityProbe : QObject {
    explicit VisibilityProbe(TTabla* table) : table(table) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            seen.push_back({event->type(), table->Rows().back()->geometry()});
        // Returning false lets every event through; the probe only watches.
        return false;
    }
    TTabla* table;
    std::vector<std::pair<QEvent::Type, QRect>> seen;
};

TEST_F(TableFixture, RearrangeHidesTheTableForThePassAndShowsItOnce)
{
    TTabla* table = MakeTable();
    table->SetSize(3, 2);
    host.show();
    ASSERT_TRUE(table->isVisible());
    const QRect unplaced = table->Rows().back()->geometry();
    VisibilityProbe probe(table);
    table->installEventFilter(&probe);
    table->Rearrange();
    // Hidden before the first row moved, shown again only once every row was in place.
    ASSERT_EQ(probe.seen.size(), 2u);
    EXPECT_EQ(probe.seen[0].first, QEvent::Hide);
    EXPECT_EQ(probe.seen[0].second, unplaced);
    EXPECT_EQ(probe.seen[1].first, QEvent::Show);
    // Three rows of two empty 4 x 4 cells: the last row starts at 1 + 2 * (4 + 1) = 11 and is 11
    // wide.
    EXPECT_EQ(probe.seen[1].second, QRect(0, 1 + 2 * (4 + 1), 1 + 2 * (4 + 1), 4));
    EXPECT_TRUE(table->isVisible());
}

TEST_F(TableFixture, SetCellAlignmentPlacesTheControlsAtOnce)
{
    TTabla* table = MakeTable();
    table->SetSize(1, 1);
    TLabel* label = FixedLabel(*table, 0, 0, {40, 13});
    table->Rearrange();
    // The cell is 44 x 17, so right and bottom alignment gives 44 - 2 - 40 = 2 and 17 - 2 - 13 =
    // 2.
    EXPECT_EQ(label->pos(), QPoint(2, 2)) << "a lone control fills its cell";
    table->GetCell(0, 0)->resize(60, 30);
    table->SetCellAlignment(0, 0, hCenter, vTop);
    // In 60 x 30 the spare width 60 - 40 - 4 = 16 halves to 8.
    EXPECT_EQ(label->pos(), QPoint(2 + 8, 2));
    table->SetCellAlignment(0, 0, hRight, vBottom);
    // 60 - 2 - 40 = 18 and 30 - 2 - 13 = 15.
    EXPECT_EQ(label->pos(), QPoint(18, 15));
}

TEST_F(TableFixture, HiddenControlIsNotMeasuredButStillPlaced)
{
    TTabla* table = MakeTable();
    table->SetSize(1, 1);
    TLabel* hidden = FixedLabel(*table, 0, 0, {30, 30});
    TLabel* shown = FixedLabel(*table, 0, 0, {40, 13});
    hidden->hide();
    EXPECT_EQ(MeasureCellContent(table->GetCell(0, 0)), QSize(44, 17));
    table->Rearrange();
    // Only the shown label's 40 pixels set the start, 44 - 2 - 40 = 2. The hidden label is placed
    // there by its own height, 17 - 2 - 30 = -15, and pushes the shown one 30 pixels to the right.
    EXPECT_EQ(hidden->pos(), QPoint(2, 17 - 2 - 30));
    EXPECT_EQ(shown->pos(), QPoint(2 + 30, 2));
}

TEST(Names, CheckBoxNameAndGlyphHints)
{
    EXPECT_EQ(CheckBoxName(3, 2), "chkBox_f3_c2");
    EXPECT_EQ(CheckBoxName(10, 0), "chkBox_f10_c0");
    // Hints by glyph index, in the program's spelling; any index outside 0 to 22 has none.
    const char* hints[] = {"Borrar", "Borrar (Deshabilitado)", "Editar", "Ver", "Ver", "Bajar",
                           "Bajar del Todo", "Configurar", "Email", "Información",
                           "Email (Deshabilitado)", "Semafaro Rojo", "Semafaro Verde",
                           "Subir del Todo", "Subir", "Lupa", "Falso", "Verdadero", "Clonar",
                           "Descargar", "Cargar", "No Seleccionado", "Seleccionado"};
    for (int g = 0; g < 23; ++g)
        EXPECT_EQ(GlyphHint(g), hints[g]) << g;
    EXPECT_EQ(GlyphHint(23), "");
    EXPECT_EQ(GlyphHint(-1), "");
}

TEST_F(TableFixture, CheckBoxHintsByFirstState)
{
    TTabla* table = MakeTable();
    table->SetSize(1, 3);
    // A hint argument of "-" asks for the state's hint; an empty one gives no hint and no tooltip.
    TCheckBox* ticked = table->AddCheckBox("a", 0, 0, true, "-");
    TCheckBox* unticked = table->AddCheckBox("b", 0, 1, false, "-");
    TCheckBox* none = table->AddCheckBox("c", 0, 2, true, "");
    EXPECT_EQ(ticked->Hint(), "Verdadero");
    EXPECT_TRUE(ticked->ShowHint());
    EXPECT_EQ(unticked->Hint(), "Falso");
    EXPECT_FALSE(none->ShowHint());
    EXPECT_TRUE(none->toolTip().isEmpty());
    ticked->SetChecked(false);
    EXPECT_EQ(ticked->Hint(), "Verdadero") << "the hint keeps the first state";
    EXPECT_EQ(unticked->size(), QSize(22, 17));
}

// A table that records which check boxes were clicked.
struct ClickCountingTable : TTabla {
    using TTabla::TTabla;
    void CheckBox_OnClick(TComponent* sender) override { clicked.push_back(sender->Name()); }
    std::vector<std::string> clicked;
};

TEST_F(TableFixture, CheckBoxClicksReachTheTableButNotForTheInitialState)
{
    auto* table = MakeTable<ClickCountingTable>();
    table->SetSize(1, 1);
    TCheckBox* box = table->AddCheckBox("chkBox_f0_c0", 0, 0, true, "");
    // The initial ticked state is set without calling the handler; only the click below reaches
    // it.
    EXPECT_TRUE(table->clicked.empty());
    box->click();
    EXPECT_EQ(table->clicked, std::vector<std::string>{"chkBox_f0_c0"});
}

TEST_F(TableFixture, BadOrDuplicateNameInACellIsRefusedAndAddsNothing)
{
    TTabla* table = MakeTable();
    table->SetSize(2, 1);
    table->AddCheckBox(CheckBoxName(0, 0), 0, 0, true, "");
    EXPECT_THROW(table->AddCheckBox(CheckBoxName(0, 0), 0, 0, true, ""), EComponentError);
    EXPECT_THROW(table->AddLabel("9lives", 0, 0, "x"), EComponentError);
    // A minus sign in a name is refused, as a leading digit is.
    EXPECT_THROW(table->AddBitButton("btns_7_-1", 0, 0, -1, ""), EComponentError);
    // The refused additions left nothing behind: the cell has one owned component and one child
    // widget, the first check box.
    EXPECT_EQ(OwnedComponents(table->GetCell(0, 0)).size(), 1u);
    EXPECT_EQ(table->GetCell(0, 0)->findChildren<QWidget*>().size(), 1);
    // Names need only be unique within a cell.
    EXPECT_NO_THROW(table->AddCheckBox(CheckBoxName(0, 0), 1, 0, true, "")) << "another cell";
}

TEST_F(TableFixture, SetSizeAgainReleasesTheFirstFillingAndFreesItsNames)
{
    TTabla* table = MakeTable();
    table->SetSize(2, 3);
    QPointer<TFila> oldRow = table->GetRow(1);
    QPointer<TCheckBox> oldBox = table->AddCheckBox("chkBox_f1_c2", 1, 2, true, "");
    table->SetSize(3, 3);
    EXPECT_TRUE(oldRow.isNull());
    EXPECT_TRUE(oldBox.isNull());
    // The old rows and their controls are gone, so the name can be used again below.
    EXPECT_EQ(OwnedComponents(table).size(), 3u) << "only the new rows";
    EXPECT_NO_THROW(table->AddCheckBox("chkBox_f1_c2", 1, 2, true, ""));
}

TEST_F(TableFixture, AddBitButtonsNamesButtonsByKeyAndGlyph)
{
    TTabla* table = MakeTable();
    table->SetSize(1, 2);
    // Glyphs 0 and 2, with "-" asking for the first glyph's hint and "" for none; names are
    // btns_<key>_<glyph>.
    table->AddBitButtons("7", 0, 0, {0, 2}, {"-", ""});
    auto* first = dynamic_cast<TBitBtn*>(FindComponentByName(table->GetCell(0, 0), "btns_7_0"));
    auto* second = dynamic_cast<TBitBtn*>(FindComponentByName(table->GetCell(0, 0), "btns_7_2"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Hint(), "Borrar");
    EXPECT_TRUE(first->ShowHint());
    EXPECT_EQ(first->toolTip(), QString("Borrar"));
    EXPECT_FALSE(second->ShowHint());
    EXPECT_EQ(first->size(), QSize(22, 22));
    EXPECT_EQ(first->Caption(), "");
    // Each button shows the picture of ImageList1 at its glyph index.
    EXPECT_EQ(first->Glyph(), DataModule2().ImageList1.GetImage(0));
    EXPECT_EQ(second->Glyph(), DataModule2().ImageList1.GetImage(2));
    table->Rearrange();
    EXPECT_EQ(second->x(), first->x() + 22) << "left to right in array order";

    // Three hints for two glyphs: the counts differ, so no button gets a hint.
    table->AddBitButtons("8", 0, 1, {0, 2}, {"-", "-", "-"});
    for (const char* name : {"btns_8_0", "btns_8_2"}) {
        auto* button = dynamic_cast<TBitBtn*>(FindComponentByName(table->GetCell(0, 1), name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->ShowHint()) << "hints are used only when they match the glyphs";
    }
}

TEST_F(TableFixture, GlyphBeyondTheListHasNoPictureAndDoesNothing)
{
    TTabla* table = MakeTable();
    table->SetSize(1, 1);
    // Glyph 23 is past the list's 23 pictures: it gets no picture and no hint even with "-", and a
    // click reaches no handler and reports nothing.
    TBitBtn* button = table->AddBitButton("btns_4_23", 0, 0, 23, "-");
    EXPECT_TRUE(button->Glyph().isNull());
    EXPECT_EQ(button->Hint(), "");
    button->click();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.errors.empty());
}

// ---- Click dispatch ------------------------------------------------------------------------

struct Call {
    std::string handler;
    std::string key;
    int row;
    bool operator==(const Call&) const = default;
};

// Overrides the handlers of glyphs 9 and 12; every other glyph keeps the default handler.
struct RecordingTable : TTabla {
    using TTabla::TTabla;
    void InformacionClick(const std::string& key, std::int32_t row) override
    {
        calls.push_back({"Informacion", key, row});
    }
    void SemafaroVerdeClick(const std::string& key, std::int32_t row) override
    {
        calls.push_back({"SemafaroVerde", key, row});
    }
    std::vector<Call> calls;
};

struct DispatchCase {
    const char* name;
    int glyph;
    std::vector<Call> calls;
    std::vector<std::string> errors;
};

TEST_F(TableFixture, ClickDispatchByButtonName)
{
    // Dispatch reads the key and glyph from the name, not from the button's glyph. "btns_4_9"
    // calls glyph 9's handler with key 4 and the button's row 1, and "btns_12" has no key part.
    // Glyph 23 has no handler. A wrong or differently cased prefix reports the name, and a glyph
    // part that is no integer reports the conversion.
    const DispatchCase cases[] = {
        {"btns_4_9", 9, {{"Informacion", "4", 1}}, {}},
        {"btns_12", 12, {{"SemafaroVerde", "", 1}}, {}},
        {"btns_4_23", 23, {}, {}},
        {"btn_4_9", 9, {}, {"ERROR, TTable.BitBtn_OnClick(name=btn_4_9);"}},
        {"btns_4_x", 9, {}, {"'x' is not a valid integer value"}},
        {"Btns_4_9", 9, {}, {"ERROR, TTable.BitBtn_OnClick(name=Btns_4_9);"}},
    };
    for (const DispatchCase& c : cases) {
        auto* table = MakeTable<RecordingTable>();
        table->SetSize(2, 1);
        table->AddBitButton(c.name, 1, 0, c.glyph, "")->click();
        EXPECT_EQ(table->calls, c.calls) << c.name;
        EXPECT_EQ(ui.errors, c.errors) << c.name;
        EXPECT_TRUE(ui.messages.empty()) << c.name;
        ui.errors.clear();
        // Each case gets a table of its own; deleting it keeps the next case's table from sharing
        // the host with this one.
        delete table;
    }
}

TEST_F(TableFixture, ButtonOutsideTheTablesRowsGivesRowMinusOne)
{
    auto* table = MakeTable<RecordingTable>();
    TPanel stranger(nullptr);
    TBitBtn button(&stranger);
    button.SetName("btns_5_9");
    SetParentControl(&button, &stranger);
    // The button's parent is not a row of the table, so the row given is -1, while the key still
    // comes from the name.
    table->BitBtn_OnClick(&button);
    EXPECT_EQ(table->calls, (std::vector<Call>{{"Informacion", "5", -1}}));
}

TEST_F(TableFixture, DefaultHandlersAnnounceThemselvesWithTheKey)
{
    TTabla* table = MakeTable();
    table->SetSize(1, 1);
    table->AddBitButtons("4", 0, 0, {9, 12, 22}, {});
    for (const char* name : {"btns_4_9", "btns_4_12", "btns_4_22"})
        dynamic_cast<TBitBtn*>(FindComponentByName(table->GetCell(0, 0), name))->click();
    // Glyphs 9, 12 and 22 all reach a default handler that announces the key.
    EXPECT_EQ(ui.messages, std::vector<std::string>(3, "OnClick Sin escribir..4"));
}

TEST_F(TableFixture, BorrarDeletesItsRowOnceTheClickIsOver)
{
    TTabla* table = MakeTable();
    table->SetSize(5, 2);
    for (int r = 0; r < 5; ++r) {
        // Label heights of 30 + r give contents 34 + r high, taller than the 22-high button plus
        // margins, 26.
        FixedLabel(*table, r, 0, {40, 30 + r});  // rows 34 + r high
        table->AddBitButtons(std::to_string(r + 1), r, 1, {0}, {"-"});
    }
    table->Rearrange();
    const std::vector<TFila*> before = table->Rows();
    QPointer<TFila> third = before[2];
    auto* button = dynamic_cast<TBitBtn*>(FindComponentByName(table->GetCell(2, 1), "btns_3_0"));
    ASSERT_NE(button, nullptr);

    // Glyph 0 is Borrar: the click announces key 3, and the row's deletion waits for posted
    // events.
    button->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"OnClick Sin escribir..3"});
    EXPECT_FALSE(third.isNull()) << "the clicked button's row outlives the click";

    // Runs the posted deletion now that the clicked button's handler has returned.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(third.isNull());
    EXPECT_EQ(table->RowCount(), 4);
    EXPECT_EQ(table->Rows(), (std::vector<TFila*>{before[0], before[1], before[3], before[4]}));
    EXPECT_EQ(table->GetRow(2)->y(), before[1]->y() + before[1]->height() + 1) << "moved up";
    EXPECT_NE(FindComponentByName(table->GetCell(2, 1), "btns_4_0"), nullptr)
        << "moved rows keep their names";
    // 1 above, each remaining row's height plus spacing, and 4 added by the table; row 2, 36 high,
    // is gone.
    EXPECT_EQ(table->height(), 1 + (34 + 1) + (35 + 1) + (37 + 1) + (38 + 1) + 4);
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(TableFixture, DeletingTheOnlyRowOrAStrangerPanel)
{
    TTabla* table = MakeTable();
    table->SetSize(1, 1);
    TPanel stranger(nullptr);
    // A panel that is not one of the table's rows is ignored.
    table->DeleteRow(&stranger);
    EXPECT_EQ(table->RowCount(), 1);
    table->DeleteRow(table->GetRow(0));
    EXPECT_EQ(table->RowCount(), 0);
    // With no rows left the table is back at the empty 4 x 5.
    EXPECT_EQ(table->size(), QSize(4, 5));
    EXPECT_FALSE(table->isHidden());

    table->SetSize(1, 1);
    table->BorrarClick("k", -1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(table->RowCount(), 1) << "row -1 deletes nothing";
}

// ---- Glyph pictures ------------------------------------------------------------------------

TEST(GlyphPictures, TwentyThreeTransparentSixteenSquarePictures)
{
    const TImageList& list = DataModule2().ImageList1;
    ASSERT_EQ(list.Count(), 23);
    for (int g = 0; g < 23; ++g) {
        const QImage image = list.GetImage(g);
        EXPECT_EQ(image.size(), QSize(16, 16)) << g;
        EXPECT_TRUE(image.hasAlphaChannel()) << g;
        // Counts the pixels that are not fully transparent.
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(opaque, 20) << "glyph " << g << " shows something";
        // Each picture is compared with every earlier one, so all 23 must differ pairwise.
        for (int other = 0; other < g; ++other)
            EXPECT_NE(image, list.GetImage(other)) << g << " and " << other;
    }
    // Corners are see-through on the pictures that do not fill their square.
    for (int g : {0, 1, 5, 9, 14, 21, 22})
        EXPECT_EQ(qAlpha(list.GetImage(g).pixel(0, 0)), 0) << g;
    // The red cross and its grey twin have the same shape.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(qAlpha(list.GetImage(0).pixel(x, y)), qAlpha(list.GetImage(1).pixel(x, y)));
}

} // namespace
} // namespace redumiro
