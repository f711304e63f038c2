// The in-memory data set: a fixed number of records of string values, one per field, with
// a name and a type name for every field.
#pragma once

#include "xMatDefs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace redumiro {

struct TDescripcionDeCampo {
    std::string Name;
    std::string TypeName;
};
using TDescripcionDeCampos = std::vector<TDescripcionDeCampo>;

class TDataSetGenerico;

// One record: a value per field of its data set, all empty at creation.
class TDataRecord {
public:
    explicit TDataRecord(TDataSetGenerico* owner);
    TDataRecord(const TDataRecord&) = delete;
    TDataRecord& operator=(const TDataRecord&) = delete;
    // When OwnsDataSet is true, destroying the record destroys its data set first (the
    // data set must then have been made with new).
    ~TDataRecord();

    // Destroys the record (it must have been made with new). Nothing may use it afterwards.
    void Release() { delete this; }

    // `index` must lie within 0 .. FieldCount - 1; it is not checked.
    const std::string& GetValue(std::int32_t index) const;
    void SetValue(std::int32_t index, const std::string& value);

    TDataSetGenerico* Owner() const { return owner_; }
    const TDAofString& Values() const { return values_; }

    // False at creation and never set by the table components.
    bool OwnsDataSet = false;

private:
    TDataSetGenerico* owner_;
    TDAofString values_;
};

using TDataRecords = std::vector<TDataRecord*>;

// Owns its records and field descriptions; the shape never changes after construction.
class TDataSetGenerico {
public:
    // A data set of `recordCount` empty record slots and `fieldCount` unnamed fields, with
    // CurrentIndex -1. Raises Exception for a negative count.
    TDataSetGenerico(std::int32_t recordCount, std::int32_t fieldCount);
    TDataSetGenerico(const TDataSetGenerico&) = delete;
    TDataSetGenerico& operator=(const TDataSetGenerico&) = delete;
    // Destroys every record that does not own the data set.
    ~TDataSetGenerico();

    // Destroys the data set and its records (it must have been made with new). Nothing may
    // use the data set or any of its records afterwards.
    void Release() { delete this; }

    // The record at `index`, which becomes CurrentIndex; nullptr (CurrentIndex unchanged)
    // when the index is out of range.
    TDataRecord* GetRecord(std::int32_t index);
    // The record at `index`, which must lie within 0 .. RecordCount - 1; CurrentIndex is
    // left alone.
    TDataRecord* RecordAt(std::int32_t index) const;

    std::int32_t CurrentIndex() const { return currentIndex_; }
    std::int32_t RecordCount() const { return static_cast<std::int32_t>(records_.size()); }
    std::int32_t FieldCount() const { return static_cast<std::int32_t>(fields_.size()); }
    const TDescripcionDeCampos& Fields() const { return fields_; }
    const TDataRecords& Records() const { return records_; }

protected:
    TDescripcionDeCampos fields_;
    TDataRecords records_;

private:
    std::int32_t currentIndex_ = -1;
};

// A data set whose fields are all of type "string".
class TDataSetStringGrid : public TDataSetGenerico {
public:
    // Fields named after `names`; a negative `fieldCount` means one field per name, a larger
    // one adds unnamed fields. Every record is created, with empty values. Raises Exception
    // when `fieldCount` is 0 or more but smaller than the number of names, or when
    // `recordCount` is negative.
    TDataSetStringGrid(const TDAofString& names, std::int32_t recordCount, std::int32_t fieldCount);
};

} // namespace redumiro
