// TTablaDataSetGenerico: a table that shows a string data set, with a header row, alternating
// row colours, an optional check-box column for selecting records and an optional column of
// glyph buttons. Only the rows in view have widgets: a data set of 100,000 records keeps their
// texts and ticks, not 100,000 rows of panels.
#pragma once

#include "uDataSetGenerico.h"
#include "uvisordetabla.h"
#include "xMatDefs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    // leaves the table unfinished until the next load. The values are copied: the data set
    // is not kept in use, and its owner may release it at any time after this returns. The
    // check column, its hint and the button column are those set at the time of the load.
    void LoadDataSet(const TDataSetStringGrid& dataSet);

    // Tick or untick the box of every record row (nothing without a check column). A box
    // that has a widget (its row in view) fires CheckBox_OnClick when its state changes; the
    // ticks of rows out of view change without a click.
    void SelectAll();
    void SelectNone();
    // Indexes of the records whose box is ticked, ascending (empty without a check column).
    // A box is found by its name, chkBox_f<row>_c<column>, in the current check column: after
    // a row was deleted, the rows below it (which keep their names) are left out.
    TDAofNInt GetSelected() const;

    // The data set last loaded (not owned; it may have been released since).
    const TDataSetStringGrid* DataSet() const { return dataSet_; }

    // The button column: glyph indexes left to right, and their hints ("-" for the glyph's
    // standard hint; used only when there are as many as glyphs). Empty: no button column.
    // Read by LoadDataSet.
    TDAofNInt ButtonGlyphs;
    TDAofString ButtonHints;

protected:
    void FillRow(std::int32_t row, TFila& panel) override;
    bool RefillRow(std::int32_t row, TFila& panel) override;
    void MeasureRow(std::int32_t row, QSize* cells) override;
    void RowDeleted(std::int32_t row) override;

private:
    // What the table keeps of one record: its values (in `texts_`) and its tick. A load that
    // fails stops in the middle of a record: that one shows what was made before the failure.
    struct RecordRow {
        std::size_t firstText = 0;      // index in textEnds_ of the end of its field 0
        std::int32_t number = 0;        // the row it was loaded into, which its control names carry
        std::int32_t shownFields = 0;   // all fields, or those before a check value that failed
        std::int32_t shownButtons = 0;  // all buttons, or those before a name that was refused
        bool complete = false;          // everything shown, the row's colour too
        bool loadedTicked = false;      // the tick read from the data set, which the hint follows
        bool ticked = false;
    };
    // How the last load laid the rows out.
    struct Layout {
        std::int32_t fieldCount = 0;
        std::int32_t checkColumn = -1;
        std::string checkHint;
        TDAofNInt buttonGlyphs;
        TDAofString buttonHints;
    };

    void AddTextCell(std::int32_t row, std::int32_t column, const std::string& text);
    void LoadRecord(const TDataRecord& record, std::int32_t number);
    std::int32_t ButtonsNamedFor(std::int32_t number) const;
    std::string ButtonKey(const RecordRow& record) const { return std::to_string(record.number); }
    std::string_view TextOf(const RecordRow& record, std::int32_t field) const;
    void SetAllChecks(bool checked);
    // The index in records_ of the record shown in `row`, when the row has no widgets and its
    // box is the one named for that row in the current check column; -1 otherwise.
    std::int32_t UnseenBoxRecord(std::int32_t row) const;
    TCheckBox* CheckBoxOfRow(const TFila& panel, std::int32_t row) const;
    std::string HintOf(const RecordRow& record) const;
    void RememberTick(TComponent* box);
    void SetBoxUnclicked(TCheckBox& box, bool checked);

    std::int32_t checkColumn_ = -1;
    std::string checkHint_;
    const TDataSetStringGrid* dataSet_ = nullptr;

    Layout loaded_;
    std::vector<RecordRow> records_;
    std::string texts_;                 // every value loaded, one after another
    std::vector<std::size_t> textEnds_;  // where each ends in texts_
    bool refilling_ = false;             // boxes set while a panel is refilled make no click
};

} // namespace redumiro
