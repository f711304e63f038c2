/*
 * Builds and manages a grid of TFila row panels, each holding one TCelda per column, inside a
 * TTabla panel, with helpers that put labels, check boxes and glyph buttons in cells. Rows are
 * either all made at once (SetSize) or, in on-demand mode, made by ShowRowsInView for the rows
 * inside the parent's visible area and next to the focused row. Panels that leave view go into a
 * spare pool, and RefillRow may reuse them. Rearrange measures every row, from its widgets or
 * through the virtual MeasureRow, lays out the grid and places existing panels; RowPanel places
 * any panel made afterwards. Button clicks are routed by the glyph number in the button's name to
 * one of the per-glyph click methods.
 */
#include "uvisordetabla.h"

#include "LabelSizes.h"
#include "UserInterface.h"
#include "conversions.h"
#include "errors.h"
#include "uDataModule2.h"

#include <QApplication>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <cassert>
#include <functional>
#include <memory>
#include <utility>

namespace redumiro {

namespace {

// Indexed by glyph number. GlyphHint reads it, and CheckBoxHint uses entries 16 and 17 for
// unticked and ticked boxes.
const std::array<const char*, 23> kGlyphHints = {
    "Borrar", "Borrar (Deshabilitado)", "Editar", "Ver", "Ver", "Bajar", "Bajar del Todo",
    "Configurar", "Email", "Información", "Email (Deshabilitado)", "Semafaro Rojo",
    "Semafaro Verde", "Subir del Todo", "Subir", "Lupa", "Falso", "Verdadero", "Clonar",
    "Descargar", "Cargar", "No Seleccionado", "Seleccionado",
};

using GlyphHandler = void (TTabla::*)(const std::string&, std::int32_t);
// Same order as kGlyphHints: entry i handles the button of glyph i and is called by BitBtn_OnClick
// with the button's key and row.
const std::array<GlyphHandler, 23> kGlyphHandlers = {
    &TTabla::BorrarClick, &TTabla::BorrarDeshabilitadoClick, &TTabla::EditarClick,
    &TTabla::VerClick, &TTabla::Ver2Click, &TTabla::BajarClick, &TTabla::BajarDelTodoClick,
    &TTabla::ConfigurarClick, &TTabla::EmailClick, &TTabla::InformacionClick,
    &TTabla::EmailDeshabilitadoClick, &TTabla::SemafaroRojoClick, &TTabla::SemafaroVerdeClick,
    &TTabla::SubirDelTodoClick, &TTabla::SubirClick, &TTabla::LupaClick, &TTabla::FalsoClick,
    &TTabla::VerdaderoClick, &TTabla::ClonarClick, &TTabla::DescargarClick,
    &TTabla::CargarClick, &TTabla::NoSeleccionadoClick, &TTabla::SeleccionadoClick,
};

// The table that holds a cell: the cell's parent's parent.
const TTabla* TableOf(const TCelda* cell)
{
    const QWidget* row = cell->parentWidget();
    // Null when the cell has no parent or its grandparent is not a TTabla.
    return row ? dynamic_cast<const TTabla*>(row->parentWidget()) : nullptr;
}

// A cell outside a table has no margin.
int MarginOf(const TCelda* cell)
{
    const TTabla* table = TableOf(cell);
    return table ? table->CellMargin() : 0;
}

std::vector<QWidget*> ControlsOf(const TCelda* cell)
{
    // Only direct children count as a cell's controls; widgets nested inside them move with their
    // parent.
    const QList<QWidget*> children = cell->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::vector<QWidget*>(children.begin(), children.end());
}

std::vector<ControlBox> BoxesOf(const std::vector<QWidget*>& controls)
{
    std::vector<ControlBox> boxes;
    boxes.reserve(controls.size());
    // Each control contributes its current size and whether it is visible.
    for (const QWidget* control : controls)
        boxes.push_back({control->size(), IsControlVisible(control)});
    return boxes;
}

void RemoveBorder(TPanel* panel)
{
    panel->SetBorderWidth(0);
    panel->SetBorderStyle(TBorderStyle::bsNone);
}

// Names a control made for a cell, then puts it there; a refused name releases it.
template <typename Control>
Control* PlaceNamed(std::unique_ptr<Control> control, const std::string& name,
                    const std::function<void(Control&)>& setUp, TCelda* cell)
{
    // SetName runs while the unique_ptr still owns the control, so a throw deletes it. Ownership
    // passes to the cell only after the control is set up and parented.
    control->SetName(name);
    setUp(*control);
    SetParentControl(control.get(), cell);
    return control.release();
}

// Used both when a button is made and when an unshown row is measured, so both give the same size.
constexpr int GlyphButtonSide = 22;
// Shared by PutCheckBox and CheckBoxSize, for the same reason.
constexpr int CheckBoxWidth = 22;

} // namespace

std::string GlyphHint(std::int32_t index)
{
    // An out-of-range index gives an empty hint.
    if (index < 0 || index >= static_cast<std::int32_t>(kGlyphHints.size()))
        return {};
    return kGlyphHints[static_cast<std::size_t>(index)];
}

std::string CheckBoxHint(const std::string& hint, bool checked)
{
    // "-" picks entry 17 for a ticked box and 16 for an unticked one; any other hint, the empty
    // one included, is used as is.
    return hint != "-" ? hint : GlyphHint(checked ? 17 : 16);
}

std::string CheckBoxName(std::int32_t row, std::int32_t column)
{
    // e.g. row 3 and column 2 give "chkBox_f3_c2".
    return "chkBox_f" + std::to_string(row) + "_c" + std::to_string(column);
}

std::string GlyphButtonName(const std::string& key, std::int32_t glyph)
{
    // e.g. key "7" and glyph 2 give "btns_7_2", which BitBtn_OnClick splits at the first
    // underscore after the prefix.
    return "btns_" + key + "_" + std::to_string(glyph);
}

QSize MeasureCellContent(const TCelda* cell)
{
    return MeasureContent(BoxesOf(ControlsOf(cell)), MarginOf(cell));
}

void ArrangeCellContent(TCelda* cell)
{
    const std::vector<QWidget*> controls = ControlsOf(cell);
    // The controls' current vertical positions go to PlaceContent along with their sizes.
    std::vector<int> tops;
    for (const QWidget* control : controls)
        tops.push_back(control->y());
    const std::vector<QPoint> places =
        PlaceContent(cell->size(), BoxesOf(controls), MarginOf(cell), cell->HorizontalAlignment(),
                     cell->VerticalAlignment(), tops);
    for (std::size_t i = 0; i < controls.size(); ++i)
        controls[i]->move(places[i]);
}

TCelda::TCelda(QObject* owner) : TPanel(owner)
{
    // Cells take the colour of their row panel.
    SetParentColor(true);
}

TFila::TFila(QObject* owner, std::int32_t cellCount) : TPanel(owner)
{
    SetParentColor(true);
    cells_.reserve(static_cast<std::size_t>(cellCount));
    // One cell per column, made in column order, so cells_[c] is column c.
    for (std::int32_t column = 0; column < cellCount; ++column) {
        auto* cell = new TCelda(this);
        cells_.push_back(cell);
        SetParentControl(cell, this);
    }
}

TTabla::TTabla(QObject* owner, const std::string& name, std::int32_t cellMargin,
               std::int32_t spacing, std::int32_t outerSpacing)
    : TPanel(owner), cellMargin_(cellMargin), spacing_(spacing), outerSpacing_(outerSpacing)
{
    SetParentColor(true);
    // The default size holds until Rearrange, which resizes back to it before measuring.
    setGeometry(0, 0, defaultWidth_, defaultHeight_);
    SetName(name);
    // The table shows no text of its own, whatever its name.
    SetCaption("");
    // The row holding the keyboard focus keeps its neighbours, so that Tab reaches them.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
        if ((before && isAncestorOf(before)) || (now && isAncestorOf(now)))
            ShowRowsInViewGuarded();
    });
}

TTabla::~TTabla() = default;

void TTabla::ReleaseRows()
{
    inView_.clear();
    // The containers are emptied through std::exchange before any panel is deleted.
    for (TFila* panel : std::exchange(spare_, {}))
        delete panel;
    for (RowSlot& slot : std::exchange(rows_, {}))
        delete slot.panel;
}

void TTabla::Resize(std::int32_t rowCount, std::int32_t columnCount, bool onDemand)
{
    ReleaseRows();
    onDemand_ = onDemand;
    // Until the next Rearrange, new panels are not positioned and ShowRowsInView does nothing.
    laidOut_ = false;
    columnCount_ = columnCount;
    columnDescriptors_.assign(static_cast<std::size_t>(columnCount), TDescriptorColumna{});
    rows_.resize(static_cast<std::size_t>(rowCount));
}

void TTabla::SetSize(std::int32_t rowCount, std::int32_t columnCount)
{
    Resize(rowCount, columnCount, false);
    // Every panel is made and kept up front. onDemand_ is false, so FillRow is not called and
    // callers fill the cells themselves.
    for (std::int32_t r = 0; r < rowCount; ++r)
        RowPanel(r, true);
}

void TTabla::SetSizeOnDemand(std::int32_t rowCount, std::int32_t columnCount)
{
    // Only empty slots; panels come later from ShowRowsInView after Rearrange, or from GetRow.
    Resize(rowCount, columnCount, true);
}

TFila* TTabla::RowPanel(std::int32_t row, bool keep)
{
    RowSlot& slot = rows_[static_cast<std::size_t>(row)];
    // Once set, a slot's kept flag is not cleared here.
    slot.kept = slot.kept || keep;
    if (slot.panel)
        return slot.panel;
    // A spare panel is tried before a new one is made.
    if (TFila* reused = ReusedPanel(row))
        return reused;
    auto* panel = new TFila(this, columnCount_);
    // index_ lets IndexOfRow map the panel back to its row.
    panel->index_ = row;
    slot.panel = panel;
    SetParentControl(panel, this);
    if (onDemand_)
        FillRow(row, *panel);
    // Before the first layout there are no tops or heights to use; Rearrange places the panel
    // later.
    if (laidOut_)
        PlaceRow(row);
    return panel;
}

TFila* TTabla::ReusedPanel(std::int32_t row)
{
    // Each spare that RefillRow refuses is deleted and the next one is tried; an empty pool gives
    // null.
    while (!spare_.empty()) {
        TFila* panel = spare_.back();
        spare_.pop_back();
        RowSlot& slot = rows_[static_cast<std::size_t>(row)];
        panel->index_ = row;
        // The slot points at the panel while RefillRow runs and is cleared again if it refuses.
        slot.panel = panel;
        if (RefillRow(row, *panel)) {
            if (laidOut_)
                PlaceRow(row);
            // Spare panels were hidden by PutAside.
            panel->show();
            return panel;
        }
        slot.panel = nullptr;
        delete panel;
    }
    return nullptr;
}

void TTabla::PutAside(TFila* panel)
{
    // Enough for a view's worth of rows; the rest go.
    constexpr std::size_t MostSpare = 256;
    // Past 256 spares, the panel is deleted instead.
    if (spare_.size() >= MostSpare) {
        delete panel;
        return;
    }
    panel->hide();
    // -1 makes IndexOfRow reject a pooled panel.
    panel->index_ = -1;
    spare_.push_back(panel);
}

std::vector<TFila*> TTabla::Rows() const
{
    std::vector<TFila*> panels;
    panels.reserve(rows_.size());
    // Makes every missing panel through GetRow, which marks them all kept.
    for (std::int32_t r = 0; r < RowCount(); ++r)
        panels.push_back(GetRow(r));
    return panels;
}

TFila* TTabla::GetRow(std::int32_t row) const
{
    // The row is marked kept, so ShowRowsInView never puts its panel aside.
    assert(row >= 0 && row < RowCount());
    // Making a row's panel on demand changes nothing the table shows.
    return const_cast<TTabla*>(this)->RowPanel(row, true);
}

TFila* TTabla::ExistingRow(std::int32_t row) const
{
    assert(row >= 0 && row < RowCount());
    // Null when the row has no panel; nothing is made.
    return rows_[static_cast<std::size_t>(row)].panel;
}

TCelda* TTabla::GetCell(std::int32_t row, std::int32_t column) const
{
    assert(column >= 0 && column < columnCount_);
    return GetRow(row)->cells_[static_cast<std::size_t>(column)];
}

void TTabla::SetRowColor(std::int32_t row, TColor color) { GetRow(row)->SetColor(color); }

void TTabla::SetRowFontColor(std::int32_t row, TColor color) { GetRow(row)->SetFontColor(color); }

void TTabla::AlignCell(TCelda* cell, TCellHAlign horizontal, TCellVAlign vertical)
{
    cell->horizontal_ = horizontal;
    cell->vertical_ = vertical;
    // The cell's content is rearranged at once.
    ArrangeCellContent(cell);
}

void TTabla::SetCellAlignment(std::int32_t row, std::int32_t column, TCellHAlign horizontal,
                              TCellVAlign vertical)
{
    AlignCell(GetCell(row, column), horizontal, vertical);
}

TLabel* TTabla::PutLabel(TCelda* cell, const std::string& name, const std::string& text)
{
    return PlaceNamed<TLabel>(std::make_unique<TLabel>(cell), name,
                              [&](TLabel& label) { label.SetCaption(text); }, cell);
}

TLabel* TTabla::AddLabel(const std::string& name, std::int32_t row, std::int32_t column,
                         const std::string& text)
{
    return PutLabel(GetCell(row, column), name, text);
}

TCheckBox* TTabla::PutCheckBox(TCelda* cell, const std::string& name, bool checked,
                               const std::string& hint, TNotifyEvent onClick)
{
    return PlaceNamed<TCheckBox>(std::make_unique<TCheckBox>(cell), name, [&](TCheckBox& box) {
        box.SetCaption("");
        box.SetChecked(checked);
        // The width is fixed at CheckBoxWidth, matching CheckBoxSize for rows measured without
        // widgets.
        box.resize(CheckBoxWidth, box.height());
        // The standard hint follows the first state only; later ticks leave it alone.
        box.SetHint(CheckBoxHint(hint, checked));
        // An empty hint turns the hint off for the box.
        box.SetShowHint(!hint.empty());
        // The handler comes from the caller; AddCheckBox passes one that calls CheckBox_OnClick.
        box.SetOnClick(std::move(onClick));
    }, cell);
}

TCheckBox* TTabla::AddCheckBox(const std::string& name, std::int32_t row, std::int32_t column,
                               bool checked, const std::string& hint)
{
    return PutCheckBox(GetCell(row, column), name, checked, hint,
                       [this](TComponent* sender) { CheckBox_OnClick(sender); });
}

TBitBtn* TTabla::PutBitButton(TCelda* cell, const std::string& name, std::int32_t glyph,
                              const std::string& hint)
{
    return PlaceNamed<TBitBtn>(std::make_unique<TBitBtn>(cell), name, [&](TBitBtn& button) {
        button.SetCaption("");
        button.SetHint(hint != "-" ? hint : GlyphHint(glyph));
        // As for boxes, an empty hint shows none, and "-" takes the glyph's standard hint.
        button.SetShowHint(!hint.empty());
        // The image is taken by glyph index from ImageList1 of DataModule2.
        button.SetGlyph(DataModule2().ImageList1.GetImage(glyph));
        button.resize(GlyphButtonSide, GlyphButtonSide);
        // Every button reports through BitBtn_OnClick, which reads the glyph back from the name.
        button.SetOnClick([this](TComponent* sender) { BitBtn_OnClick(sender); });
    }, cell);
}

TBitBtn* TTabla::AddBitButton(const std::string& name, std::int32_t row, std::int32_t column,
                              std::int32_t glyph, const std::string& hint)
{
    return PutBitButton(GetCell(row, column), name, glyph, hint);
}

void TTabla::AddBitButtons(const std::string& key, std::int32_t row, std::int32_t column,
                           const TDAofNInt& glyphs, const TDAofString& hints)
{
    // All glyphs get a button.
    PutBitButtons(GetCell(row, column), key, glyphs, hints, glyphs.size());
}

void TTabla::PutBitButtons(TCelda* cell, const std::string& key, const TDAofNInt& glyphs,
                           const TDAofString& hints, std::size_t count)
{
    // Hints are used only when there is one per glyph; otherwise each button gets an empty hint
    // and shows none.
    const bool useHints = hints.size() == glyphs.size();
    // count may be below glyphs.size(), as for a record whose trial naming stopped; it must not
    // exceed it.
    for (std::size_t k = 0; k < count; ++k)
        PutBitButton(cell, GlyphButtonName(key, glyphs[k]), glyphs[k], useHints ? hints[k] : std::string());
}

// ---- Layout ------------------------------------------------------------------------------

QSize TTabla::LabelSize(std::string_view text)
{
    // Made on first use and reset by Rearrange, so sizes are measured in the font current at that
    // layout.
    if (!labelSizes_)
        labelSizes_ = std::make_unique<TLabelSizes>(*this);
    return labelSizes_->SizeOf(text);
}

QSize TTabla::CheckBoxSize()
{
    // A static: measured once from a throwaway box and shared by all tables.
    static const int height = TCheckBox(nullptr).height();
    return {CheckBoxWidth, height};
}

QSize TTabla::GlyphButtonSize() { return {GlyphButtonSide, GlyphButtonSide}; }

QSize TTabla::CellSize(QSize control) const
{
    // e.g. 20×15 with margin 3 gives 26×21.
    return control + QSize(2 * cellMargin_, 2 * cellMargin_);
}

QSize TTabla::CellSize(const std::vector<QSize>& controls) const
{
    std::vector<ControlBox> boxes;
    boxes.reserve(controls.size());
    for (const QSize& size : controls)
        boxes.push_back({size, true});
    // Several controls are measured as real cell contents are, each counted as visible.
    return MeasureContent(boxes, cellMargin_);
}

void TTabla::FillRow(std::int32_t, TFila&) {}

void TTabla::MeasureRow(std::int32_t, QSize* cells)
{
    // The base measure treats every cell as empty.
    std::fill(cells, cells + columnCount_, CellSize(std::vector<QSize>()));
}

// The base refuses reuse, so ReusedPanel deletes spares and new panels are made.
bool TTabla::RefillRow(std::int32_t, TFila&) { return false; }

void TTabla::RowDeleted(std::int32_t) {}

void TTabla::MeasureRows(std::vector<QSize>& measured)
{
    const auto columns = static_cast<std::size_t>(columnCount_);
    // Row-major: row r, column c lies at r * columns + c.
    measured.assign(rows_.size() * columns, QSize());
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        QSize* cells = measured.data() + r * columns;
        // Rows with panels measure their widgets; the others go to the virtual MeasureRow.
        if (const TFila* row = rows_[r].panel)
            std::transform(row->cells_.begin(), row->cells_.end(), cells, MeasureCellContent);
        else
            MeasureRow(static_cast<std::int32_t>(r), cells);
    }
}

void TTabla::PlaceRow(std::int32_t index)
{
    const RowSlot& slot = rows_[static_cast<std::size_t>(index)];
    TFila* row = slot.panel;
    row->rowHeight_ = slot.height;
    // Rows stay at the table's left edge, cells at their row's top edge.
    row->setGeometry(row->x(), slot.top, rowWidth_, slot.height);
    RemoveBorder(row);
    for (std::size_t c = 0; c < row->cells_.size(); ++c) {
        TCelda* cell = row->cells_[c];
        // Cell lefts and widths come from the last layout and are shared by all rows.
        cell->setGeometry(cellLefts_[c], cell->y(), columnWidths_[c], slot.height);
        ArrangeCellContent(cell);
        RemoveBorder(cell);
    }
}

void TTabla::Rearrange()
{
    // arranging_ makes ShowRowsInView return at once while the table is resized and hidden here.
    arranging_ = true;
    resize(defaultWidth_, defaultHeight_);
    hide();

    // Label sizes are worked out afresh in the table's font of the moment.
    labelSizes_.reset();
    std::vector<QSize> measured;
    // Any LabelSize call made by MeasureRow creates labelSizes_ anew.
    MeasureRows(measured);
    // A font whose shaping the quick measure of labels cannot follow: every label again, the
    // slow and sure way.
    if (labelSizes_ && labelSizes_->QuickRoadFailed())
        MeasureRows(measured);
    // Released, so the next LabelSize call builds a fresh one.
    labelSizes_.reset();
    const TablaLayout layout =
        LayoutTable(measured, RowCount(), columnCount_, cellMargin_, spacing_, outerSpacing_);
    // Frees the rows × columns measure buffer.
    measured = {};

    columnWidths_ = layout.columnWidths;
    cellLefts_ = layout.cellLefts;
    rowWidth_ = layout.rowWidth;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        // Every slot gets its top and height, with or without a panel, so RowAt and later RowPanel
        // calls can use them.
        rows_[r].top = layout.rowTops[r];
        rows_[r].height = layout.rowHeights[r];
        if (rows_[r].panel)
            PlaceRow(static_cast<std::int32_t>(r));
    }
    resize(layout.tableSize);
    // From here on, RowPanel places new panels itself.
    laidOut_ = true;
    arranging_ = false;

    // A table without a parent is not opened as a window of its own; it shows with the
    // parent it is given.
    if (parentWidget())
        show();
    else
        setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    // In on-demand mode, this makes panels for the rows now in view.
    ShowRowsInView();
}

// ---- Rows in view --------------------------------------------------------------------------

QRect TTabla::AreaInView() const
{
    const QWidget* parent = parentWidget();
    if (!parent)
        return {};
    // The parent's rectangle in table coordinates, clipped to the table; e.g. a 400×600 table at
    // (0, -300) in a 400×200 parent sees y 300 to 499. Without a parent it is empty.
    return QRect(-pos(), parent->size()) & rect();
}

std::int32_t TTabla::RowAt(int y) const
{
    // Needs tops in ascending order. e.g. tops 0, 20, 40 and y 25: the first top above 25 is row
    // 2, so y lies in row 1. A y above the first top gives -1.
    const auto after = std::upper_bound(rows_.begin(), rows_.end(), y,
                                        [](int value, const RowSlot& slot) { return value < slot.top; });
    return static_cast<std::int32_t>(after - rows_.begin()) - 1;
}

std::int32_t TTabla::FocusRow() const
{
    const QWidget* focus = window()->focusWidget();
    if (!focus || !isAncestorOf(focus))
        return -1;
    // Climbs to the table's direct child, the row panel, which IndexOfRow then checks.
    while (focus->parentWidget() != this)
        focus = focus->parentWidget();
    return IndexOfRow(focus);
}

void TTabla::ShowRowsInView()
{
    // Making panels can move the focus, which asks for this again.
    if (!onDemand_ || !laidOut_ || arranging_ || showingRows_ || rows_.empty())
        return;
    // QScopedValueRollback restores showingRows_ on return, also when an exception leaves.
    const QScopedValueRollback<bool> busy(showingRows_, true);
    const std::int32_t last = RowCount() - 1;
    std::int32_t first = 0;
    // With no visible area, first 0 and end -1 make the range empty, and only the focus neighbours
    // are wanted.
    std::int32_t end = -1;
    if (const QRect area = AreaInView(); !area.isEmpty()) {
        // One row more on each side: Tab from the last row in view reaches the next one.
        first = std::max(0, RowAt(area.top()) - 1);
        end = std::min(last, RowAt(area.bottom()) + 1);
    }
    const std::int32_t focus = FocusRow();
    const auto wanted = [&](std::int32_t r) {
        return (r >= first && r <= end) || (focus >= 0 && r >= focus - 1 && r <= focus + 1);
    };

    std::vector<std::int32_t> shown;
    // Kept rows are skipped here: their panels stay but are not carried into the new list.
    for (const std::int32_t r : inView_) {
        RowSlot& slot = rows_[static_cast<std::size_t>(r)];
        if (slot.kept || !slot.panel)
            continue;
        // Wanted rows keep their panel; the others go to the spare pool and their slot is emptied.
        if (wanted(r))
            shown.push_back(r);
        else
            PutAside(std::exchange(slot.panel, nullptr));
    }
    bool made = false;
    const auto makePanel = [&](std::int32_t r) {
        // Rows that already have a panel, kept ones included, are left as they are.
        if (r < 0 || r > last || rows_[static_cast<std::size_t>(r)].panel)
            return;
        // keep false, so these rows can be put aside later.
        RowPanel(r, false);
        shown.push_back(r);
        made = true;
    };
    for (std::int32_t r = first; r <= end; ++r)
        makePanel(r);
    if (focus >= 0)
        for (std::int32_t r = focus - 1; r <= focus + 1; ++r)
            makePanel(r);
    std::sort(shown.begin(), shown.end());
    inView_ = std::move(shown);
    // The Tab order is redone only when a panel was made.
    if (made)
        ChainFocus();
}

void TTabla::ChainFocus()
{
    // New panels join the end of the window's Tab order; put their controls back in row order.
    QWidget* previous = nullptr;
    // Walks all rows top to bottom, chaining each Tab-focusable control after the previous one
    // across rows.
    for (const RowSlot& slot : rows_) {
        if (!slot.panel)
            continue;
        for (const TCelda* cell : slot.panel->cells_)
            for (QWidget* control : cell->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!(control->focusPolicy() & Qt::TabFocus))
                    continue;
                if (previous)
                    QWidget::setTabOrder(previous, control);
                previous = control;
            }
    }
}

void TTabla::WatchParent()
{
    // The previous parent stops being watched before the new one is.
    if (watchedParent_)
        watchedParent_->removeEventFilter(this);
    watchedParent_ = parentWidget();
    if (watchedParent_)
        watchedParent_->installEventFilter(this);
}

bool TTabla::event(QEvent* event)
{
    // Reparenting re-watches, so resizes of the new parent refresh the rows.
    if (event->type() == QEvent::ParentChange)
        WatchParent();
    return TPanel::event(event);
}

// Rows come into view from Qt's event handling, which must never see an exception.
void TTabla::ShowRowsInViewGuarded()
{
    RunGuarded([this] { ShowRowsInView(); });
}

bool TTabla::eventFilter(QObject* watched, QEvent* event)
{
    // A parent resize changes the visible area.
    if (watched == watchedParent_ && event->type() == QEvent::Resize)
        ShowRowsInViewGuarded();
    return TPanel::eventFilter(watched, event);
}

void TTabla::moveEvent(QMoveEvent* event)
{
    TPanel::moveEvent(event);
    // Moving the table within its parent changes which rows are in view.
    ShowRowsInViewGuarded();
}

void TTabla::showEvent(QShowEvent* event)
{
    TPanel::showEvent(event);
    ShowRowsInViewGuarded();
}

// ---- Rows by panel -------------------------------------------------------------------------

std::int32_t TTabla::IndexOfRow(const QObject* row) const
{
    const auto* panel = dynamic_cast<const TFila*>(row);
    // A panel counts only if its index_ is in range and its slot still points to it; pooled panels
    // (index_ -1) fail.
    if (!panel || panel->index_ < 0 || panel->index_ >= RowCount()
        || rows_[static_cast<std::size_t>(panel->index_)].panel != panel)
        return -1;
    return panel->index_;
}

void TTabla::DeleteRow(const QObject* row)
{
    const std::int32_t index = IndexOfRow(row);
    if (index < 0)
        return;
    TFila* doomed = rows_[static_cast<std::size_t>(index)].panel;
    // Erasing shifts later slots up by one, and their panels' index_ is updated to match.
    rows_.erase(rows_.begin() + index);
    for (std::size_t r = static_cast<std::size_t>(index); r < rows_.size(); ++r)
        if (rows_[r].panel)
            rows_[r].panel->index_ = static_cast<std::int32_t>(r);
    // inView_ drops the deleted row and later entries move up by one; e.g. deleting row 4 turns 5
    // into 4.
    std::erase(inView_, index);
    for (std::int32_t& r : inView_)
        if (r > index)
            --r;
    // Called before the panel is deleted and before Rearrange, so the subclass measures its
    // shortened list.
    RowDeleted(index);
    delete doomed;
    Rearrange();
}

void TTabla::BitBtn_OnClick(TComponent* sender)
{
    const std::string& name = sender->Name();
    // A name without the prefix raises an Exception.
    if (name.rfind("btns_", 0) != 0)
        throw Exception("ERROR, TTable.BitBtn_OnClick(name=" + name + ");");
    const std::string rest = name.substr(5);
    const std::size_t separator = rest.find('_');
    // Split at the first underscore: "btns_7_2" gives key "7" and glyph text "2". With no
    // underscore, the key is empty and all the rest is the glyph.
    const std::string key = separator == std::string::npos ? std::string() : rest.substr(0, separator);
    const std::string glyphText = separator == std::string::npos ? rest : rest.substr(separator + 1);
    const std::int32_t glyph = StrToInt(glyphText);

    const QWidget* button = sender->Widget();
    const QWidget* cell = button ? button->parentWidget() : nullptr;
    // row is -1 when the button is not in a live row panel.
    const std::int32_t row = cell ? IndexOfRow(cell->parentWidget()) : -1;
    // A glyph outside the handler table does nothing.
    if (glyph >= 0 && glyph < static_cast<std::int32_t>(kGlyphHandlers.size()))
        (this->*kGlyphHandlers[static_cast<std::size_t>(glyph)])(key, row);
}

// The base does nothing with a box click.
void TTabla::CheckBox_OnClick(TComponent*) {}

void TTabla::ShowMissingHandler(const std::string& key)
{
    UI().ShowMessage("OnClick Sin escribir.." + key);
}

void TTabla::BorrarClick(const std::string& key, std::int32_t row)
{
    // The message shows before the row is removed.
    ShowMissingHandler(key);
    if (row < 0 || row >= RowCount())
        return;
    // The row holds the button being clicked: release it only once that click is over.
    QPointer<TFila> doomed = GetRow(row);
    // The deletion is queued on a zero timer. QPointer becomes null if the panel is destroyed
    // first, and then nothing happens.
    QTimer::singleShot(0, this, [this, doomed] {
        if (doomed)
            DeleteRow(doomed.data());
    });
}

// The remaining glyph handlers only show the message and ignore the row.
void TTabla::BorrarDeshabilitadoClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::EditarClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::VerClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::Ver2Click(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::BajarClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::BajarDelTodoClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::ConfigurarClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::EmailClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::InformacionClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::EmailDeshabilitadoClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::SemafaroRojoClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::SemafaroVerdeClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::SubirDelTodoClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::SubirClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::LupaClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::FalsoClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::VerdaderoClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::ClonarClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::DescargarClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::CargarClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::NoSeleccionadoClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }
void TTabla::SeleccionadoClick(const std::string& key, std::int32_t) { ShowMissingHandler(key); }

} // namespace redumiro
