#include "uvisordetabla.h"

#include "UserInterface.h"
#include "conversions.h"
#include "errors.h"
#include "uDataModule2.h"

#include <QPointer>
#include <QTimer>

#include <cassert>
#include <functional>
#include <memory>
#include <utility>

namespace redumiro {

namespace {

const std::array<const char*, 23> kGlyphHints = {
    "Borrar", "Borrar (Deshabilitado)", "Editar", "Ver", "Ver", "Bajar", "Bajar del Todo",
    "Configurar", "Email", "Información", "Email (Deshabilitado)", "Semafaro Rojo",
    "Semafaro Verde", "Subir del Todo", "Subir", "Lupa", "Falso", "Verdadero", "Clonar",
    "Descargar", "Cargar", "No Seleccionado", "Seleccionado",
};

using GlyphHandler = void (TTabla::*)(const std::string&, std::int32_t);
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
    const QList<QWidget*> children = cell->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::vector<QWidget*>(children.begin(), children.end());
}

std::vector<ControlBox> BoxesOf(const std::vector<QWidget*>& controls)
{
    std::vector<ControlBox> boxes;
    boxes.reserve(controls.size());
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
    control->SetName(name);
    setUp(*control);
    SetParentControl(control.get(), cell);
    return control.release();
}

} // namespace

std::string GlyphHint(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(kGlyphHints.size()))
        return {};
    return kGlyphHints[static_cast<std::size_t>(index)];
}

std::string CheckBoxName(std::int32_t row, std::int32_t column)
{
    return "chkBox_f" + std::to_string(row) + "_c" + std::to_string(column);
}

QSize MeasureCellContent(const TCelda* cell)
{
    return MeasureContent(BoxesOf(ControlsOf(cell)), MarginOf(cell));
}

void ArrangeCellContent(TCelda* cell)
{
    const std::vector<QWidget*> controls = ControlsOf(cell);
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
    SetParentColor(true);
}

TFila::TFila(QObject* owner, std::int32_t cellCount) : TPanel(owner)
{
    SetParentColor(true);
    cells_.reserve(static_cast<std::size_t>(cellCount));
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
    setGeometry(0, 0, defaultWidth_, defaultHeight_);
    SetName(name);
    // The table shows no text of its own, whatever its name.
    SetCaption("");
}

void TTabla::ReleaseRows()
{
    for (TFila* row : std::exchange(rows_, {}))
        delete row;
}

void TTabla::SetSize(std::int32_t rowCount, std::int32_t columnCount)
{
    ReleaseRows();
    columnCount_ = columnCount;
    columnDescriptors_.assign(static_cast<std::size_t>(columnCount), TDescriptorColumna{});
    rows_.reserve(static_cast<std::size_t>(rowCount));
    for (std::int32_t r = 0; r < rowCount; ++r) {
        auto* row = new TFila(this, columnCount);
        rows_.push_back(row);
        SetParentControl(row, this);
    }
}

TFila* TTabla::GetRow(std::int32_t row) const
{
    assert(row >= 0 && row < RowCount());
    return rows_[static_cast<std::size_t>(row)];
}

TCelda* TTabla::GetCell(std::int32_t row, std::int32_t column) const
{
    assert(column >= 0 && column < columnCount_);
    return GetRow(row)->cells_[static_cast<std::size_t>(column)];
}

void TTabla::SetRowColor(std::int32_t row, TColor color) { GetRow(row)->SetColor(color); }

void TTabla::SetRowFontColor(std::int32_t row, TColor color) { GetRow(row)->SetFontColor(color); }

void TTabla::SetCellAlignment(std::int32_t row, std::int32_t column, TCellHAlign horizontal,
                              TCellVAlign vertical)
{
    TCelda* cell = GetCell(row, column);
    cell->horizontal_ = horizontal;
    cell->vertical_ = vertical;
    ArrangeCellContent(cell);
}

TLabel* TTabla::AddLabel(const std::string& name, std::int32_t row, std::int32_t column,
                         const std::string& text)
{
    TCelda* cell = GetCell(row, column);
    return PlaceNamed<TLabel>(std::make_unique<TLabel>(cell), name,
                              [&](TLabel& label) { label.SetCaption(text); }, cell);
}

TCheckBox* TTabla::AddCheckBox(const std::string& name, std::int32_t row, std::int32_t column,
                               bool checked, const std::string& hint)
{
    TCelda* cell = GetCell(row, column);
    return PlaceNamed<TCheckBox>(std::make_unique<TCheckBox>(cell), name, [&](TCheckBox& box) {
        box.SetCaption("");
        box.SetChecked(checked);
        box.resize(22, box.height());
        // The standard hint follows the first state only; later ticks leave it alone.
        box.SetHint(hint != "-" ? hint : GlyphHint(checked ? 17 : 16));
        box.SetShowHint(!hint.empty());
        box.SetOnClick([this](TComponent* sender) { CheckBox_OnClick(sender); });
    }, cell);
}

TBitBtn* TTabla::AddBitButton(const std::string& name, std::int32_t row, std::int32_t column,
                              std::int32_t glyph, const std::string& hint)
{
    TCelda* cell = GetCell(row, column);
    return PlaceNamed<TBitBtn>(std::make_unique<TBitBtn>(cell), name, [&](TBitBtn& button) {
        button.SetCaption("");
        button.SetHint(hint != "-" ? hint : GlyphHint(glyph));
        button.SetShowHint(!hint.empty());
        button.SetGlyph(DataModule2().ImageList1.GetImage(glyph));
        button.resize(22, 22);
        button.SetOnClick([this](TComponent* sender) { BitBtn_OnClick(sender); });
    }, cell);
}

void TTabla::AddBitButtons(const std::string& key, std::int32_t row, std::int32_t column,
                           const TDAofNInt& glyphs, const TDAofString& hints)
{
    const bool useHints = hints.size() == glyphs.size();
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        const std::string name = "btns_" + key + "_" + std::to_string(glyphs[k]);
        AddBitButton(name, row, column, glyphs[k], useHints ? hints[k] : std::string());
    }
}

void TTabla::Rearrange()
{
    resize(defaultWidth_, defaultHeight_);
    hide();

    std::vector<std::vector<QSize>> measured;
    measured.reserve(rows_.size());
    for (const TFila* row : rows_) {
        std::vector<QSize>& sizes = measured.emplace_back();
        for (const TCelda* cell : row->cells_)
            sizes.push_back(MeasureCellContent(cell));
    }
    const TablaLayout layout =
        LayoutTable(measured, columnCount_, cellMargin_, spacing_, outerSpacing_);

    for (std::size_t r = 0; r < rows_.size(); ++r) {
        TFila* row = rows_[r];
        row->rowHeight_ = layout.rowHeights[r];
        // Rows stay at the table's left edge, cells at their row's top edge.
        row->setGeometry(row->x(), layout.rowTops[r], layout.rowWidth, row->rowHeight_);
        RemoveBorder(row);
        for (std::size_t c = 0; c < row->cells_.size(); ++c) {
            TCelda* cell = row->cells_[c];
            cell->setGeometry(layout.cellLefts[c], cell->y(), layout.columnWidths[c], row->rowHeight_);
            ArrangeCellContent(cell);
            RemoveBorder(cell);
        }
    }
    resize(layout.tableSize);

    // A table without a parent is not opened as a window of its own; it shows with the
    // parent it is given.
    if (parentWidget())
        show();
    else
        setAttribute(Qt::WA_WState_ExplicitShowHide, false);
}

std::int32_t TTabla::IndexOfRow(const QObject* row) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] == row)
            return static_cast<std::int32_t>(i);
    return -1;
}

void TTabla::DeleteRow(const QObject* row)
{
    const std::int32_t index = IndexOfRow(row);
    if (index < 0)
        return;
    TFila* doomed = rows_[static_cast<std::size_t>(index)];
    rows_.erase(rows_.begin() + index);
    delete doomed;
    Rearrange();
}

void TTabla::BitBtn_OnClick(TComponent* sender)
{
    const std::string& name = sender->Name();
    if (name.rfind("btns_", 0) != 0)
        throw Exception("ERROR, TTable.BitBtn_OnClick(name=" + name + ");");
    const std::string rest = name.substr(5);
    const std::size_t separator = rest.find('_');
    const std::string key = separator == std::string::npos ? std::string() : rest.substr(0, separator);
    const std::string glyphText = separator == std::string::npos ? rest : rest.substr(separator + 1);
    const std::int32_t glyph = StrToInt(glyphText);

    const QWidget* button = sender->Widget();
    const QWidget* cell = button ? button->parentWidget() : nullptr;
    const std::int32_t row = cell ? IndexOfRow(cell->parentWidget()) : -1;
    if (glyph >= 0 && glyph < static_cast<std::int32_t>(kGlyphHandlers.size()))
        (this->*kGlyphHandlers[static_cast<std::size_t>(glyph)])(key, row);
}

void TTabla::CheckBox_OnClick(TComponent*) {}

void TTabla::ShowMissingHandler(const std::string& key)
{
    UI().ShowMessage("OnClick Sin escribir.." + key);
}

void TTabla::BorrarClick(const std::string& key, std::int32_t row)
{
    ShowMissingHandler(key);
    if (row < 0 || row >= RowCount())
        return;
    // The row holds the button being clicked: release it only once that click is over.
    QPointer<TFila> doomed = rows_[static_cast<std::size_t>(row)];
    QTimer::singleShot(0, this, [this, doomed] {
        if (doomed)
            DeleteRow(doomed.data());
    });
}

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
