// The test reader of NDX files tried on indexes written by other dBase-family programs,
// and the engine's reading of their tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/dbase/dbf_table.h"
#include "tests/dbase/dbase_test_files.h"
#include "tests/dbase/ndx_test_reader.h"

namespace {

// Found by the build: tests/CMakeLists.txt builds this file only when the folder is there.
const std::string kFixtures = std::string(DALK_DBF_FIXTURES) + "/";

// Julian day number of a YYYYMMDD date, the key of a date index.
double JulianDay(const std::string& yyyymmdd) {
    // Each substr cuts a fixed column, so the text needs at least six characters or substr throws.
    // For 20000101 this gives y 2000, m 1, d 1.
    int y = std::atoi(yyyymmdd.substr(0, 4).c_str());
    int m = std::atoi(yyyymmdd.substr(4, 2).c_str());
    int d = std::atoi(yyyymmdd.substr(6, 2).c_str());
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the end of the counted year. January 2000 has a = 1, yy = 6799 and mm = 10.
    int a = (14 - m) / 12;
    int yy = y + 4800 - a;
    int mm = m + 12 * a - 3;
    // (153 * mm + 2) / 5 is the number of days before month mm, counted from March: 0, 31, 61 and
    // so on. For 20000101 the sum is 1 + 306 + 2481635 + 1699 - 67 + 16 - 32045 = 2451545.
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

std::string DoubleKey(double v) {
    // The bytes stay in the host's order, because NdxTestCompare loads both keys back with memcpy.
    std::string k(8, '\0');
    std::memcpy(k.data(), &v, 8);
    return k;
}

// The header values each index must show, beside the field its keys come from. The 504 bytes after
// a block's count and first child number bound the keys: 504 / 88 gives 5 and 504 / 16 gives 31.
struct ReferenceCase {
    const char* stem;
    const char* field;
    uint32_t records;
    uint16_t keyLength, entrySize, keysPerBlock, keyType;
    char kind;  // C: the field's text, N: its number, D: its date
};

TEST(NdxTestReader, ReadsTheReferenceIndexesOfOtherPrograms) {
    const ReferenceCase cases[] = {
        {"ndx-char", "V1", 28, 78, 88, 5, 0, 'C'},
        {"ndx-num", "FIELD1", 594, 8, 16, 31, 1, 'N'},
        {"ndx-date", "FIELD1", 297, 8, 16, 31, 1, 'D'},
    };
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.stem);
        NdxTestRules lenient;
        lenient.strictPointerRecNo = false;  // their right pointers carry stale numbers
        // Only the right pointer's record number is let off. Equal keys must still come in rising
        // record order.
        const NdxTestFile f = NdxTestRead(kFixtures + c.stem + ".ndx", lenient);
        ASSERT_EQ(f.error, "");
        EXPECT_EQ(f.keyLength, c.keyLength);
        EXPECT_EQ(f.entrySize, c.entrySize);
        EXPECT_EQ(f.keysPerBlock, c.keysPerBlock);
        EXPECT_EQ(f.keyType, c.keyType);
        // Block 0 is the header and the walk refuses a block reached twice, so equality means that
        // each block from 1 up to nextFree was reached once.
        EXPECT_EQ(f.blocksVisited, f.nextFree - 1);
        ASSERT_EQ(f.entries.size(), c.records);

        DbfTable t;
        ASSERT_EQ(DbfOpen(t, kFixtures + c.stem + ".dbf", DbfAccess::Read), DbfStatus::Ok);
        ASSERT_EQ(static_cast<uint32_t>(RecordCount(t)), c.records);
        ASSERT_EQ(GetRec(t, kDbfFirst), DbfStatus::Ok);
        for (; !AtEof(t); (void)GetRec(t, kDbfNext)) {
            SCOPED_TRACE(RecNo(t));
            std::string text = FieldGet(t, c.field);
            std::string key = c.kind == 'C'   ? text
                              : c.kind == 'N' ? DoubleKey(std::strtod(text.c_str(), nullptr))
                                              : DoubleKey(JulianDay(text));
            // Pads text keys to the index's width; the 8-byte number and date keys already fit.
            // NdxTestCompare takes its length from the stored key, so a shorter key here would be
            // read past its end.
            key.resize(f.keyLength, ' ');
            std::vector<uint32_t> found = NdxTestSeek(f, key);
            // Several records may share a key, so the record only has to be among those found.
            EXPECT_NE(std::find(found.begin(), found.end(), static_cast<uint32_t>(RecNo(t))),
                      found.end());
        }
        EXPECT_EQ(DbfClose(t, {2000, 1, 1}), DbfStatus::Ok);
    }
}

TEST(NdxTestReader, FindsTheFaultsItIsThereToFind) {
    // A hand-made index of key length 4 (entry size 12): root 3 over leaves 1 and 2.
    auto build = [](uint32_t rootKeyRec, const char* rootKey, const char* secondLeafKey) {
        Bytes b(4 * 512, 0);
        auto put32 = [&b](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put32(0, 3);
        put32(4, 4);
        // Key length 4, 42 keys per block (504 / 12) and entry size 12. The key type stays 0, so
        // keys compare as bytes.
        b[12] = 4, b[14] = 42, b[18] = 12;
        // A leaf with one entry: the zero child number at 516 is what marks the block as a leaf.
        put32(512, 1), put32(516, 0), put32(520, 1), std::memcpy(&b[524], "aaaa", 4);
        put32(1024, 1), put32(1028, 0), put32(1032, 2), std::memcpy(&b[1036], secondLeafKey, 4);
        // An interior block's count leaves out its right pointer, so a count of 1 goes with two
        // entries, at 1540 and 1552.
        put32(1536, 1);
        put32(1540, 1), put32(1544, rootKeyRec), std::memcpy(&b[1548], rootKey, 4);
        put32(1552, 2);
        return b;
    };
    struct FaultCase {
        const char* what;
        Bytes file;
        const char* error;
    };
    const FaultCase cases[] = {
        {"sound", build(0, "aaaa", "bbbb"), ""},
        {"interior record number", build(7, "aaaa", "bbbb"),
         "block 3: interior entry with a record number"},
        {"key not the highest under its child", build(0, "abcd", "bbbb"),
         "block 3: key 0 is not the highest under its child"},
        {"keys out of order", build(0, "aaaa", "AAAA"), "block 2: keys out of order"},
    };
    ScratchDir dir;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case is reported for block 2 because the walk compares a leaf's first key with
        // the last key of the leaf before it, and "AAAA" sorts below "aaaa".
        WriteBytes("X.NDX", c.file);
        EXPECT_EQ(NdxTestRead("X.NDX").error, c.error);
    }
    WriteBytes("X.NDX", build(0, "aaaa", "bbbb"));
    NdxTestFile f = NdxTestRead("X.NDX");
    EXPECT_EQ(NdxTestSeek(f, "bbbb"), std::vector<uint32_t>{2});
    EXPECT_EQ(NdxTestSeek(f, "aaaa"), std::vector<uint32_t>{1});
    // "abab" is above the root's key "aaaa", so the seek takes the right pointer, meets "bbbb" and
    // stops with nothing found.
    EXPECT_TRUE(NdxTestSeek(f, "abab").empty());
}

}  // namespace
