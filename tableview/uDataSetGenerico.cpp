/*
 * Implements the in-memory data set and its records. The constructors check their counts and raise
 * Exception, and the string-grid subclass names its fields and creates a record for each slot.
 * Destruction frees the records, except that a record owning its data set destroys the data set
 * instead.
 */
#include "uDataSetGenerico.h"

#include "errors.h"

#include <cassert>

namespace redumiro {

namespace {
std::int32_t CheckedCount(std::int32_t count, const char* what)
{
    // A negative count is rejected before the vectors are sized from it.
    if (count < 0)
        throw Exception(std::string("A data set cannot have a negative number of ") + what);
    return count;
}

std::int32_t StringGridFieldCount(const TDAofString& names, std::int32_t fieldCount)
{
    const auto nameCount = static_cast<std::int32_t>(names.size());
    // Example with names {a, b}: fieldCount -1 gives 2, 3 gives 3 with the third field unnamed,
    // and 1 throws.
    if (fieldCount < 0)
        return nameCount;
    if (fieldCount < nameCount)
        throw Exception("A data set of " + std::to_string(fieldCount) + " fields cannot take "
                        + std::to_string(nameCount) + " field names");
    return fieldCount;
}
} // namespace

// The values are sized from the owner's current field count, so the owner's fields must exist
// first.
TDataRecord::TDataRecord(TDataSetGenerico* owner)
    : owner_(owner), values_(static_cast<std::size_t>(owner->FieldCount()))
{
}

TDataRecord::~TDataRecord()
{
    // The data set's destructor skips this record because OwnsDataSet is true, so the record is
    // not deleted twice.
    if (OwnsDataSet)
        owner_->Release();
}

const std::string& TDataRecord::GetValue(std::int32_t index) const
{
    assert(index >= 0 && index < static_cast<std::int32_t>(values_.size()));
    return values_[static_cast<std::size_t>(index)];
}

void TDataRecord::SetValue(std::int32_t index, const std::string& value)
{
    assert(index >= 0 && index < static_cast<std::int32_t>(values_.size()));
    values_[static_cast<std::size_t>(index)] = value;
}

TDataSetGenerico::TDataSetGenerico(std::int32_t recordCount, std::int32_t fieldCount)
    : fields_(static_cast<std::size_t>(CheckedCount(fieldCount, "fields"))),
      records_(static_cast<std::size_t>(CheckedCount(recordCount, "records")), nullptr)
{
}

TDataSetGenerico::~TDataSetGenerico()
{
    fields_.clear();
    for (TDataRecord* record : records_)
        if (record && !record->OwnsDataSet)
            delete record;
    records_.clear();
}

TDataRecord* TDataSetGenerico::GetRecord(std::int32_t index)
{
    if (index < 0 || index >= RecordCount())
        return nullptr;
    // Only a successful lookup moves the current index.
    currentIndex_ = index;
    return records_[static_cast<std::size_t>(index)];
}

TDataRecord* TDataSetGenerico::RecordAt(std::int32_t index) const
{
    assert(index >= 0 && index < RecordCount());
    return records_[static_cast<std::size_t>(index)];
}

TDataSetStringGrid::TDataSetStringGrid(const TDAofString& names, std::int32_t recordCount,
                                       std::int32_t fieldCount)
    : TDataSetGenerico(recordCount, StringGridFieldCount(names, fieldCount))
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        fields_[i] = {i < names.size() ? names[i] : std::string(), "string"};
    for (TDataRecord*& record : records_)
        record = new TDataRecord(this);
}

} // namespace redumiro
