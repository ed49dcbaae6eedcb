// Index files built by IndexOn, read back with the test reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/dbase/dbf_table.h"
#include "tests/dbase/dbase_test_files.h"
#include "tests/dbase/ndx_test_reader.h"

namespace {

// Builds small tables in a scratch directory, indexes them through IndexOn and checks the
// resulting bytes in two ways: NdxTestRead walks the whole tree, and NdxTestSeek looks keys up in
// it. MakeNames supplies the keys, MakeBoards stores them as B.DBF, and Expected sorts the same
// names independently, so the index is compared with an order the engine had no part in. The tests
// close the table before they read its index file. Further cases cover an empty table, other key
// widths, refused expressions and an index file that already exists.
const DbfDate kDay = {2031, 4, 5};

// Names with many repeats and shared prefixes, so that equal keys span leaves.
std::vector<std::string> MakeNames(int count, unsigned seed) {
    // The standard fixes the output of mt19937, and % reduces it without a library-dependent
    // distribution, so a seed gives the same names everywhere.
    std::mt19937 rng(seed);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        int pick = static_cast<int>(rng() % 1000);
        // About 15 in 100 names are the same and 5 in 100 are blank. At 5000 names some 750 equal
        // keys fill many leaves in a row, which tests a seek that has to cross from leaf to leaf.
        std::string name = pick < 150 ? "Same Board" : "BBS " + std::to_string(rng() % 5000);
        if (pick >= 150 && pick < 200) name = "";  // blank keys sort first
        names.push_back(name);
    }
    return names;
}

// Writes a table with NAME C(35) and CODE C(12) from names (CODE: a short digest).
void MakeBoards(const std::vector<std::string>& names) {
    std::vector<std::string> rows;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string row = Row(names[i], 35);
        // The codes run 0, 62, 27 and so on, and repeat after 97 rows.
        std::string code = std::to_string((i * 7919) % 97);
        code.resize(12, ' ');
        rows.push_back(row + code);
    }
    WriteBytes("B.DBF", BuildDbf({{"NAME", 35}, {"CODE", 12}}, rows));
}

// The (key, record number) pairs of a field in index order, worked out here.
std::vector<NdxTestEntry> Expected(const std::vector<std::string>& names) {
    std::vector<NdxTestEntry> e;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string key = names[i];
        key.resize(35, ' ');
        // Record numbers start at 1, so names[0] is record 1.
        e.push_back({key, static_cast<uint32_t>(i + 1)});
    }
    // The sort must be stable: the pairs enter in record order, and equal keys have to keep it.
    std::stable_sort(e.begin(), e.end(),
                     [](const NdxTestEntry& a, const NdxTestEntry& b) { return a.key < b.key; });
    return e;
}

TEST(IndexOn, WritesAnIndexThatADbaseReaderWalksAndSeeks) {
    // 11 keys fill a leaf of NAME (504 div 43); 10 fill an interior block.
    const int sizes[] = {1, 2, 10, 11, 12, 22, 23, 110, 111, 112, 121, 122, 1331, 5000};
    ScratchDir dir;
    // The sizes sit on and beside the points where the tree grows. A full interior block has 10
    // keys and 11 children, so two levels hold 121 keys and three hold 1331; 122 needs a third
    // level.
    for (int size : sizes) {
        SCOPED_TRACE(size);
        const std::vector<std::string> names = MakeNames(size, static_cast<unsigned>(size));
        MakeBoards(names);
        DbfTable t;
        ASSERT_EQ(DbfOpen(t, "B.DBF", DbfAccess::Write), DbfStatus::Ok);
        ASSERT_EQ(IndexOn(t, "NAME", "NAME"), DbfStatus::Ok);
        ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);

        const NdxTestFile f = NdxTestRead("NAME.NDX");
        ASSERT_EQ(f.error, "");
        EXPECT_EQ(f.keyLength, 35);
        EXPECT_EQ(f.keysPerBlock, 11);
        EXPECT_EQ(f.entrySize, 43);
        EXPECT_EQ(f.keyType, 0);
        EXPECT_EQ(f.expression, "NAME");
        EXPECT_EQ(f.bytes.size(), f.nextFree * 512u);
        EXPECT_EQ(f.blocksVisited, f.nextFree - 1);  // no block lost or left over
        // Rounds size / 11 up: 12 keys give 22 / 11 = 2 leaves. The leaves must therefore be
        // packed, with no room left for later inserts.
        EXPECT_EQ(f.leaves, static_cast<uint32_t>((size + 10) / 11));
        EXPECT_LE(f.maxInteriorKeys, 10);  // 4 + (10 + 1) x 43 = 477 bytes
        int depth = 1;
        // Each further level multiplies the reach by 11. Size 121 stops at depth 2, 122 gives 3,
        // and 5000 passes 11, 121 and 1331 to give 4.
        for (long reach = 11; reach < size; reach *= 11) ++depth;
        EXPECT_EQ(f.depth, depth);

        const std::vector<NdxTestEntry> want = Expected(names);
        ASSERT_EQ(f.entries.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(f.entries[i].key, want[i].key) << i;
            ASSERT_EQ(f.entries[i].recNo, want[i].recNo) << i;
        }
        // A seek of any key gives every record of that key, in record order.
        for (size_t i = 0; i < want.size();) {
            size_t end = i;
            std::vector<uint32_t> recs;
            // Gathers the run of equal keys that starts at i; the next round begins after it, so
            // each distinct key is sought once.
            while (end < want.size() && want[end].key == want[i].key)
                recs.push_back(want[end++].recNo);
            ASSERT_EQ(NdxTestSeek(f, want[i].key), recs) << want[i].key;
            i = end;
        }
        // This key sorts after all the names, so the seek follows right pointers to the end of the
        // last leaf and climbs out with nothing found.
        EXPECT_TRUE(NdxTestSeek(f, std::string(35, 'z')).empty());
    }
}

TEST(IndexOn, AnEmptyTableGivesAHeaderAndAnEmptyRoot) {
    ScratchDir dir;
    MakeBoards({});
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "B.DBF", DbfAccess::Write), DbfStatus::Ok);
    ASSERT_EQ(IndexOn(t, "EMPTY", "NAME"), DbfStatus::Ok);
    EXPECT_TRUE(AtEof(t));
    EXPECT_EQ(RecNo(t), 0);
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
    const Bytes b = ReadBytes("EMPTY.NDX");
    // One header block and one root block, even with no keys.
    ASSERT_EQ(b.size(), 1024u);
    EXPECT_EQ(Le32(b, 0), 1u);  // root
    EXPECT_EQ(Le32(b, 4), 2u);  // next free
    EXPECT_EQ(Le32(b, 8), 0u);
    EXPECT_EQ(Le32(b, 512), 0u);  // no keys in the root
    // The expression "NAME" and its terminator take bytes 24 to 28; from there up to 472 the
    // header must be zero.
    EXPECT_TRUE(std::all_of(b.begin() + 24 + 5, b.begin() + 472, [](uint8_t c) { return c == 0; }));
    // The engine's state after the expression: its tag, 0 records, no change under way.
    EXPECT_EQ(std::string(b.begin() + 496, b.begin() + 500), "DLK2");
    EXPECT_EQ(Le32(b, 500), 0u);
    EXPECT_EQ(Le32(b, 504), 0u);
    // The reader accepts a leaf without keys only at level 1, where it is the root.
    EXPECT_EQ(NdxTestRead("EMPTY.NDX").error, "");
}

TEST(IndexOn, KeysPerBlockAndEntrySizeFollowTheKeyLength) {
    struct WidthCase {
        int width;
        uint16_t keysPerBlock;
    };
    // Keys per block is 504 / (width + 8) rounded down: 504 / 43 gives 11, 504 / 23 gives 21 and
    // 504 / 108 gives 4.
    const WidthCase cases[] = {{35, 11}, {15, 21}, {12, 25}, {1, 56}, {100, 4}};
    ScratchDir dir;
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<std::string> rows;
        // 37 and 300 have no common factor, so the values 0 to 299 each come up once, out of
        // order: 0, 37, 74.
        for (int i = 0; i < 300; ++i) rows.push_back(Row(std::to_string(i * 37 % 300), c.width));
        WriteBytes("W.DBF", BuildDbf({{"KEY", c.width}}, rows));
        DbfTable t;
        ASSERT_EQ(DbfOpen(t, "W.DBF", DbfAccess::Write), DbfStatus::Ok);
        // The field is found whatever the case of its name, and the header keeps the expression as
        // typed but without its trailing blank.
        ASSERT_EQ(IndexOn(t, "W", "key "), DbfStatus::Ok);
        ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
        const NdxTestFile f = NdxTestRead("W.NDX");
        ASSERT_EQ(f.error, "");
        EXPECT_EQ(f.keysPerBlock, c.keysPerBlock);
        EXPECT_EQ(f.entrySize, c.width + 8);
        EXPECT_EQ(f.expression, "key");
        EXPECT_LE(f.maxLeafKeys, c.keysPerBlock);
        // The right pointer takes up one entry, which leaves an interior block one key fewer than
        // a leaf.
        EXPECT_LE(f.maxInteriorKeys, c.keysPerBlock - 1);
        EXPECT_EQ(f.entries.size(), 300u);
    }
}

TEST(IndexOn, RefusesWhatItCannotIndex) {
    ScratchDir dir;
    std::vector<std::string> rows = {Row("x", 101)};
    WriteBytes("W.DBF", BuildDbf({{"LONG", 101}}, rows));
    Bytes numeric = BuildDbf({{"N", 4}}, {Row("12", 4)});
    // Field descriptors start at byte 32 and hold their type at offset 11, so this makes the first
    // field numeric.
    numeric[32 + 11] = 'N';
    WriteBytes("N.DBF", numeric);
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "W.DBF", DbfAccess::Write), DbfStatus::Ok);
    EXPECT_EQ(IndexOn(t, "X", "NOPE"), DbfStatus::BadExpression);
    EXPECT_EQ(IndexOn(t, "X", "LONG"), DbfStatus::BadExpression);  // beyond 100 bytes
    EXPECT_EQ(IndexOn(t, "X", "UPPER(LONG)"), DbfStatus::BadExpression);
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
    // One error is kept for each refusal, and closing the table does not drop them.
    EXPECT_EQ(t.errors.size(), 3u);
    EXPECT_EQ(t.errors[0].detail, "X: NOPE");
    ASSERT_EQ(DbfOpen(t, "N.DBF", DbfAccess::Write), DbfStatus::Ok);
    EXPECT_EQ(IndexOn(t, "X", "N"), DbfStatus::BadExpression);
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
    // A count of 1 rather than 4 shows that opening a table starts the error list afresh.
    EXPECT_EQ(t.errors.size(), 1u);
    // A refused expression must not leave an index file behind.
    EXPECT_NE(access("X.NDX", F_OK), 0);
}

TEST(IndexOn, OverwritesAnOlderIndexFile) {
    ScratchDir dir;
    // The old file is far longer than the new index, so the length check below would show any
    // blocks left over from it.
    WriteBytes("NAME.NDX", Bytes(50 * 512, 0xEE));
    MakeBoards({"b", "a"});
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "B.DBF", DbfAccess::Write), DbfStatus::Ok);
    ASSERT_EQ(IndexOn(t, "NAME", "NAME"), DbfStatus::Ok);
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
    const NdxTestFile f = NdxTestRead("NAME.NDX");
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.bytes.size(), 1024u);
    ASSERT_EQ(f.entries.size(), 2u);
    // "a" is the second record but sorts first.
    EXPECT_EQ(f.entries[0].recNo, 2u);
}

}  // namespace
