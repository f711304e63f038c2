// TTablaDataSetGenerico: a table that shows a string data set, with a header row, alternating
// row colours, an optional check-box column for selecting records and an optional column of
// glyph buttons.
#pragma once

#include "uDataSetGenerico.h"
#include "uvisordetabla.h"
#include "xMatDefs.h"

#include <cstdint>
#include <string>

namespace redumiro {

class TTablaDataSetGenerico : public TTabla {
public:
    // As TTabla's constructor; no check column, no button column, no data set.
    TTablaDataSetGenerico(QObject* owner, const std::string& name, std::int32_t cellMargin,
                          std::int32_t spacing, std::int32_t outerSpacing);

    // The field shown as check boxes (-1 for none; otherwise below the data set's field
    // count) and the hint of every box ("-" for "Verdadero"/"Falso" by its first state,
    // empty for none). Takes effect at the next LoadDataSet.
    void SetCheckColumn(std::int32_t column, const std::string& hint);
    std::int32_t CheckColumn() const { return checkColumn_; }
    const std::string& CheckHint() const { return checkHint_; }

    // Rebuilds the table from `dataSet`: row 0 the field names in yellow on navy, row i the
    // values of record i - 1 on beige (odd i) or pale yellow (even i). The check field is
    // read once, as a Boolean: a number ticks unless it is zero, "True"/"False" in any case;
    // any other value raises EConvertError "'<value>' is not a valid boolean value" and
    // leaves the table unfinished until the next load. The data set is not kept in use: its
    // owner may release it at any time after this returns.
    void LoadDataSet(const TDataSetStringGrid& dataSet);

    // Tick or untick the box of every record row (nothing without a check column).
    void SelectAll();
    void SelectNone();
    // Indexes of the records whose box is ticked, ascending (empty without a check column).
    TDAofNInt GetSelected() const;

    // The data set last loaded (not owned; it may have been released since).
    const TDataSetStringGrid* DataSet() const { return dataSet_; }

    // The button column: glyph indexes left to right, and their hints ("-" for the glyph's
    // standard hint; used only when there are as many as glyphs). Empty: no button column.
    // Read by LoadDataSet.
    TDAofNInt ButtonGlyphs;
    TDAofString ButtonHints;

private:
    void AddTextCell(std::int32_t row, std::int32_t column, const std::string& text);
    void SetAllChecks(bool checked);
    TCheckBox* CheckBoxOfRow(std::int32_t row) const;

    std::int32_t checkColumn_ = -1;
    std::string checkHint_;
    const TDataSetStringGrid* dataSet_ = nullptr;
};

} // namespace redumiro
