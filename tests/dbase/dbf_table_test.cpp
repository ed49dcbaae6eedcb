/*
 * Checks reading, moving, field access, writing and packing of a table through the calls that use
 * no index. A test writes T.DBF as raw bytes, opens it, works through the DbfTable and closes it.
 * Tests of writes then compare the bytes on disk, so a fault shared by the reading and writing
 * code can't hide itself. GetRec fills the one record buffer in the DbfTable, FieldGet and
 * FieldPut work on that buffer, and only AppendRec, PutRec, DeleteRec and Pack carry a change to
 * the records in the file. The header is checked after DbfClose.
 */
#include <gtest/gtest.h>

#include "platform/dbase/dbf_table.h"
#include "tests/dbase/dbase_test_files.h"

namespace {

// One field of 6 gives 7-byte records, the delete mark and then the text, behind a 65-byte header.
// The sizes and offsets below rest on this.
const std::vector<TestField> kOneField = {{"NAME", 6}};
// DbfClose takes this as the date of change. The header keeps the year as an offset from 1900, so
// 2031 is stored as 131.
const DbfDate kDay = {2031, 4, 5};

// Replaces T.DBF with a table of live records only. A table still open on the name has to be
// closed first.
void MakeTable(const std::vector<std::string>& names) {
    std::vector<std::string> rows;
    for (const std::string& n : names) rows.push_back(Row(n, 6));
    WriteBytes("T.DBF", BuildDbf(kOneField, rows));
}

// Moves made in turn on a freshly opened table, and the position they must end in. A positive move
// is a record number; the kDbf constants are relative moves.
struct MoveCase {
    const char* what;
    // Takes that many of the test's three names, so it must stay within 0 to 3.
    int records;
    std::vector<int32_t> moves;
    // 0 means there is no current record, as in an empty table.
    int32_t recNo;  // after the last move
    // Separate from recNo: a next from record 3 of 3 leaves recNo at 3 and only sets this.
    bool atEof;
};

TEST(GetRec, MovesInRecordOrderWithoutAnIndex) {
    const MoveCase cases[] = {
        {"first", 3, {kDbfFirst}, 1, false},
        {"first, next, next", 3, {kDbfFirst, kDbfNext, kDbfNext}, 3, false},
        {"next past the last", 3, {kDbfFirst, kDbfNext, kDbfNext, kDbfNext}, 3, true},
        {"last", 3, {kDbfLast}, 3, false},
        {"last, previous", 3, {kDbfLast, kDbfPrevious}, 2, false},
        {"previous stops at 1", 3, {kDbfFirst, kDbfPrevious, kDbfPrevious}, 1, false},
        {"a number, then next", 3, {2, kDbfNext}, 3, false},
        {"next right after the open", 3, {kDbfNext}, 1, false},
        {"previous right after the open", 3, {kDbfPrevious}, 1, false},
        {"a move after the end clears AtEof", 3, {kDbfLast, kDbfNext, kDbfFirst}, 1, false},
        {"first of an empty table", 0, {kDbfFirst}, 0, true},
        {"last of an empty table", 0, {kDbfLast}, 0, true},
        {"next in an empty table", 0, {kDbfNext}, 0, true},
        {"previous in an empty table", 0, {kDbfPrevious}, 0, true},
    };
    const std::vector<std::string> names = {"one", "two", "three"};
    ScratchDir dir;
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTable(std::vector<std::string>(names.begin(), names.begin() + c.records));
        DbfTable t;
        ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Read), DbfStatus::Ok);
        // Running off either end still returns Ok; AtEof alone tells a caller that a next found
        // nothing. In an empty table even previous sets it.
        for (int32_t m : c.moves) EXPECT_EQ(GetRec(t, m), DbfStatus::Ok);
        EXPECT_EQ(RecNo(t), c.recNo);
        EXPECT_EQ(AtEof(t), c.atEof);
        // Without a current record there is no name to compare, and recNo - 1 would index before
        // the first one.
        if (c.recNo > 0) {
            // Row puts the delete mark in front of the padded text; substr(1) drops it, since
            // FieldGet returns the field alone.
            EXPECT_EQ(FieldGet(t, "NAME"), Row(names[c.recNo - 1], 6).substr(1));
        }
        EXPECT_TRUE(t.errors.empty());
        EXPECT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
    }
}

TEST(GetRec, RefusesNumbersOutsideTheTableAndKeepsThePosition) {
    ScratchDir dir;
    MakeTable({"one", "two", "three"});
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Read), DbfStatus::Ok);
    ASSERT_EQ(GetRec(t, 2), DbfStatus::Ok);
    // 4 is the first number past the end of three records. 0 is refused too, although RecNo gives
    // 0 when no record is current.
    for (int32_t n : {4, 0, -5, 1000000}) {
        SCOPED_TRACE(n);
        // Errors pile up in the table over its calls, so the list is emptied for the count below
        // to cover this call alone.
        t.errors.clear();
        EXPECT_EQ(GetRec(t, n), DbfStatus::OutOfRange);
        ASSERT_EQ(t.errors.size(), 1u);
        EXPECT_EQ(t.errors[0].detail,
                  "Record " + std::to_string(n) + " Out of Range for File T.DBF");
        EXPECT_EQ(RecNo(t), 2);
        // The buffer must survive as well as the number. If it changed while RecNo stayed 2, a
        // later PutRec(t, 2) would write the wrong text.
        EXPECT_EQ(FieldGet(t, "NAME"), "two   ");
    }
    EXPECT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
}

// GetRec doesn't skip records marked '*'; a caller that wants live ones only has to look at the
// mark itself.
TEST(GetRec, ReadsDeletedRecordsLikeLiveOnes) {
    ScratchDir dir;
    WriteBytes("T.DBF", BuildDbf(kOneField, {Row("gone", 6, '*'), Row("kept", 6)}));
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Read), DbfStatus::Ok);
    EXPECT_EQ(GetRec(t, kDbfFirst), DbfStatus::Ok);
    EXPECT_EQ(RecNo(t), 1);
    EXPECT_EQ(t.record[0], '*');
    EXPECT_EQ(FieldGet(t, "NAME"), "gone  ");
    EXPECT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
}

TEST(FieldGetPut, NamesIgnoreCaseAndTrailingSpacesAndTextIsCutOrPadded) {
    ScratchDir dir;
    WriteBytes("T.DBF", BuildDbf({{"CITY", 4}, {"BAUD", 5}}, {}));
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Read), DbfStatus::Ok);
    // The buffer of a fresh open is all spaces, so a record built in it is live.
    EXPECT_EQ(std::string(t.record.begin(), t.record.end()), std::string(10, ' '));
    // FieldPut works on a table opened for reading because it changes the buffer only. The six
    // digits are cut to the field's five.
    EXPECT_EQ(FieldPut(t, "baud", "115200"), DbfStatus::Ok);
    EXPECT_EQ(FieldGet(t, "BAUD"), "11520");
    EXPECT_EQ(FieldPut(t, "City  ", "Oz"), DbfStatus::Ok);
    EXPECT_EQ(FieldGet(t, "city"), "Oz  ");
    EXPECT_EQ(FieldPut(t, "CITY", ""), DbfStatus::Ok);
    EXPECT_EQ(FieldGet(t, "CITY"), "    ");
    EXPECT_TRUE(t.errors.empty());
    // Unknown names, including one that only starts like a field, change nothing.
    for (const char* name : {"TOWN", "CIT", "CITYX", " CITY"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FieldPut(t, name, "XXXX"), DbfStatus::BadField);
        EXPECT_EQ(FieldGet(t, name), "");
    }
    // Four names, each refused once by FieldPut and once by FieldGet. FieldGet has no status to
    // return, so an empty string and the kept error are its only signs of a bad name.
    EXPECT_EQ(t.errors.size(), 8u);
    EXPECT_EQ(t.errors[0].detail, "T.DBF: TOWN");
    // The mark, four spaces of CITY and five digits of BAUD: the refused puts left all 10 bytes as
    // they were.
    EXPECT_EQ(std::string(t.record.begin(), t.record.end()), "     11520");
    EXPECT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
}

TEST(DbfWrite, AppendPutAndDeleteWriteTheRecordAndCloseUpdatesTheHeader) {
    ScratchDir dir;
    MakeTable({"one", "two"});
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Write), DbfStatus::Ok);
    ASSERT_EQ(FieldPut(t, "NAME", "three"), DbfStatus::Ok);
    ASSERT_EQ(AppendRec(t), DbfStatus::Ok);
    EXPECT_EQ(RecNo(t), 3);
    EXPECT_EQ(RecordCount(t), 3);
    // The buffer still belongs to the appended record 3; the number given to PutRec decides where
    // it is written, and that record becomes the current one.
    ASSERT_EQ(FieldPut(t, "NAME", "TWO"), DbfStatus::Ok);
    ASSERT_EQ(PutRec(t, 2), DbfStatus::Ok);
    EXPECT_EQ(RecNo(t), 2);
    // Two records, one append and these three make the count of 6 checked below.
    for (int32_t n : {0, 9, -1}) {  // outside 1..count: appends
        ASSERT_EQ(FieldPut(t, "NAME", "p" + std::to_string(n)), DbfStatus::Ok);
        ASSERT_EQ(PutRec(t, n), DbfStatus::Ok);
    }
    EXPECT_EQ(RecordCount(t), 6);
    ASSERT_EQ(GetRec(t, 1), DbfStatus::Ok);
    ASSERT_EQ(DeleteRec(t), DbfStatus::Ok);
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
    EXPECT_EQ(RecordCount(t), 6);  // still readable after the close

    const Bytes file = ReadBytes("T.DBF");
    // 32 fixed bytes, 32 for the one field and the closing byte make 65. With six records of 7
    // bytes and the end mark the file must be 108 bytes long.
    const size_t header = 32 + 32 + 1;
    ASSERT_EQ(file.size(), header + 6 * 7 + 1);
    EXPECT_EQ(file[1], 131);
    EXPECT_EQ(file[2], 4);
    EXPECT_EQ(file[3], 5);
    EXPECT_EQ(Le32(file, 4), 6u);
    std::string records(file.begin() + header, file.end() - 1);
    // The deleted record keeps its text and its place; only its first byte turned into '*'. The
    // appended ones follow in the order of the calls.
    EXPECT_EQ(records,
              "*one   "
              " TWO   "
              " three "
              " p0    "
              " p9    "
              " p-1   ");
    EXPECT_EQ(file.back(), 0x1A);
}

TEST(DbfWrite, CloseAfterReadsOnlyLeavesTheFileAlone) {
    ScratchDir dir;
    MakeTable({"one", "two"});
    Bytes file = ReadBytes("T.DBF");
    file.pop_back();  // without its end-of-file mark: a close must not add one either
    WriteBytes("T.DBF", file);
    for (DbfAccess access : {DbfAccess::Read, DbfAccess::Write}) {
        DbfTable t;
        ASSERT_EQ(DbfOpen(t, "T.DBF", access), DbfStatus::Ok);
        ASSERT_EQ(GetRec(t, kDbfFirst), DbfStatus::Ok);
        ASSERT_EQ(FieldPut(t, "NAME", "new"), DbfStatus::Ok);  // the buffer only
        // No record is marked deleted, so a permitted Pack succeeds with nothing to do and must
        // not rewrite the file.
        ASSERT_EQ(Pack(t), access == DbfAccess::Write ? DbfStatus::Ok : DbfStatus::NotWritable);
        ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
        EXPECT_EQ(ReadBytes("T.DBF"), file);
    }
}

TEST(DbfWrite, WritesOnATableOpenedForReadingAreRefused) {
    ScratchDir dir;
    MakeTable({"one"});
    const Bytes before = ReadBytes("T.DBF");
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Read), DbfStatus::Ok);
    ASSERT_EQ(GetRec(t, 1), DbfStatus::Ok);
    EXPECT_EQ(AppendRec(t), DbfStatus::NotWritable);
    EXPECT_EQ(PutRec(t, 1), DbfStatus::NotWritable);
    EXPECT_EQ(DeleteRec(t), DbfStatus::NotWritable);
    EXPECT_EQ(Pack(t), DbfStatus::NotWritable);
    EXPECT_EQ(IndexOn(t, "X", "NAME"), DbfStatus::NotWritable);
    // One kept error for each of the five refused calls.
    EXPECT_EQ(t.errors.size(), 5u);
    EXPECT_EQ(RecordCount(t), 1);
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
    EXPECT_EQ(ReadBytes("T.DBF"), before);
}

TEST(DbfWrite, DeleteNeedsACurrentRecord) {
    ScratchDir dir;
    MakeTable({"one"});
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Write), DbfStatus::Ok);
    // No GetRec came before, so the position is still 0 and there is nothing to mark.
    EXPECT_EQ(DeleteRec(t), DbfStatus::OutOfRange);
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_EQ(t.errors[0].detail, "Record 0 Out of Range for File T.DBF");
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
    // Byte 65 is the first one after the header, the delete mark of record 1.
    EXPECT_EQ(ReadBytes("T.DBF")[65], ' ');
}

TEST(GetRec, ReadsRightAcrossReadAheadChunksAndAfterItsOwnWrites) {
    ScratchDir dir;
    std::vector<std::string> rows;
    for (int n = 1; n <= 2000; ++n) rows.push_back(Row(std::to_string(n), 100));
    WriteBytes("T.DBF", BuildDbf({{"NAME", 6}, {"PAD", 94}}, rows));
    auto name = [](int n) { return Row(std::to_string(n), 6).substr(1); };
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Write), DbfStatus::Ok);
    ASSERT_EQ(GetRec(t, kDbfLast), DbfStatus::Ok);
    // Walks backwards, against the direction of reading ahead. The previous made at record 1 stays
    // there and still returns Ok.
    for (int n = 2000; n >= 1; --n) {
        ASSERT_EQ(RecNo(t), n);
        ASSERT_EQ(FieldGet(t, "NAME"), name(n));
        ASSERT_EQ(GetRec(t, kDbfPrevious), DbfStatus::Ok);
    }
    // Mixes far jumps with steps to either side of 700, so the wanted record may lie before,
    // inside or after what was read last.
    for (int n : {1, 1999, 700, 701, 699, 2000, 3, 1000}) {
        ASSERT_EQ(GetRec(t, n), DbfStatus::Ok);
        ASSERT_EQ(FieldGet(t, "NAME"), name(n)) << n;
    }
    // A record written while its neighbours are read ahead reads back as written.
    ASSERT_EQ(GetRec(t, 1001), DbfStatus::Ok);
    ASSERT_EQ(FieldPut(t, "NAME", "new"), DbfStatus::Ok);
    // The buffer was filled from record 1001 but goes to 1002. Reading both back shows that the
    // write hit only its target and that no older copy of 1002 is served.
    ASSERT_EQ(PutRec(t, 1002), DbfStatus::Ok);
    ASSERT_EQ(GetRec(t, 1001), DbfStatus::Ok);
    EXPECT_EQ(FieldGet(t, "NAME"), name(1001));
    ASSERT_EQ(GetRec(t, 1002), DbfStatus::Ok);
    EXPECT_EQ(FieldGet(t, "NAME"), "new   ");
    // After a pack the records have moved; reads follow them.
    ASSERT_EQ(GetRec(t, 1), DbfStatus::Ok);
    ASSERT_EQ(DeleteRec(t), DbfStatus::Ok);
    // Reads around record 5 before the pack, so data read ahead from the old positions would show
    // up in the next read of 5.
    ASSERT_EQ(GetRec(t, 5), DbfStatus::Ok);
    ASSERT_EQ(Pack(t), DbfStatus::Ok);
    ASSERT_EQ(GetRec(t, 5), DbfStatus::Ok);
    // With record 1 gone each later record moves down by one: 5 now holds the former 6, and the
    // last, 1999, holds the former 2000.
    EXPECT_EQ(FieldGet(t, "NAME"), name(6));
    ASSERT_EQ(GetRec(t, kDbfLast), DbfStatus::Ok);
    EXPECT_EQ(RecNo(t), 1999);
    EXPECT_EQ(FieldGet(t, "NAME"), name(2000));
    EXPECT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
}

// A table of numbered records and the rule that marks some of them deleted before the pack.
struct PackCase {
    const char* what;
    int records;
    bool (*deleted)(int n);  // record n, from 1
};

TEST(Pack, KeepsTheLiveRecordsInOrderAndCutsTheFile) {
    const PackCase cases[] = {
        {"record 2 of 3", 3, [](int n) { return n == 2; }},
        {"the first", 3, [](int n) { return n == 1; }},
        {"the last", 3, [](int n) { return n == 3; }},
        {"the only record", 1, [](int) { return true; }},
        {"all of them", 5, [](int) { return true; }},
        {"every third of many", 2000, [](int n) { return n % 3 == 0; }},
        {"a run across a chunk edge", 2000, [](int n) { return n > 600 && n < 700; }},
        {"all but the last of many", 2000, [](int n) { return n < 2000; }},
    };
    ScratchDir dir;
    const std::vector<TestField> fields = {{"NAME", 6}, {"PAD", 94}};  // 101-byte records
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> rows;
        std::string kept;
        for (int n = 1; n <= c.records; ++n) {
            std::string row = Row(std::to_string(n), 100, c.deleted(n) ? '*' : ' ');
            // Builds the expected record area, marks included, from the live rows in their order.
            // For every third of 2000, 666 go and 1334 stay.
            if (!c.deleted(n)) kept += row;
            rows.push_back(row);
        }
        WriteBytes("T.DBF", BuildDbf(fields, rows));
        DbfTable t;
        ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Write), DbfStatus::Ok);
        ASSERT_EQ(Pack(t), DbfStatus::Ok);
        // Each kept row is 101 bytes, the mark and 100 of text, so the division is exact; it gives
        // 0 when all were deleted.
        const int keptCount = static_cast<int>(kept.size() / 101);
        EXPECT_EQ(RecordCount(t), keptCount);
        ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
        const Bytes file = ReadBytes("T.DBF");
        const size_t header = 32 + 2 * 32 + 1;
        // The file must shrink to the header of 97 bytes, the kept records and one end mark. With
        // all records gone that is 98 bytes.
        ASSERT_EQ(file.size(), header + kept.size() + 1);
        EXPECT_EQ(Le32(file, 4), static_cast<uint32_t>(keptCount));
        EXPECT_EQ(file[1], 131);
        EXPECT_TRUE(std::string(file.begin() + header, file.end() - 1) == kept);
        EXPECT_EQ(file.back(), 0x1A);
    }
}

}  // namespace
