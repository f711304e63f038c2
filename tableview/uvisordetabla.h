// The table viewer TTabla: a table of panels (one per row, one per cell) whose cells hold
// labels, check boxes or glyph buttons, with its layout pass, glyph table and click dispatch.
// A table may make its rows' panels on demand, only for the rows in view.
#pragma once

#include "TBitBtn.h"
#include "TCheckBox.h"
#include "TComponent.h"
#include "TLabel.h"
#include "TPanel.h"
#include "TablaGeometry.h"
#include "xMatDefs.h"

#include <QPointer>
#include <QSize>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace redumiro {

class TLabelSizes;

// Row colours of the data-set-bound table.
inline const TColor HeaderColor = clNavy;
inline const TColor HeaderFontColor = clYellow;
inline const TColor EvenRowColor = RGBColor(255, 255, 192);
inline const TColor OddRowColor = RGBColor(245, 240, 192);

// One cell: a panel holding controls side by side, placed by its two alignments
// (hRight and vBottom when new). It takes its row's colour.
class TCelda : public TPanel {
public:
    explicit TCelda(QObject* owner);

    TCellHAlign HorizontalAlignment() const { return horizontal_; }
    TCellVAlign VerticalAlignment() const { return vertical_; }

private:
    friend class TTabla;
    TCellHAlign horizontal_ = hRight;
    TCellVAlign vertical_ = vBottom;
};

// One row: a panel owning `cellCount` cells, left to right. It takes the table's colour
// unless given its own.
class TFila : public TPanel {
public:
    TFila(QObject* owner, std::int32_t cellCount);

    // The height the last layout pass gave the row.
    std::int32_t RowHeight() const { return rowHeight_; }
    const std::vector<TCelda*>& Cells() const { return cells_; }

private:
    friend class TTabla;
    std::int32_t rowHeight_ = 0;
    std::int32_t index_ = -1;  // its place in its table's rows, kept as rows above go
    std::vector<TCelda*> cells_;
};

// Two integers per column; SetSize sets the first to -1, nothing reads them.
struct TDescriptorColumna {
    std::int32_t first = -1;
    std::int32_t second = 0;
};
using TDescriptoresColumnas = std::vector<TDescriptorColumna>;

// The standard hint of glyph `index` ("Borrar" for 0 ... "Seleccionado" for 22); empty for
// any other index.
std::string GlyphHint(std::int32_t index);
// The hint a check box made with `hint` shows: "-" stands for the standard one, "Verdadero" for a
// box made ticked and "Falso" for one made unticked; any other hint is itself.
std::string CheckBoxHint(const std::string& hint, bool checked);

// "chkBox_f" + row + "_c" + column, numbers in decimal.
std::string CheckBoxName(std::int32_t row, std::int32_t column);
// "btns_" + key + "_" + glyph, the glyph in decimal.
std::string GlyphButtonName(const std::string& key, std::int32_t glyph);

// Content size of the cell's visible controls plus the table's cell margin on each side.
QSize MeasureCellContent(const TCelda* cell);
// Places the cell's controls (all of them, visible or not) by the cell's alignments.
void ArrangeCellContent(TCelda* cell);

// A table of panels. Calling order: construct, set the parent, SetSize, add the controls of
// each cell in their left-to-right order, set alignments and colours, then Rearrange.
// Filling again starts over with SetSize. Rows and columns are 0-based and not checked: they
// must lie within RowCount and ColumnCount.
//
// Controls are named uniquely within their cell, each name a valid identifier or empty;
// the Add operations raise EComponentError otherwise (and add nothing).
//
// Rows on demand: a table filled by a derived class through SetSizeOnDemand makes a row's
// panel, cells and controls (FillRow) only while the row is in view in the table's parent (with
// one row to spare above and below, and the rows beside the one holding the keyboard focus), and
// puts them aside for other rows when it leaves the view. Its layout measures the rows without
// panels through MeasureRow. A row reached through the table's operations (GetRow, GetCell,
// Rows, the Add and Set operations, BorrarClick) gets its panel for good, as every row of a table
// filled with SetSize has it, so that a panel or control handed out stays valid until the next
// filling.
class TTabla : public TPanel {
public:
    // An empty table of 100 x 100 at 0,0 with no parent yet, owned by `owner`.
    TTabla(QObject* owner, const std::string& name, std::int32_t cellMargin,
           std::int32_t spacing, std::int32_t outerSpacing);
    ~TTabla() override;

    std::int32_t RowCount() const { return static_cast<std::int32_t>(rows_.size()); }
    std::int32_t ColumnCount() const { return columnCount_; }
    std::int32_t DefaultWidth() const { return defaultWidth_; }
    std::int32_t DefaultHeight() const { return defaultHeight_; }
    std::int32_t CellMargin() const { return cellMargin_; }
    std::int32_t Spacing() const { return spacing_; }
    std::int32_t OuterSpacing() const { return outerSpacing_; }
    const TDescriptoresColumnas& ColumnDescriptors() const { return columnDescriptors_; }
    // Every row's panel, top to bottom (made for the rows that have none yet).
    std::vector<TFila*> Rows() const;

    // Releases every row (with its cells and controls) and builds a grid of empty cells.
    void SetSize(std::int32_t rowCount, std::int32_t columnCount);

    // The row's panel, made (and filled) when it has none yet; it is kept until the next filling.
    TFila* GetRow(std::int32_t row) const;
    TCelda* GetCell(std::int32_t row, std::int32_t column) const;

    // The row's background colour; its cells follow it.
    void SetRowColor(std::int32_t row, TColor color);
    // The row's text colour; its cells and their labels follow it.
    void SetRowFontColor(std::int32_t row, TColor color);
    // Stores the alignments and re-places the cell's controls at once.
    void SetCellAlignment(std::int32_t row, std::int32_t column, TCellHAlign horizontal,
                          TCellVAlign vertical);

    // A label sized to `text`, in the cell's font and colour.
    TLabel* AddLabel(const std::string& name, std::int32_t row, std::int32_t column,
                     const std::string& text);
    // A check box 22 wide, default height. Hint "-" means "Verdadero" or "Falso" by the
    // initial state; an empty hint shows none. Its clicks go to CheckBox_OnClick (setting
    // the initial state causes no click).
    TCheckBox* AddCheckBox(const std::string& name, std::int32_t row, std::int32_t column,
                           bool checked, const std::string& hint);
    // A 22 x 22 button showing picture `glyph` of the shared image list (none for an index
    // outside 0 to 22). Hint "-" means GlyphHint(glyph); an empty hint shows none. Its clicks
    // go to BitBtn_OnClick.
    TBitBtn* AddBitButton(const std::string& name, std::int32_t row, std::int32_t column,
                          std::int32_t glyph, const std::string& hint);
    // One button per glyph, left to right, named "btns_" + key + "_" + glyph. The hints are
    // used only when there are exactly as many as glyphs; otherwise no button shows a hint.
    // The key must not contain "_" (the click could not read it back).
    void AddBitButtons(const std::string& key, std::int32_t row, std::int32_t column,
                       const TDAofNInt& glyphs, const TDAofString& hints);

    // The layout pass: sizes every column to its widest cell and every row to its tallest,
    // places rows and cells, sizes the table to fit, and leaves it visible. The table is
    // hidden during the pass so that the many moves repaint once.
    void Rearrange();

    // Index of that very row panel in Rows, or -1.
    std::int32_t IndexOfRow(const QObject* row) const;
    // Removes and releases that row, then lays the table out again; a panel that is not a
    // row of this table changes nothing. The rows below keep their controls and names.
    void DeleteRow(const QObject* row);

    // The click of every glyph button: reads the glyph index and the key from the button's
    // name ("btns_" + key + "_" + glyph) and calls that glyph's handler with the key and the
    // index of the button's row (-1 when the button is not in a row of this table). Raises
    // Exception for a name not starting with "btns_", EConvertError for a glyph part that is
    // not a number; a number outside 0 to 22 does nothing.
    virtual void BitBtn_OnClick(TComponent* sender);
    // The click of every check box; does nothing.
    virtual void CheckBox_OnClick(TComponent* sender);

    // Glyph handlers, one per glyph index in glyph order. Each default shows
    // "OnClick Sin escribir.." + key; BorrarClick then deletes row `row` once the click
    // that called it has been handled completely (nothing for -1).
    virtual void BorrarClick(const std::string& key, std::int32_t row);
    virtual void BorrarDeshabilitadoClick(const std::string& key, std::int32_t row);
    virtual void EditarClick(const std::string& key, std::int32_t row);
    virtual void VerClick(const std::string& key, std::int32_t row);
    virtual void Ver2Click(const std::string& key, std::int32_t row);
    virtual void BajarClick(const std::string& key, std::int32_t row);
    virtual void BajarDelTodoClick(const std::string& key, std::int32_t row);
    virtual void ConfigurarClick(const std::string& key, std::int32_t row);
    virtual void EmailClick(const std::string& key, std::int32_t row);
    virtual void InformacionClick(const std::string& key, std::int32_t row);
    virtual void EmailDeshabilitadoClick(const std::string& key, std::int32_t row);
    virtual void SemafaroRojoClick(const std::string& key, std::int32_t row);
    virtual void SemafaroVerdeClick(const std::string& key, std::int32_t row);
    virtual void SubirDelTodoClick(const std::string& key, std::int32_t row);
    virtual void SubirClick(const std::string& key, std::int32_t row);
    virtual void LupaClick(const std::string& key, std::int32_t row);
    virtual void FalsoClick(const std::string& key, std::int32_t row);
    virtual void VerdaderoClick(const std::string& key, std::int32_t row);
    virtual void ClonarClick(const std::string& key, std::int32_t row);
    virtual void DescargarClick(const std::string& key, std::int32_t row);
    virtual void CargarClick(const std::string& key, std::int32_t row);
    virtual void NoSeleccionadoClick(const std::string& key, std::int32_t row);
    virtual void SeleccionadoClick(const std::string& key, std::int32_t row);

protected:
    // As SetSize, but no row has a panel yet: each gets one, filled by FillRow, when it comes
    // into view or is asked for by name.
    void SetSizeOnDemand(std::int32_t rowCount, std::int32_t columnCount);

    // Puts the controls of a row whose panel was just made on demand into its empty cells (the
    // panel stands in the table already). Does nothing by default.
    virtual void FillRow(std::int32_t row, TFila& panel);
    // The sizes MeasureCellContent would give the cells of a row once FillRow had filled it,
    // for the `ColumnCount` entries of `cells`; asked for rows that have no panel during a
    // layout pass. Empty cells by default.
    virtual void MeasureRow(std::int32_t row, QSize* cells);
    // Puts into `panel`, which showed another row and was put aside when that row left the
    // view, what FillRow would put into a new panel for `row`, and returns true; returns false
    // when it cannot (the panel is then released and a new one made). False by default.
    virtual bool RefillRow(std::int32_t row, TFila& panel);
    // Row `row` was deleted; the rows below have moved up one place.
    virtual void RowDeleted(std::int32_t row);

    // The row's panel when it has one, or nullptr; makes none.
    TFila* ExistingRow(std::int32_t row) const;

    // What AddLabel, AddCheckBox, SetCellAlignment and AddBitButton do, for a cell in hand
    // (FillRow's). A check box's clicks go to `onClick`.
    TLabel* PutLabel(TCelda* cell, const std::string& name, const std::string& text);
    TCheckBox* PutCheckBox(TCelda* cell, const std::string& name, bool checked,
                           const std::string& hint, TNotifyEvent onClick);
    TBitBtn* PutBitButton(TCelda* cell, const std::string& name, std::int32_t glyph,
                          const std::string& hint);
    // What AddBitButtons does, for the first `count` glyphs.
    void PutBitButtons(TCelda* cell, const std::string& key, const TDAofNInt& glyphs,
                       const TDAofString& hints, std::size_t count);
    static void AlignCell(TCelda* cell, TCellHAlign horizontal, TCellVAlign vertical);

    // For MeasureRow: the size of a label showing `text` in this table, of a check box made by
    // AddCheckBox, and the size of a cell holding one control, or several side by side.
    QSize LabelSize(std::string_view text);
    static QSize CheckBoxSize();
    static QSize GlyphButtonSize();
    QSize CellSize(QSize control) const;
    QSize CellSize(const std::vector<QSize>& controls) const;

    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A row: its panel while it has one, and where the last layout put it.
    struct RowSlot {
        TFila* panel = nullptr;
        std::int32_t top = 0;
        std::int32_t height = 0;
        bool kept = false;  // made by SetSize or asked for by name: never released for the view
    };

    void Resize(std::int32_t rowCount, std::int32_t columnCount, bool onDemand);
    void ReleaseRows();
    TFila* RowPanel(std::int32_t row, bool keep);
    void PlaceRow(std::int32_t row);
    void MeasureRows(std::vector<QSize>& measured);
    // Makes the panels of the rows in view and releases those that left it.
    void ShowRowsInView();
    void ShowRowsInViewGuarded();
    TFila* ReusedPanel(std::int32_t row);
    void PutAside(TFila* panel);
    QRect AreaInView() const;
    std::int32_t RowAt(int y) const;
    std::int32_t FocusRow() const;
    void ChainFocus();
    void WatchParent();
    void ShowMissingHandler(const std::string& key);

    std::int32_t columnCount_ = 0;
    std::int32_t defaultWidth_ = 100;
    std::int32_t defaultHeight_ = 100;
    TDescriptoresColumnas columnDescriptors_;
    std::vector<RowSlot> rows_;
    std::int32_t cellMargin_;
    std::int32_t spacing_;
    std::int32_t outerSpacing_;

    bool onDemand_ = false;
    bool laidOut_ = false;      // a layout pass ran since the last filling began
    bool arranging_ = false;
    bool showingRows_ = false;
    std::vector<int> columnWidths_;
    std::vector<int> cellLefts_;
    int rowWidth_ = 0;
    std::vector<std::int32_t> inView_;  // rows whose panels were made for the view, ascending
    std::vector<TFila*> spare_;         // hidden panels of rows that left the view, for reuse
    std::unique_ptr<TLabelSizes> labelSizes_;  // during a layout pass
    QPointer<QWidget> watchedParent_;
};

} // namespace redumiro
