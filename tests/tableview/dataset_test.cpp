/*
 * Tests TDataSetStringGrid and TDataRecord: the fields and records made from names and counts,
 * refusal of impossible shapes, GetRecord against RecordAt, values kept as bytes, and release.
 * Global operator new and delete are replaced to count live heap blocks in g_liveBlocks. The
 * release tests compare that count before the data set is made with the count after Release.
 */
#include "uDataSetGenerico.h"

#include "errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every heap block this program holds, so that a test can see that a release frees all.
static std::atomic<long> g_liveBlocks{0};

void* operator new(std::size_t size)
{
    // malloc(0) may return null, so a zero-size request asks for one byte and is still counted; a
    // failed malloc counts nothing and throws as the standard new does.
    if (void* block = std::malloc(size ? size : 1)) {
        ++g_liveBlocks;
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept
{
    // Deleting null changes no count, matching new, which never counts a null block.
    if (block) {
        --g_liveBlocks;
        std::free(block);
    }
}
// The sized form forwards to the plain one, so the count stays balanced whichever form a delete
// expression calls.
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace redumiro {
namespace {

TEST(DataSetStringGrid, NamesGiveOneStringFieldEachAndEmptyRecords)
{
    // The last argument -1 takes the field count from the names; a count smaller than the names,
    // as in the throwing case below, is refused.
    TDataSetStringGrid ds({"Archivo", "Extensión", "Subir"}, 4, -1);
    EXPECT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.CurrentIndex(), -1);
    ASSERT_EQ(ds.Fields().size(), 3u);
    const char* names[] = {"Archivo", "Extensión", "Subir"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ds.Fields()[i].Name, names[i]);
        EXPECT_EQ(ds.Fields()[i].TypeName, "string");
    }
    ASSERT_EQ(ds.Records().size(), 4u);
    for (const TDataRecord* record : ds.Records()) {
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->Owner(), &ds);
        EXPECT_FALSE(record->OwnsDataSet);
        EXPECT_EQ(record->Values(), TDAofString(3));
    }
}

TEST(DataSetStringGrid, LargerFieldCountAddsUnnamedStringFields)
{
    TDataSetStringGrid ds({"Archivo"}, 1, 3);
    ASSERT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(ds.Fields()[0].Name, "Archivo");
    EXPECT_EQ(ds.Fields()[1].Name, "");
    EXPECT_EQ(ds.Fields()[2].Name, "");
    for (const TDescripcionDeCampo& field : ds.Fields())
        EXPECT_EQ(field.TypeName, "string");
    EXPECT_EQ(ds.RecordAt(0)->Values().size(), 3u);
}

TEST(DataSetStringGrid, ImpossibleShapesAreRefusedWithAClearError)
{
    EXPECT_THROW(TDataSetStringGrid({"a", "b", "c"}, 1, 2), Exception);
    EXPECT_THROW(TDataSetStringGrid({"a"}, -1, -1), Exception);
    EXPECT_THROW(TDataSetGenerico(1, -2), Exception);
}

TEST(DataSetStringGrid, NoRecords)
{
    TDataSetStringGrid ds({"Archivo"}, 0, -1);
    EXPECT_TRUE(ds.Records().empty());
    EXPECT_EQ(ds.GetRecord(0), nullptr);
    EXPECT_EQ(ds.CurrentIndex(), -1);
}

TEST(DataSetStringGrid, GetRecordChecksTheIndexAndTracksCurrentRecordAtDoesNot)
{
    TDataSetStringGrid ds({"a"}, 4, -1);
    EXPECT_EQ(ds.GetRecord(-1), nullptr);
    EXPECT_EQ(ds.GetRecord(4), nullptr);
    EXPECT_EQ(ds.CurrentIndex(), -1);
    EXPECT_EQ(ds.GetRecord(2), ds.Records()[2]);
    // GetRecord moves the current index only for an index in range; RecordAt reads without moving
    // it.
    EXPECT_EQ(ds.CurrentIndex(), 2);
    EXPECT_EQ(ds.RecordAt(3), ds.Records()[3]);
    EXPECT_EQ(ds.CurrentIndex(), 2);
    EXPECT_EQ(ds.GetRecord(5), nullptr);
    EXPECT_EQ(ds.CurrentIndex(), 2);
}

TEST(DataSetStringGrid, ValuesAreStoredPerRecordAsBytes)
{
    TDataSetStringGrid ds({"Archivo", "Extensión", "Subir"}, 3, -1);
    const std::string notUtf8 = "foto\xE1\xFF.JPG";
    ds.RecordAt(1)->SetValue(0, notUtf8);
    ds.RecordAt(1)->SetValue(2, "-1");
    EXPECT_EQ(ds.RecordAt(1)->GetValue(0), notUtf8);
    EXPECT_EQ(ds.RecordAt(1)->GetValue(2), "-1");
    EXPECT_EQ(ds.RecordAt(1)->GetValue(1), "");
    EXPECT_EQ(ds.RecordAt(0)->GetValue(0), "");
    EXPECT_EQ(ds.RecordAt(2)->GetValue(0), "");
}

// Release must free every record: the heap holds as many blocks after it as before the
// data set was made.
TEST(DataSetStringGrid, ReleaseFreesTheDataSetAndAllItsRecords)
{
    const long before = g_liveBlocks;
    auto* ds = new TDataSetStringGrid({"a", "b"}, 5, -1);
    // A string this long needs heap storage, so Release must free the value's block too.
    ds->RecordAt(0)->SetValue(1, "a value long enough to live on the heap");
    EXPECT_GT(g_liveBlocks, before + 5);
    ds->Release();
    EXPECT_EQ(g_liveBlocks, before);
}

TEST(DataRecord, OwningRecordReleasesItsDataSetFirstAndIsLeftAloneByIt)
{
    const long before = g_liveBlocks;
    auto* ds = new TDataSetStringGrid({"a"}, 2, -1);
    TDataRecord* owner = ds->RecordAt(1);
    // With OwnsDataSet set, releasing this record releases the whole data set; the count back at
    // before shows the data set and both records are freed.
    owner->OwnsDataSet = true;
    owner->Release();
    EXPECT_EQ(g_liveBlocks, before);
}

} // namespace
} // namespace redumiro
