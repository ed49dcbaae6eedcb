/*
 * Opens small dBase III tables built in memory and checks which headers DbfOpen takes, which it
 * refuses and with what status, and what the handle answers afterwards. The damaged files come
 * from one sound 70-byte table: Patched overwrites bytes in place and Cut shortens it, so each
 * case differs from a good file in one respect. Each test writes its file into a ScratchDir, which
 * must exist first because the table names are relative to it. The later tests cover error
 * reports, file names in another letter case and a table with a looser header layout.
 */
#include <gtest/gtest.h>

#include "platform/dbase/dbf_table.h"
#include "tests/dbase/dbase_test_files.h"

namespace {

// One character field ABC of width 3 and one record "xyz".
const char kSmallTable[] =
    "03 7A 01 02  01 00 00 00  41 00 04 00  0000000000000000000000000000000000000000"
    "41 42 43 00 00 00 00 00 00 00 00  43  00 00 00 00  03 00  0000000000000000000000000000"
    "0D"
    "20 78 79 7A"
    "1A";

// Returns the small table with the given bytes written from offset `at` on. The size stays 70,
// since at() throws for an offset past the end instead of growing the file.
Bytes Patched(size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = FromHex(kSmallTable);
    for (uint8_t v : bytes) b.at(at++) = v;
    return b;
}

// Keeps the first `length` bytes of the small table. Lengths above 70 would pad it with zeros, so
// the cases stay below that.
Bytes Cut(size_t length) {
    Bytes b = FromHex(kSmallTable);
    b.resize(length);
    return b;
}

struct HeaderCase {
    const char* what;
    Bytes file;
    DbfStatus status;
};

TEST(DbfOpenHeader, RefusesDamagedTablesAndAcceptsSoundOnes) {
    // The offsets follow from the layout: a 32-byte prefix, one 32-byte descriptor at 32, the 0x0D
    // at 64, the record at 65 to 68 and the end mark at 69. Cut(69) therefore drops just the end
    // mark, while Cut(67) leaves two of the record's four bytes. A count of 5 would need 65 + 5 *
    // 4 = 85 bytes, and a header length of 0x21 is 33, which is the prefix and the 0x0D with no
    // descriptor between.
    const HeaderCase cases[] = {
        {"sound table", FromHex(kSmallTable), DbfStatus::Ok},
        {"memo-table version 0x83", Patched(0, {0x83}), DbfStatus::Ok},
        {"no end-of-file mark", Cut(69), DbfStatus::Ok},
        {"version byte 0x04", Patched(0, {0x04}), DbfStatus::NotDbase},
        {"version byte 0x30", Patched(0, {0x30}), DbfStatus::NotDbase},
        {"empty file", Bytes{}, DbfStatus::Corrupt},
        {"file cut inside the prefix", Cut(20), DbfStatus::Corrupt},
        {"file cut inside the descriptors", Cut(50), DbfStatus::Corrupt},
        {"file cut inside the record", Cut(67), DbfStatus::Corrupt},
        {"count larger than the file", Patched(4, {0x05}), DbfStatus::Corrupt},
        {"count beyond 31 bits", Patched(4, {0, 0, 0, 0x80}), DbfStatus::Corrupt},
        {"header length too small for a descriptor", Patched(8, {0x21}), DbfStatus::Corrupt},
        {"header length longer than the file", Patched(8, {0x50}), DbfStatus::Corrupt},
        {"no 0x0D after the descriptors", Patched(64, {0x20}), DbfStatus::Corrupt},
        {"record length above the fields", Patched(10, {0x05}), DbfStatus::Corrupt},
        {"record length below the fields", Patched(10, {0x03}), DbfStatus::Corrupt},
        {"record length 0", Patched(10, {0x00}), DbfStatus::Corrupt},
        {"field of width 0", Patched(48, {0x00}), DbfStatus::Corrupt},
        {"field without a name", Patched(32, {0x00}), DbfStatus::Corrupt},
    };
    ScratchDir dir;
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("T.DBF", c.file);
        // A new handle for each case, so that errors and fields of the case before cannot satisfy
        // the checks.
        DbfTable t;
        EXPECT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Read), c.status);
        if (c.status == DbfStatus::Ok) {
            EXPECT_TRUE(t.errors.empty());
            EXPECT_EQ(RecordCount(t), 1);
            EXPECT_EQ(GetRec(t, 1), DbfStatus::Ok);
            // The field is stored as ABC; the lower-case name checks that lookup ignores case.
            EXPECT_EQ(FieldGet(t, "abc"), "xyz");
            EXPECT_EQ(DbfClose(t, {2000, 1, 1}), DbfStatus::Ok);
            continue;
        }
        ASSERT_EQ(t.errors.size(), 1u);
        EXPECT_NE(t.errors[0].detail.find("T.DBF"), std::string::npos);
        // A refused table is closed: reads find nothing and report nothing more.
        EXPECT_LT(t.fd, 0);
        EXPECT_EQ(RecordCount(t), 0);
        EXPECT_EQ(GetRec(t, kDbfFirst), DbfStatus::NotOpen);
        EXPECT_TRUE(AtEof(t));
        EXPECT_EQ(FieldGet(t, "ABC"), "");
        EXPECT_EQ(t.errors.size(), 1u);
    }
}

TEST(DbfOpenHeader, ReportsTheFileNameOfAWrongVersionAndOfAMissingFile) {
    ScratchDir dir;
    WriteBytes("T.DBF", Patched(0, {0x8B}));
    DbfTable t;
    EXPECT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Write), DbfStatus::NotDbase);
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_EQ(t.errors[0].detail, "T.DBF not a dBase III file");
    // The same handle is opened again straight after a refusal, with no DbfClose between.
    EXPECT_EQ(DbfOpen(t, "NONE.DBF", DbfAccess::Read), DbfStatus::NotFound);
    ASSERT_EQ(t.errors.size(), 1u);  // each open starts with no errors
    EXPECT_EQ(t.errors[0].number, 2);
    EXPECT_EQ(t.errors[0].detail, "NONE.DBF");
}

TEST(DbfOpenHeader, FindsTheFileUnderAnotherLetterCase) {
    ScratchDir dir;
    WriteBytes("small.dbf", FromHex(kSmallTable));
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "SMALL.DBF", DbfAccess::Read), DbfStatus::Ok);
    // The handle keeps the name found on disk, not the one asked for.
    EXPECT_EQ(t.path, "small.dbf");
    EXPECT_EQ(DbfClose(t, {2000, 1, 1}), DbfStatus::Ok);
}

TEST(DbfOpenHeader, ReadsTheDescriptorsOfAForeignTable) {
    // Two fields; the name area of the second holds stray bytes after its 0, and the
    // header length leaves one spare byte after the 0x0D, as some writers do.
    const Bytes file = FromHex(
        "03 5F 07 1F  02 00 00 00  62 00 08 00  0000000000000000000000000000000000000000"
        "49 44 00 00 00 00 00 00 00 00 00  4E  00 00 00 00  04 00  0000000000000000000000000000"
        "4E 4F 54 45 00 41 42 00 00 00 00  43  00 00 00 00  03 00  0000000000000000000000000000"
        "0D 00"
        "20 20 20 31 32 61 62 63"
        "2A 20 20 31 33 64 65 66"
        "1A");
    ScratchDir dir;
    WriteBytes("F.DBF", file);
    DbfTable t;
    // The header length is 0x62 = 98, one more than 32 + 2 * 32 + 1 = 97. Records must be read
    // from the stored length; counting from the descriptors would shift each field by a byte.
    ASSERT_EQ(DbfOpen(t, "F.DBF", DbfAccess::Read), DbfStatus::Ok);
    ASSERT_EQ(t.fields.size(), 2u);
    EXPECT_EQ(t.fields[1].name, "NOTE");
    // Offsets count the deletion flag: 1 byte of flag plus the 4 of ID puts NOTE at 5.
    EXPECT_EQ(t.fields[1].offset, 5);
    // Record 2 is marked deleted, yet a move by number still has to load it.
    EXPECT_EQ(GetRec(t, 2), DbfStatus::Ok);
    EXPECT_EQ(t.record[0], '*');
    EXPECT_EQ(FieldGet(t, "ID"), "  13");
    // Blanks after a field name are ignored in the lookup, whereas the value of ID above keeps its
    // leading blanks.
    EXPECT_EQ(FieldGet(t, "note  "), "def");
    EXPECT_EQ(DbfClose(t, {2000, 1, 1}), DbfStatus::Ok);
}

}  // namespace
