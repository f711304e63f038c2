/*
 * Keeps a string data set's values and ticks in flat storage, and lets the TTabla base make row
 * panels only on demand. LoadDataSet copies the check and button settings into loaded_, builds the
 * header row at once and stores each record through LoadRecord. After that, the base calls FillRow
 * for a new panel, RefillRow for a reused one and MeasureRow for a row without a panel, and all
 * three read the same records_, texts_ and textEnds_. Ticks live in the check boxes of rows in
 * view and in records_ for the rest. RememberTick copies a click back, and SelectAll, SelectNone
 * and GetSelected consult whichever side holds the row.
 */
#include "uTablaDataSetGenerico.h"

#include "conversions.h"

namespace redumiro {

namespace {

// The one control a cell of a record row holds, when it holds one of that kind and no other.
template <typename Control>
Control* OnlyControl(const TCelda* cell)
{
    // A cell that owns more than one component, or none, yields null even when one of them is of
    // the wanted kind.
    const std::vector<TComponent*> controls = OwnedComponents(cell);
    return controls.size() == 1 ? dynamic_cast<Control*>(controls.front()) : nullptr;
}

} // namespace

TTablaDataSetGenerico::TTablaDataSetGenerico(QObject* owner, const std::string& name,
                                             std::int32_t cellMargin, std::int32_t spacing,
                                             std::int32_t outerSpacing)
    : TTabla(owner, name, cellMargin, spacing, outerSpacing)
{
}

void TTablaDataSetGenerico::SetCheckColumn(std::int32_t column, const std::string& hint)
{
    // Only stored here; LoadDataSet copies it into loaded_, so rows already loaded keep the
    // previous column and hint until the next load.
    checkColumn_ = column;
    checkHint_ = hint;
}

void TTablaDataSetGenerico::AddTextCell(std::int32_t row, std::int32_t column, const std::string& text)
{
    AddLabel("", row, column, text);
    // Header texts sit at the left of their cell and are centred vertically.
    SetCellAlignment(row, column, hLeft, vCenter);
}

void TTablaDataSetGenerico::LoadDataSet(const TDataSetStringGrid& dataSet)
{
    // The pointer is stored before anything can throw, so DataSet() names the set even when the
    // load stops partway.
    dataSet_ = &dataSet;
    const std::int32_t recordCount = dataSet.RecordCount();
    const std::int32_t fieldCount = dataSet.FieldCount();
    // The layout is copied here, so later calls to SetCheckColumn or changes to ButtonGlyphs do
    // not change how the loaded rows are filled, refilled or measured.
    loaded_ = {fieldCount, checkColumn_, checkHint_, ButtonGlyphs, ButtonHints};
    records_.clear();
    texts_.clear();
    textEnds_.clear();
    // One extra row for the header, and one extra column for the buttons only when ButtonGlyphs is
    // non-empty; e.g. 3 fields and 2 glyphs give columns 0 to 2 for values and column 3 for
    // buttons. Resizing releases every panel of the previous load.
    SetSizeOnDemand(recordCount + 1, ButtonGlyphs.empty() ? fieldCount : fieldCount + 1);

    // The header row is built through GetCell, which makes its panel and marks it kept, so it is
    // never put aside or refilled.
    for (std::int32_t j = 0; j < fieldCount; ++j)
        AddTextCell(0, j, dataSet.Fields()[static_cast<std::size_t>(j)].Name);
    SetRowColor(0, HeaderColor);
    SetRowFontColor(0, HeaderFontColor);

    // The record rows are made when they come into view; what they show is kept here.
    records_.reserve(static_cast<std::size_t>(recordCount));
    // One end offset per field per record, the check field included, whose text stays empty.
    textEnds_.reserve(static_cast<std::size_t>(recordCount) * static_cast<std::size_t>(fieldCount));
    // An exception from LoadRecord (a check value that is not a Boolean, or a refused button name)
    // propagates from here: the records after it are not stored and Rearrange does not run.
    for (std::int32_t r = 0; r < recordCount; ++r)
        LoadRecord(*dataSet.RecordAt(r), r + 1);
    // Lays out all rows from their measurements, then makes panels for those in view.
    Rearrange();
}

void TTablaDataSetGenerico::LoadRecord(const TDataRecord& record, std::int32_t number)
{
    // The record is appended before any field is read, so a failure partway leaves it in records_
    // with complete false and shownFields counting only the fields before the failing one.
    RecordRow& row = records_.emplace_back();
    row.firstText = textEnds_.size();
    row.number = number;
    // Example: 3 fields and check column 1. The texts of fields 0 and 2 are appended, field 1
    // appends nothing, and textEnds_ receives three ends, the middle one equal to the first. If
    // the check value throws, shownFields stays 1.
    for (std::int32_t j = 0; j < loaded_.fieldCount; ++j) {
        if (j == loaded_.checkColumn)
            row.ticked = row.loadedTicked = StrToBool(record.GetValue(j));  // no Boolean: the load ends
        else
            texts_ += record.GetValue(j);
        textEnds_.push_back(texts_.size());
        row.shownFields = j + 1;
    }
    // Button names differ from row to row only in their number: those the first row's names
    // allow, every row's allow. A name the platform refuses ends the load there, as making
    // the button would have.
    const std::int32_t buttons = static_cast<std::int32_t>(loaded_.buttonGlyphs.size());
    // The trial names are made only for record 1, under a local owner that goes out of scope at
    // the end of the block. Each accepted name raises shownButtons, so a throw leaves it at the
    // count reached.
    if (number == 1) {
        QObject owner;
        for (const std::int32_t glyph : loaded_.buttonGlyphs) {
            (new TBitBtn(&owner))->SetName(GlyphButtonName(ButtonKey(row), glyph));
            ++row.shownButtons;
        }
    }
    // Reached only when no name was refused; this sets the full count for every row.
    row.shownButtons = buttons;
    row.complete = true;
}

std::string_view TTablaDataSetGenerico::TextOf(const RecordRow& record, std::int32_t field) const
{
    // Example: texts_ "abcde", textEnds_ [2, 5] and firstText 0. Field 1 gives end index 1, begin
    // 2 and length 3, that is "cde". Field 0 of the first record starts at 0, as there is no
    // previous end.
    const std::size_t end = record.firstText + static_cast<std::size_t>(field);
    const std::size_t begin = end == 0 ? 0 : textEnds_[end - 1];
    return std::string_view(texts_).substr(begin, textEnds_[end] - begin);
}

void TTablaDataSetGenerico::FillRow(std::int32_t row, TFila& panel)
{
    // Row 0 is the header, and rows past records_ have no stored record; their panels are left as
    // made.
    if (row < 1 || static_cast<std::size_t>(row) > records_.size())
        return;
    const RecordRow& record = records_[static_cast<std::size_t>(row - 1)];
    const std::vector<TCelda*>& cells = panel.Cells();
    // Only the fields shown at load time get controls, so a record whose load failed fills the
    // cells before the failing field and leaves the rest empty.
    for (std::int32_t j = 0; j < record.shownFields; ++j) {
        TCelda* cell = cells[static_cast<std::size_t>(j)];
        if (j == loaded_.checkColumn) {
            // The box is named with the row the record was loaded into, which CheckBoxOfRow and
            // UnseenBoxRecord later match against.
            PutCheckBox(cell, CheckBoxName(record.number, j), record.ticked, HintOf(record),
                        [this](TComponent* sender) {
                            // Set while RefillRow updates a reused box, so a state set then is
                            // neither stored as a tick nor passed to CheckBox_OnClick.
                            if (refilling_)
                                return;
                            // The tick is copied into records_ so it outlives the panel being put
                            // aside or reused.
                            RememberTick(sender);
                            CheckBox_OnClick(sender);
                        });
        } else {
            PutLabel(cell, "", std::string(TextOf(record, j)));
            AlignCell(cell, hLeft, vCenter);
        }
    }
    if (record.shownButtons > 0)
        PutBitButtons(cells[static_cast<std::size_t>(loaded_.fieldCount)], ButtonKey(record), loaded_.buttonGlyphs,
                      loaded_.buttonHints, static_cast<std::size_t>(record.shownButtons));
    // An incomplete record keeps the panel's inherited colour.
    if (record.complete)
        panel.SetColor(record.number % 2 == 0 ? EvenRowColor : OddRowColor);
}

bool TTablaDataSetGenerico::RefillRow(std::int32_t row, TFila& panel)
{
    // A false return makes the base delete this spare panel and try another one or make a new one.
    if (row < 1 || static_cast<std::size_t>(row) > records_.size())
        return false;
    const RecordRow& record = records_[static_cast<std::size_t>(row - 1)];
    const std::vector<TCelda*>& cells = panel.Cells();
    // Incomplete records, and panels with a different column count, are refused.
    if (!record.complete || cells.size() != static_cast<std::size_t>(ColumnCount()))
        return false;

    // The panel must have shown a whole record of this load: a label or the box in each field's
    // cell, and the buttons after them.
    std::vector<TLabel*> labels(cells.size(), nullptr);
    TCheckBox* box = nullptr;
    for (std::int32_t j = 0; j < loaded_.fieldCount; ++j) {
        const TCelda* cell = cells[static_cast<std::size_t>(j)];
        // Each field cell must hold exactly one control of the expected kind: the box in the check
        // column, a label elsewhere. A panel laid out by a load with a different check column
        // fails here.
        if (j == loaded_.checkColumn ? !(box = OnlyControl<TCheckBox>(cell))
                                     : !(labels[static_cast<std::size_t>(j)] = OnlyControl<TLabel>(cell)))
            return false;
    }
    std::vector<TComponent*> buttons;
    if (!loaded_.buttonGlyphs.empty()) {
        buttons = OwnedComponents(cells[static_cast<std::size_t>(loaded_.fieldCount)]);
        // The button cell must hold as many controls as there are glyphs.
        if (buttons.size() != loaded_.buttonGlyphs.size())
            return false;
    }

    for (std::int32_t j = 0; j < loaded_.fieldCount; ++j)
        if (TLabel* label = labels[static_cast<std::size_t>(j)])
            label->SetCaption(std::string(TextOf(record, j)));
    if (box) {
        // Renamed because names carry the row number, and a panel taken from another row still
        // carries that row's number.
        box->SetName(CheckBoxName(record.number, loaded_.checkColumn));
        // Goes through SetBoxUnclicked, so the stored tick is not overwritten by this change.
        SetBoxUnclicked(*box, record.ticked);
        box->SetHint(HintOf(record));
    }
    for (std::size_t k = 0; k < buttons.size(); ++k)
        buttons[k]->SetName(GlyphButtonName(ButtonKey(record), loaded_.buttonGlyphs[k]));
    // Only complete records get here, so a reused panel always gets its row colour.
    panel.SetColor(record.number % 2 == 0 ? EvenRowColor : OddRowColor);
    return true;
}

std::string TTablaDataSetGenerico::HintOf(const RecordRow& record) const
{
    // The standard hint follows the state the box was loaded with, not later ticks.
    return CheckBoxHint(loaded_.checkHint, record.loadedTicked);
}

void TTablaDataSetGenerico::SetBoxUnclicked(TCheckBox& box, bool checked)
{
    // refilling_ makes the click handler made in FillRow return at once while the state changes.
    refilling_ = true;
    box.SetChecked(checked);
    refilling_ = false;
}

void TTablaDataSetGenerico::MeasureRow(std::int32_t row, QSize* cells)
{
    // The base first fills every column with the empty-cell size, so the header, rows beyond
    // records_ and fields after a failed one keep that size.
    TTabla::MeasureRow(row, cells);
    if (row < 1 || static_cast<std::size_t>(row) > records_.size())
        return;
    const RecordRow& record = records_[static_cast<std::size_t>(row - 1)];
    for (std::int32_t j = 0; j < record.shownFields; ++j)
        cells[j] = CellSize(j == loaded_.checkColumn ? CheckBoxSize() : LabelSize(TextOf(record, j)));
    if (record.shownButtons > 0)
        cells[loaded_.fieldCount] =
            CellSize(std::vector<QSize>(static_cast<std::size_t>(record.shownButtons), GlyphButtonSize()));
}

void TTablaDataSetGenerico::RowDeleted(std::int32_t row)
{
    // Keeps records_ aligned with the table rows after the base erases a row. The remaining
    // records keep their number, so the names of their boxes no longer match their new rows.
    if (row >= 1 && static_cast<std::size_t>(row) <= records_.size())
        records_.erase(records_.begin() + (row - 1));
}

void TTablaDataSetGenerico::RememberTick(TComponent* box)
{
    // The box's widget sits in a cell whose parent is the row panel. IndexOfRow gives -1 for a
    // panel not currently in a row, and the tick is then dropped.
    const QWidget* widget = box->Widget();
    const QWidget* cell = widget ? widget->parentWidget() : nullptr;
    const std::int32_t row = cell ? IndexOfRow(cell->parentWidget()) : -1;
    if (row >= 1 && static_cast<std::size_t>(row) <= records_.size())
        records_[static_cast<std::size_t>(row - 1)].ticked = static_cast<TCheckBox*>(box)->Checked();
}

TCheckBox* TTablaDataSetGenerico::CheckBoxOfRow(const TFila& panel, std::int32_t row) const
{
    // A check column outside the table (misused) finds no box rather than a stray cell.
    if (checkColumn_ < 0 || checkColumn_ >= ColumnCount())
        return nullptr;
    // The name includes the row, so a box whose row moved after a deletion is not found.
    const TCelda* cell = panel.Cells()[static_cast<std::size_t>(checkColumn_)];
    return dynamic_cast<TCheckBox*>(FindComponentByName(cell, CheckBoxName(row, checkColumn_)));
}

std::int32_t TTablaDataSetGenerico::UnseenBoxRecord(std::int32_t row) const
{
    // Gives -1 when the row has a panel, when the check column changed since the load, when the
    // column is outside the table or when the row has no stored record. Callers pass rows from 1,
    // so row - 1 is a valid index here.
    if (ExistingRow(row) || checkColumn_ != loaded_.checkColumn || checkColumn_ < 0
        || checkColumn_ >= ColumnCount() || static_cast<std::size_t>(row) > records_.size())
        return -1;
    const RecordRow& record = records_[static_cast<std::size_t>(row - 1)];
    // Its box carries the number of the row it was loaded into, and exists only when its
    // check value was read.
    return record.number == row && record.shownFields > checkColumn_ ? row - 1 : -1;
}

void TTablaDataSetGenerico::SetAllChecks(bool checked)
{
    // -1 means there is no check column.
    if (checkColumn_ == -1)
        return;
    // Starts at 1 to skip the header.
    for (std::int32_t i = 1; i < RowCount(); ++i) {
        if (const TFila* panel = ExistingRow(i)) {
            // A live box goes through SetChecked, so its click handler stores the tick as well.
            if (TCheckBox* box = CheckBoxOfRow(*panel, i))
                box->SetChecked(checked);
        } else if (const std::int32_t r = UnseenBoxRecord(i); r >= 0) {
            // Rows without panels change only the stored tick, with no click.
            records_[static_cast<std::size_t>(r)].ticked = checked;
        }
    }
}

void TTablaDataSetGenerico::SelectAll() { SetAllChecks(true); }

void TTablaDataSetGenerico::SelectNone() { SetAllChecks(false); }

TDAofNInt TTablaDataSetGenerico::GetSelected() const
{
    TDAofNInt selected;
    if (checkColumn_ == -1)
        return selected;
    // Returned indexes are record indexes, row minus one; e.g. ticks in rows 1 and 3 give {0, 2}.
    for (std::int32_t i = 1; i < RowCount(); ++i) {
        bool ticked = false;
        if (const TFila* panel = ExistingRow(i)) {
            const TCheckBox* box = CheckBoxOfRow(*panel, i);
            // A row panel without a matching box counts as unticked.
            ticked = box && box->Checked();
        } else if (const std::int32_t r = UnseenBoxRecord(i); r >= 0) {
            ticked = records_[static_cast<std::size_t>(r)].ticked;
        }
        if (ticked)
            selected.push_back(i - 1);
    }
    return selected;
}

} // namespace redumiro
