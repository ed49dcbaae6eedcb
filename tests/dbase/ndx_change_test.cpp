// Indexes kept by change: every add, edit and delete leaves each index exactly what a
// dBase reader expects of the table, in place where it can, rebuilt where it must.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "platform/dbase/dbf_indexed.h"
#include "tests/dbase/dbase_test_files.h"
#include "tests/dbase/ndx_test_reader.h"

namespace {

const DbfDate kDay = {2031, 4, 5};

// Two indexed fields: a wide one (7 keys a block, so trees grow deep fast) and a narrow
// one; both take few distinct values, so runs of equal keys span several leaves.
const std::vector<TestField> kFields = {{"WIDE", 60}, {"CODE", 3}};
const DbfIndexSpec kSpecs[] = {{"WIDE", "WIDE"}, {"CODE", "CODE"}};

struct Board {
    std::string wide, code;
};

Board RandomBoard(std::mt19937& rng) {
    return {"w" + std::to_string(rng() % 40), std::to_string(rng() % 9)};
}

void PutBoard(DbfTable& t, const Board& b) {
    ASSERT_EQ(FieldPut(t, "WIDE", b.wide), DbfStatus::Ok);
    ASSERT_EQ(FieldPut(t, "CODE", b.code), DbfStatus::Ok);
}

ino_t Inode(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? st.st_ino : 0;
}

// Checks one index against the boards: every record once, in (key, record) order, blocks
// within the keys-per-block figure, and the engine's state saying the record count.
void ExpectExact(const std::string& file, int width, const std::vector<Board>& boards,
                 std::string Board::*field) {
    SCOPED_TRACE(file);
    const NdxTestFile f = NdxTestRead(file);
    ASSERT_EQ(f.error, "");
    std::vector<NdxTestEntry> want;
    for (size_t i = 0; i < boards.size(); ++i) {
        std::string key = boards[i].*field;
        key.resize(static_cast<size_t>(width), ' ');
        want.push_back({key, static_cast<uint32_t>(i + 1)});
    }
    std::stable_sort(want.begin(), want.end(),
                     [](const NdxTestEntry& a, const NdxTestEntry& b) { return a.key < b.key; });
    ASSERT_EQ(f.entries.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(f.entries[i].key, want[i].key) << i;
        ASSERT_EQ(f.entries[i].recNo, want[i].recNo) << i;
    }
    EXPECT_LE(f.maxLeafKeys, f.keysPerBlock);
    EXPECT_LE(f.maxInteriorKeys + 1, f.keysPerBlock);
    EXPECT_EQ(f.keysPerBlock, 504 / (width + 8));
    EXPECT_EQ(f.bytes.size(), f.nextFree * 512u);
    EXPECT_EQ(Le32(f.bytes, 500), boards.size());  // the table's count
    EXPECT_EQ(Le32(f.bytes, 504), 0u);             // no change under way
    for (size_t i = 0; i < want.size(); i += 37) {
        std::vector<uint32_t> seek = NdxTestSeek(f, want[i].key);
        EXPECT_NE(std::find(seek.begin(), seek.end(), want[i].recNo), seek.end());
    }
}

void ExpectAllExact(const std::vector<Board>& boards) {
    ExpectExact("WIDE.NDX", 60, boards, &Board::wide);
    ExpectExact("CODE.NDX", 3, boards, &Board::code);
}

class IndexedChanges : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteBytes("T.DBF", BuildDbf(kFields, {}));
        Open();
        for (const DbfIndexSpec& s : kSpecs)
            ASSERT_EQ(IndexOn(t, s.indexName, s.expression), DbfStatus::Ok);
        Close();
    }
    void Open() { ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Write), DbfStatus::Ok); }
    void Close() { ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok); }
    void Add(const Board& b) {
        Open();
        PutBoard(t, b);
        ASSERT_EQ(AppendRecIndexed(t, kSpecs), DbfStatus::Ok);
        Close();
        boards.push_back(b);
    }
    void Edit(uint32_t n, const Board& b) {
        Open();
        ASSERT_EQ(GetRec(t, static_cast<int32_t>(n)), DbfStatus::Ok);
        PutBoard(t, b);
        ASSERT_EQ(PutRecIndexed(t, static_cast<int32_t>(n), kSpecs), DbfStatus::Ok);
        Close();
        boards[n - 1] = b;
    }
    void Delete(uint32_t n) {
        Open();
        ASSERT_EQ(GetRec(t, static_cast<int32_t>(n)), DbfStatus::Ok);
        ASSERT_EQ(DeleteRecIndexed(t, kSpecs), DbfStatus::Ok);
        Close();
        boards.erase(boards.begin() + n - 1);
    }
    ScratchDir dir;
    DbfTable t;
    std::vector<Board> boards;
};

TEST_F(IndexedChanges, RandomAddsEditsAndDeletesKeepEveryIndexExact) {
    std::mt19937 rng(1234);
    int inPlace = 0, edits = 0;
    for (int step = 0; step < 700; ++step) {
        SCOPED_TRACE(step);
        const auto pick = rng() % 100;
        const ino_t before = Inode("WIDE.NDX");
        if (boards.size() < 5 || pick < 55) {
            ASSERT_NO_FATAL_FAILURE(Add(RandomBoard(rng)));
            EXPECT_EQ(Inode("WIDE.NDX"), before) << "an add rebuilt the index";
        } else if (pick < 85) {
            ++edits;
            const uint32_t n = 1 + static_cast<uint32_t>(rng() % boards.size());
            Board b = boards[n - 1];
            if (rng() % 2 == 0) b.wide = "w" + std::to_string(rng() % 40);
            if (rng() % 2 == 0) b.code = std::to_string(rng() % 9);
            ASSERT_NO_FATAL_FAILURE(Edit(n, b));
            inPlace += Inode("WIDE.NDX") == before;
        } else {
            ASSERT_NO_FATAL_FAILURE(Delete(1 + static_cast<uint32_t>(rng() % boards.size())));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectAllExact(boards));
    }
    EXPECT_GE(inPlace * 10, edits * 9) << "edits should move keys in place";
    EXPECT_GT(NdxTestRead("WIDE.NDX").depth, 2);
}

TEST_F(IndexedChanges, KeysLeavingOneLeafEmptyItAndTheTreeStaysSound) {
    // Many equal keys, then every one of them moved away: leaves empty one after another
    // and borrow, drop out of their parents, and the root shrinks.
    for (int i = 0; i < 120; ++i) ASSERT_NO_FATAL_FAILURE(Add({"same", std::to_string(i % 3)}));
    for (uint32_t n = 1; n <= 120; ++n) {
        SCOPED_TRACE(n);
        ASSERT_NO_FATAL_FAILURE(Edit(n, {"other" + std::to_string(n % 2), "x"}));
        ASSERT_NO_FATAL_FAILURE(ExpectAllExact(boards));
    }
    for (uint32_t n = 120; n >= 1; n -= 7) {
        ASSERT_NO_FATAL_FAILURE(Edit(n, {"a", "y"}));
        ASSERT_NO_FATAL_FAILURE(ExpectAllExact(boards));
        if (n < 8) break;
    }
}

TEST_F(IndexedChanges, DeletingDownToNothingLeavesEmptyIndexes) {
    for (int i = 0; i < 30; ++i) ASSERT_NO_FATAL_FAILURE(Add({"b" + std::to_string(i % 4), "c"}));
    while (!boards.empty()) {
        ASSERT_NO_FATAL_FAILURE(Delete(1 + static_cast<uint32_t>(boards.size() / 2)));
        ASSERT_NO_FATAL_FAILURE(ExpectAllExact(boards));
    }
    EXPECT_EQ(ReadBytes("WIDE.NDX").size(), 1024u);
}

// What is done to an index behind the engine's back, and must make it rebuild the index.
struct StaleCase {
    const char* what;
    void (*spoil)();
};

void SetMark() {
    Bytes b = ReadBytes("WIDE.NDX");
    b[504] = 1;  // a change left half done (the checksum is of the old bytes)
    WriteBytes("WIDE.NDX", b);
}
void MarkWithSum() {
    // The mark as the engine writes it: tag, count and checksum all sound.
    Bytes b = ReadBytes("WIDE.NDX");
    uint32_t sum = 2166136261u;
    b[504] = 1;
    for (int i = 0; i < 24; ++i) sum = (sum ^ b[i]) * 16777619u;
    for (int i = 472; i < 508; ++i) sum = (sum ^ b[i]) * 16777619u;
    for (int i = 0; i < 4; ++i) b[508 + i] = static_cast<uint8_t>(sum >> (8 * i));
    WriteBytes("WIDE.NDX", b);
}
void AppendBehindTheBack() {
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Write), DbfStatus::Ok);
    ASSERT_EQ(FieldPut(t, "WIDE", "sneaked in"), DbfStatus::Ok);
    ASSERT_EQ(AppendRec(t), DbfStatus::Ok);
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
}
void ForeignHeader() {
    Bytes b = ReadBytes("WIDE.NDX");
    for (size_t i = 496; i < 512; ++i) b.at(i) = 0x20;  // another writer's leftovers
    WriteBytes("WIDE.NDX", b);
}
void OldKeysPerBlock() {
    Bytes b = ReadBytes("WIDE.NDX");
    b[14] = 8;  // 504 div 68 is 7
    WriteBytes("WIDE.NDX", b);
}
void DamagedLeaf() {
    Bytes b = ReadBytes("WIDE.NDX");
    for (size_t at = 512; at < b.size(); at += 512) b[at] = 0xEE;  // counts past the block
    WriteBytes("WIDE.NDX", b);
}
void Missing() {
    ASSERT_EQ(unlink("WIDE.NDX"), 0);
}
void Truncated() {
    Bytes b = ReadBytes("WIDE.NDX");
    b.erase(b.end() - 512, b.end());
    WriteBytes("WIDE.NDX", b);
}

TEST_F(IndexedChanges, AnIndexThatDoesNotMatchIsRebuiltByTheNextChange) {
    const StaleCase cases[] = {
        {"mark left set", SetMark},
        {"mark left set, checksum sound", MarkWithSum},
        {"a record appended without the index", AppendBehindTheBack},
        {"header of another writer", ForeignHeader},
        {"keys per block of the old layout", OldKeysPerBlock},
        {"damaged leaves", DamagedLeaf},
        {"missing", Missing},
        {"shorter than its header says", Truncated},
    };
    for (int i = 0; i < 40; ++i) ASSERT_NO_FATAL_FAILURE(Add({"k" + std::to_string(i % 6), "1"}));
    for (const StaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(c.spoil());
        if (c.spoil == AppendBehindTheBack) boards.push_back({"sneaked in", ""});
        // Reading by the index is refused while it is stale, rather than giving wrong rows.
        DbfTable r;
        ASSERT_EQ(DbfOpen(r, "T.DBF", DbfAccess::Read), DbfStatus::Ok);
        std::vector<NdxMatch> found;
        EXPECT_EQ(FindByPrefix(r, kSpecs[0], "k", false, nullptr, 5, found), DbfStatus::StaleIndex);
        EXPECT_TRUE(r.errors.empty()) << "a stale index is no error to report";
        ASSERT_EQ(DbfClose(r, kDay), DbfStatus::Ok);
        for (int edit = 0; edit < 2; ++edit) {
            SCOPED_TRACE(edit);
            ASSERT_NO_FATAL_FAILURE(edit == 0 ? Add({"after", "2"})
                                              : Edit(3, {std::string("moved: ") + c.what, "3"}));
            ASSERT_NO_FATAL_FAILURE(ExpectAllExact(boards));
            if (c.spoil == Missing || edit == 1) break;
            ASSERT_NO_FATAL_FAILURE(c.spoil());  // again, for the edit
            if (c.spoil == AppendBehindTheBack) boards.push_back({"sneaked in", ""});
        }
    }
}

TEST_F(IndexedChanges, ASymlinkedIndexIsReplacedAndItsTargetLeftAlone) {
    for (int i = 0; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(Add({"s" + std::to_string(i), "1"}));
    const Bytes precious(2048, 0x5A);
    WriteBytes("PRECIOUS", precious);
    ASSERT_EQ(unlink("WIDE.NDX"), 0);
    ASSERT_EQ(symlink("PRECIOUS", "WIDE.NDX"), 0);
    ASSERT_NO_FATAL_FAILURE(Add({"t", "2"}));  // a change in place
    EXPECT_EQ(ReadBytes("PRECIOUS"), precious);
    struct stat st;
    ASSERT_EQ(lstat("WIDE.NDX", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_NO_FATAL_FAILURE(ExpectAllExact(boards));
    // A rebuild by IndexOn, and a leftover temporary name pointing at the target.
    ASSERT_EQ(unlink("WIDE.NDX"), 0);
    ASSERT_EQ(symlink("PRECIOUS", "WIDE.NDX"), 0);
    ASSERT_EQ(symlink("PRECIOUS", "WIDE.NDX.new"), 0);
    Open();
    ASSERT_EQ(IndexOn(t, "WIDE", "WIDE"), DbfStatus::Ok);
    Close();
    EXPECT_EQ(ReadBytes("PRECIOUS"), precious);
    ASSERT_EQ(lstat("WIDE.NDX", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_NE(lstat("WIDE.NDX.new", &st), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectAllExact(boards));
}

}  // namespace
