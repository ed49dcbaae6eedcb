/*
 * Checks the board table against its bytes on disk. The tests write through the table calls and
 * then read DALK.DBF raw and the three index files through a separate reader, so a mistake shared
 * by writing and reading would still show. A change follows a fixed order: open for writing, fill
 * the record, append, put or delete, rebuild the indexes, close. The last tests cover a table that
 * is refused and one that cannot be created.
 */
#include "app/bbs_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fake_platform.h"
#include "platform/console.h"
#include "tests/dbase/dbase_test_files.h"
#include "tests/dbase/ndx_test_reader.h"

namespace {

// The 289 header bytes of a new DALK.DBF: the prefix, eight descriptors, 0x0D.
const char kImageHeader[] =
    // version date count header record reserved  code page 437 (byte 29)  reserved
    "03 5E 0C 03 00000000 2101 CE00 0000000000000000000000000000000000 01 0000"
    // name area                    type  address      width  rest
    "4E414D45 00000000000000          43  0D00 BF43    23     00 0000 01 0000 00 0000000000000000"
    "4C4F434154494F4E 000000          43  3000 BF43    1C     00 0000 01 0000 00 0000000000000000"
    "5359534F50 000000000000          43  4C00 BF43    1E     00 0000 01 0000 00 0000000000000000"
    "4D415842415544 00000000          43  6A00 BF43    05     00 0000 01 0000 00 0000000000000000"
    "4D444D5F4551554950 0000          43  6F00 BF43    28     00 0000 01 0000 00 0000000000000000"
    "50484F4E455F4E52 004200          43  9700 BF43    0F     00 0000 01 0000 00 0000000000000000"
    "4F544845525F494E464F 00          43  A600 BF43    28     00 0000 01 0000 00 0000000000000000"
    "4649444F5F41444452 0000          43  CE00 BF43    0C     00 0000 01 0000 00 0000000000000000"
    "0D";

std::string Padded(std::string_view text, size_t width) {
    std::string s(text);
    s.resize(width, ' ');
    return s;
}

// The values are shorter than their fields, so the padding shows, except for "28800", which fills
// its five columns.
const BbsEntry kBoard = {"The Dalk Board", "Springfield", "John Smith",   "28800",
                         "USR Courier",    "+1-555-0123", "Files & mail", "1:234/56"};

// The 206 bytes a record of these values holds.
std::string RecordBytes(const BbsEntry& e, char flag = ' ') {
    // One flag byte and the eight widths: 1 + 35 + 28 + 30 + 5 + 40 + 15 + 40 + 12 = 206. A blank
    // flag marks a live record.
    return std::string(1, flag) + Padded(e.name, 35) + Padded(e.location, 28) +
           Padded(e.sysop, 30) + Padded(e.maxBaud, 5) + Padded(e.mdmEquip, 40) +
           Padded(e.phoneNr, 15) + Padded(e.otherInfo, 40) + Padded(e.fidoAddr, 12);
}

// Does not check the range, so the tests assert the file size before they slice.
std::string Slice(const Bytes& b, size_t from, size_t length) {
    return std::string(b.begin() + from, b.begin() + from + length);
}

class BbsTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeInstall();
        // Clears the screen of earlier tests, because the last test searches all of its rows for
        // an error text.
        ConsoleReset();
    }
    // Adds one board as the add action does.
    void Add(const BbsEntry& e) {
        ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
        // Fills the current record only. AppendRec then makes it a new record in the file, so the
        // two must stay in this order.
        EXPECT_EQ(WriteBbsEntry(table, e), DbfStatus::Ok);
        EXPECT_EQ(AppendRec(table), DbfStatus::Ok);
        EXPECT_EQ(RebuildIndexes(table), DbfStatus::Ok);
        EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);
    }
    // Phone and Fidonet address are a fixed prefix plus the name, so the boards sort the same way
    // in all three indexes and one expected order serves for all of them.
    BbsEntry Board(const std::string& name, const std::string& sysop) {
        BbsEntry e = kBoard;
        e.name = name;
        e.sysop = sysop;
        e.phoneNr = "555-" + name;
        e.fidoAddr = "2:" + name;
        return e;
    }
    // Declared before the table, so the table is destroyed while the directory object still
    // exists.
    ScratchDir dir;
    BbsTable table;
};

TEST_F(BbsTableTest, CreateWritesTheImageOfAnEmptyTableByteForByte) {
    EXPECT_EQ(CreateBbsTable(table), DbfStatus::Ok);
    const Bytes file = ReadBytes("DALK.DBF");
    // 289 header bytes, one slot of 206 and the closing mark make 496, although the table has no
    // record yet.
    ASSERT_EQ(file.size(), 496u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 289), FromHex(kImageHeader));
    // The slot after the header is not a record: it starts with the end-of-file mark,
    // then holds a sample entry in record layout.
    EXPECT_EQ(file[289], 0x1A);
    // The offsets add up the flag and the widths in front: 1 + 35 + 28 + 30 = 94 for the baud
    // rate, 99 for the modem, 99 + 40 + 15 = 154 for the other info and 194 for the address.
    EXPECT_EQ(Slice(file, 289 + 94, 5), "14400");
    EXPECT_EQ(Slice(file, 289 + 99, 40), Padded("v.32bis/v.42bis, MNP2-5", 40));
    EXPECT_EQ(Slice(file, 289 + 154, 40), Padded("Source codes, e-mail & more fun", 40));
    EXPECT_EQ(Slice(file, 289 + 194, 12), Padded("?:??"
                                                 "?/??",
                                                 12));
    // The rest of the slot must be printable text. The bytes at 289 and 495 are the marks and are
    // checked on their own.
    for (size_t i = 290; i < 495; ++i) EXPECT_TRUE(file[i] >= 0x20 && file[i] < 0x7F) << i;
    EXPECT_EQ(file[495], 0x1A);

    struct IndexCase {
        const char* file;
        const char* expression;
        uint16_t keyLength, keysPerBlock;
    };
    for (const IndexCase& c :
         {IndexCase{"NAME.NDX", "NAME", 35, 11}, IndexCase{"PHONE.NDX", "PHONE_NR", 15, 21},
          IndexCase{"FIDO.NDX", "FIDO_ADDR", 12, 25}}) {
        SCOPED_TRACE(c.file);
        const NdxTestFile f = NdxTestRead(c.file);
        ASSERT_EQ(f.error, "");
        // Two blocks of 512 bytes: the header, and block 1 as the empty root. The next free block
        // is therefore 2.
        EXPECT_EQ(f.bytes.size(), 1024u);
        EXPECT_EQ(f.root, 1u);
        EXPECT_EQ(f.nextFree, 2u);
        EXPECT_EQ(f.keyLength, c.keyLength);
        EXPECT_EQ(f.keysPerBlock, c.keysPerBlock);
        // The key is followed by two four-byte numbers, and the length is not rounded up: 35 gives
        // 43. The keys per block in the table agree with 504 / 43 = 11, 504 / 23 = 21 and 504 / 20
        // = 25.
        EXPECT_EQ(f.entrySize, c.keyLength + 8);
        EXPECT_EQ(f.expression, c.expression);
        EXPECT_TRUE(f.entries.empty());
    }
}

TEST_F(BbsTableTest, ANewTableIsEmptyAndKeepsItsImageDateUntilAWrite) {
    EXPECT_EQ(CreateBbsTable(table), DbfStatus::Ok);
    const Bytes image = ReadBytes("DALK.DBF");
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Read));
    EXPECT_EQ(RecordCount(table), 0);
    // Moving to the first record of an empty table is no error. Only AtEof tells that there is
    // nothing to read, so a read loop has to test both.
    EXPECT_EQ(GetRec(table, kDbfFirst), DbfStatus::Ok);
    EXPECT_TRUE(AtEof(table));
    EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
    EXPECT_EQ(RebuildIndexes(table), DbfStatus::Ok);  // index files only
    EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);
    // Opening for writing is not enough to put a new date in the header, as long as no record is
    // written.
    EXPECT_EQ(ReadBytes("DALK.DBF"), image);
}

TEST_F(BbsTableTest, TheFirstAppendFillsTheSlotAndDatesTheHeader) {
    EXPECT_EQ(CreateBbsTable(table), DbfStatus::Ok);
    Add(kBoard);
    const Bytes file = ReadBytes("DALK.DBF");
    // The same size as the empty table: the first record replaces the sample slot, and only a
    // second one makes the file longer.
    ASSERT_EQ(file.size(), 496u);
    EXPECT_EQ(Slice(file, 289, 206), RecordBytes(kBoard));
    EXPECT_EQ(file[495], 0x1A);
    EXPECT_EQ(Le32(file, 4), 1u);
    EXPECT_EQ(file[1], 2026 - 1900);  // the fake clock's day: 22 December 2026
    EXPECT_EQ(file[2], 12);
    EXPECT_EQ(file[3], 22);
    const Bytes image = FromHex(kImageHeader);
    // From byte 8 on, the header stays as it was created. The date and the record count lie before
    // that.
    EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 289), Bytes(image.begin() + 8, image.end()));
    EXPECT_EQ(RecordCount(table), 1);  // still readable after the close
}

TEST_F(BbsTableTest, FieldsAreReadAtFullWidthAndCutToTheirWidth) {
    EXPECT_EQ(CreateBbsTable(table), DbfStatus::Ok);
    BbsEntry e = kBoard;
    e.maxBaud = "115200";
    Add(e);
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Read));
    EXPECT_EQ(GetRec(table, 1), DbfStatus::Ok);
    // A field comes back at its full width, so a caller who wants the bare name has to trim it.
    EXPECT_EQ(FieldGet(table, kFieldSysop), "John Smith" + std::string(20, ' '));
    EXPECT_EQ(FieldGet(table, kFieldMaxBaud), "11520");
    const BbsEntry back = ReadBbsEntry(table);
    EXPECT_EQ(back.name, Padded(kBoard.name, kWidthName));
    EXPECT_EQ(back.fidoAddr, Padded(kBoard.fidoAddr, kWidthFidoAddr));
    EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);
}

TEST_F(BbsTableTest, AnEditKeepsTheOwnerAndTheRecordNumber) {
    EXPECT_EQ(CreateBbsTable(table), DbfStatus::Ok);
    Add(Board("one", "Ann"));
    Add(Board("two", "Bob"));
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
    // Loads the whole record first. The fields that are not put below, the owner among them, go
    // back to the file with the values read here.
    EXPECT_EQ(GetRec(table, 2), DbfStatus::Ok);
    EXPECT_EQ(FieldPut(table, kFieldName, "renamed"), DbfStatus::Ok);
    EXPECT_EQ(FieldPut(table, kFieldLocation, "elsewhere"), DbfStatus::Ok);
    EXPECT_EQ(PutRec(table, 2), DbfStatus::Ok);
    EXPECT_EQ(RebuildIndexes(table), DbfStatus::Ok);
    EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Read));
    EXPECT_EQ(RecordCount(table), 2);
    EXPECT_EQ(GetRec(table, 2), DbfStatus::Ok);
    EXPECT_EQ(FieldGet(table, kFieldName), Padded("renamed", kWidthName));
    EXPECT_EQ(FieldGet(table, kFieldSysop), Padded("Bob", kWidthSysop));
    // Byte 0 of the record is its deletion flag, and a blank means the record is live.
    EXPECT_EQ(table.dbf.record[0], ' ');
    EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);
    const NdxTestFile names = NdxTestRead("NAME.NDX");
    ASSERT_EQ(names.entries.size(), 2u);
    EXPECT_EQ(names.entries[0].recNo, 1u);  // "one" before "renamed"
}

TEST_F(BbsTableTest, DeletingAndPackingMovesTheLaterRecordsUp) {
    EXPECT_EQ(CreateBbsTable(table), DbfStatus::Ok);
    // The names make record order (c, a, b) differ from key order (a, b, c), so an index that
    // merely followed the records would be caught.
    Add(Board("c-one", "Ann"));
    Add(Board("a-two", "Bob"));
    Add(Board("b-three", "Cy"));
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
    EXPECT_EQ(GetRec(table, 2), DbfStatus::Ok);
    EXPECT_EQ(DeleteRec(table), DbfStatus::Ok);
    // Takes the deleted record out and closes the gap, so "b-three" goes from record 3 to 2. The
    // indexes hold record numbers and must be rebuilt after this step, not before it.
    EXPECT_EQ(Pack(table), DbfStatus::Ok);
    EXPECT_EQ(RebuildIndexes(table), DbfStatus::Ok);
    EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);

    const Bytes file = ReadBytes("DALK.DBF");
    // 289 + 412 + 1 = 702 bytes: the file is really cut and keeps no remains of the third record.
    ASSERT_EQ(file.size(), 289u + 2 * 206 + 1);
    EXPECT_EQ(Le32(file, 4), 2u);
    EXPECT_EQ(Slice(file, 289, 206), RecordBytes(Board("c-one", "Ann")));
    EXPECT_EQ(Slice(file, 289 + 206, 206), RecordBytes(Board("b-three", "Cy")));
    EXPECT_EQ(file.back(), 0x1A);
    for (const char* ndx : {"NAME.NDX", "PHONE.NDX", "FIDO.NDX"}) {
        SCOPED_TRACE(ndx);
        const NdxTestFile f = NdxTestRead(ndx);
        ASSERT_EQ(f.error, "");
        ASSERT_EQ(f.entries.size(), 2u);
        EXPECT_EQ(f.entries[0].recNo, 2u);  // "b-three" sorts before "c-one"
        EXPECT_EQ(f.entries[1].recNo, 1u);
    }
}

TEST_F(BbsTableTest, DeletingTheOnlyEntryLeavesTheHeaderAndTheMark) {
    EXPECT_EQ(CreateBbsTable(table), DbfStatus::Ok);
    Add(kBoard);
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
    EXPECT_EQ(GetRec(table, 1), DbfStatus::Ok);
    EXPECT_EQ(DeleteRec(table), DbfStatus::Ok);
    EXPECT_EQ(Pack(table), DbfStatus::Ok);
    EXPECT_EQ(RebuildIndexes(table), DbfStatus::Ok);
    EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);
    const Bytes file = ReadBytes("DALK.DBF");
    // Header and mark only, 290 bytes. Unlike a newly created table, a packed one has no sample
    // slot.
    ASSERT_EQ(file.size(), 290u);
    EXPECT_EQ(Le32(file, 4), 0u);
    EXPECT_EQ(file[289], 0x1A);
    EXPECT_TRUE(NdxTestRead("NAME.NDX").entries.empty());
}

TEST_F(BbsTableTest, AReadOnlyActionLeavesTheFileAsItWas) {
    EXPECT_EQ(CreateBbsTable(table), DbfStatus::Ok);
    Add(kBoard);
    Add(Board("second", "Bob"));
    Bytes file = ReadBytes("DALK.DBF");
    // Adding the boards has already stamped the fake clock's day, so a header written again on the
    // same day would look unchanged. With the old year it would show.
    file[1] = 80;  // an old date
    WriteBytes("DALK.DBF", file);
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Read));
    for (DbfStatus r = GetRec(table, kDbfFirst); r == DbfStatus::Ok && !AtEof(table);
         r = GetRec(table, kDbfNext)) {
        (void)ReadBbsEntry(table);
    }
    EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);
    EXPECT_EQ(ReadBytes("DALK.DBF"), file);
}

TEST_F(BbsTableTest, ARefusedTableKeepsOneErrorAndThenDoesNothing) {
    EXPECT_EQ(CreateBbsTable(table), DbfStatus::Ok);
    Bytes file = ReadBytes("DALK.DBF");
    // The first byte is the file's type, 0x03 in a table made here, and another value makes the
    // open fail.
    file[0] = 0x05;
    WriteBytes("DALK.DBF", file);
    EXPECT_FALSE(OpenBbsTable(table, DbfAccess::Write));
    ASSERT_EQ(table.dbf.errors.size(), 1u);
    EXPECT_EQ(table.dbf.errors[0].number, 15);
    EXPECT_EQ(table.dbf.errors[0].message, "Not a dBase III file");
    EXPECT_EQ(table.dbf.errors[0].detail, "DALK.DBF not a dBase III file");
    EXPECT_TRUE(BbsTableFailed(table));

    // After a failed open the calls do nothing and say so. AtEof is true, so a read loop ends at
    // once, and fields come back empty.
    EXPECT_EQ(GetRec(table, kDbfFirst), DbfStatus::NotOpen);
    EXPECT_TRUE(AtEof(table));
    EXPECT_EQ(FieldGet(table, kFieldSysop), "");
    EXPECT_EQ(RecordCount(table), 0);
    EXPECT_EQ(AppendRec(table), DbfStatus::NotOpen);
    EXPECT_EQ(RebuildIndexes(table), DbfStatus::NotOpen);
    EXPECT_EQ(CloseBbsTable(table), DbfStatus::NotOpen);
    EXPECT_EQ(table.dbf.errors.size(), 1u) << "nothing more is kept for the report";
    // The open asked for write access, yet the refused file must keep every byte.
    EXPECT_EQ(ReadBytes("DALK.DBF"), file);
}

TEST_F(BbsTableTest, ATableThatCannotBeWrittenEndsWithARuntimeError) {
    // A directory under the table's name makes creating the file fail.
    ASSERT_EQ(mkdir("DALK.DBF", 0755), 0);
    // The failure ends the program instead of coming back as a status, with the runtime error's
    // number as the exit code.
    EXPECT_EQ(FakeRunUntilExit([this] { (void)CreateBbsTable(table); }), 5);
    std::string screen;
    // Joins the 25 rows, counted from 1, so the check does not depend on the row where the message
    // lands.
    for (int y = 1; y <= 25; ++y) screen += ConsoleRowText(y) + "\n";
    EXPECT_NE(screen.find("Runtime error 5"), std::string::npos) << screen;
}

}  // namespace
