#include "uTablaDataSetGenerico.h"

#include "conversions.h"

namespace redumiro {

TTablaDataSetGenerico::TTablaDataSetGenerico(QObject* owner, const std::string& name,
                                             std::int32_t cellMargin, std::int32_t spacing,
                                             std::int32_t outerSpacing)
    : TTabla(owner, name, cellMargin, spacing, outerSpacing)
{
}

void TTablaDataSetGenerico::SetCheckColumn(std::int32_t column, const std::string& hint)
{
    checkColumn_ = column;
    checkHint_ = hint;
}

void TTablaDataSetGenerico::AddTextCell(std::int32_t row, std::int32_t column, const std::string& text)
{
    AddLabel("", row, column, text);
    SetCellAlignment(row, column, hLeft, vCenter);
}

void TTablaDataSetGenerico::LoadDataSet(const TDataSetStringGrid& dataSet)
{
    dataSet_ = &dataSet;
    const std::int32_t recordCount = dataSet.RecordCount();
    const std::int32_t fieldCount = dataSet.FieldCount();
    SetSize(recordCount + 1, ButtonGlyphs.empty() ? fieldCount : fieldCount + 1);

    for (std::int32_t j = 0; j < fieldCount; ++j)
        AddTextCell(0, j, dataSet.Fields()[static_cast<std::size_t>(j)].Name);
    SetRowColor(0, HeaderColor);
    SetRowFontColor(0, HeaderFontColor);

    for (std::int32_t r = 0; r < recordCount; ++r) {
        const std::int32_t i = r + 1;
        const TDataRecord& record = *dataSet.RecordAt(r);
        for (std::int32_t j = 0; j < fieldCount; ++j) {
            if (j == checkColumn_)
                AddCheckBox(CheckBoxName(i, j), i, j, StrToBool(record.GetValue(j)), checkHint_);
            else
                AddTextCell(i, j, record.GetValue(j));
        }
        if (!ButtonGlyphs.empty())
            AddBitButtons(std::to_string(i), i, fieldCount, ButtonGlyphs, ButtonHints);
        SetRowColor(i, i % 2 == 0 ? EvenRowColor : OddRowColor);
    }
    Rearrange();
}

TCheckBox* TTablaDataSetGenerico::CheckBoxOfRow(std::int32_t row) const
{
    // A check column outside the table (misused) finds no box rather than a stray cell.
    if (checkColumn_ < 0 || checkColumn_ >= ColumnCount())
        return nullptr;
    const TCelda* cell = GetCell(row, checkColumn_);
    return dynamic_cast<TCheckBox*>(FindComponentByName(cell, CheckBoxName(row, checkColumn_)));
}

void TTablaDataSetGenerico::SetAllChecks(bool checked)
{
    if (checkColumn_ == -1)
        return;
    for (std::int32_t i = 1; i < RowCount(); ++i)
        if (TCheckBox* box = CheckBoxOfRow(i))
            box->SetChecked(checked);
}

void TTablaDataSetGenerico::SelectAll() { SetAllChecks(true); }

void TTablaDataSetGenerico::SelectNone() { SetAllChecks(false); }

TDAofNInt TTablaDataSetGenerico::GetSelected() const
{
    TDAofNInt selected;
    if (checkColumn_ == -1)
        return selected;
    for (std::int32_t i = 1; i < RowCount(); ++i)
        if (const TCheckBox* box = CheckBoxOfRow(i); box && box->Checked())
            selected.push_back(i - 1);
    return selected;
}

} // namespace redumiro
