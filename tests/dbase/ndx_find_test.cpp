// Finding records by the first characters of an indexed field, and indexes that survive
// a program killed in the middle of a change.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "platform/dbase/dbf_indexed.h"
#include "platform/dbase/dbf_io.h"
#include "platform/dbase/ndx_file.h"
#include "tests/dbase/dbase_test_files.h"
#include "tests/dbase/ndx_test_reader.h"

namespace {

// The status of DbfStampOf is dropped, so a failure here shows up only later, when NdxOpenChecked
// is given the stamp.
DbfStamp StampOf(DbfTable& t) {
    DbfStamp s;
    (void)DbfStampOf(t, s);
    return s;
}

const DbfDate kDay = {2031, 4, 5};
const DbfIndexSpec kName[] = {{"NAME", "NAME"}};

// Folds case for the expected results: a to z by subtracting 32, plus the one accented letter that
// MixedNames uses, byte 84 hex to 8E. Other bytes pass unchanged, so a new accented stem needs its
// own pair here.
std::string Fold(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c == '\x84') c = '\x8E';
    }
    return s;
}

// Names in every mix of letter case, with shared beginnings and repeats.
std::vector<std::string> MixedNames(int count) {
    std::mt19937 rng(77);
    // Seven stems times 30 numbers give at most 210 names apart from case, so 3000 rows hold some
    // 14 of each on average. The stem "b" is also the beginning of five others. In "b\x84r" the
    // hex escape ends at the r; a letter from a to f there would be taken into it.
    const char* stems[] = {"board", "bored", "bob's", "b\x84r", "alpha", "b", "zeta"};
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string n = std::string(stems[rng() % 7]) + " " + std::to_string(rng() % 30);
        for (char& c : n) {
            if (rng() % 3 == 0) c = Fold(std::string(1, c))[0];
        }
        names.push_back(n);
    }
    return names;
}

// Keeps the names in memory as the answer to check the index against: names[i] is the NAME field
// of record i + 1, padded to the field's 20 characters. A test that changes a record must change
// its entry here too, or Expected gives the old answer.
class FindTable : public ::testing::Test {
  protected:
    void SetUp() override {
        names = MixedNames(3000);
        std::vector<std::string> rows;
        for (const std::string& n : names) rows.push_back(Row(n, 20));
        WriteBytes("F.DBF", BuildDbf({{"NAME", 20}}, rows));
        for (std::string& n : names) n.resize(20, ' ');
        ASSERT_EQ(DbfOpen(t, "F.DBF", DbfAccess::Write), DbfStatus::Ok);
        ASSERT_EQ(IndexOn(t, "NAME", "NAME"), DbfStatus::Ok);
    }
    void TearDown() override { EXPECT_EQ(DbfClose(t, kDay), DbfStatus::Ok); }
    // Every match worked out by looking at each record, in index order.
    std::vector<uint32_t> Expected(const std::string& prefix, bool anyCase) const {
        std::vector<std::pair<std::string, uint32_t>> hits;
        for (size_t i = 0; i < names.size(); ++i) {
            // An empty prefix gives an empty head, which matches every name.
            std::string head = names[i].substr(0, prefix.size());
            if (anyCase ? Fold(head) == Fold(prefix) : head == prefix) {
                hits.push_back({names[i], static_cast<uint32_t>(i + 1)});
            }
        }
        // Pairs sort by name and then by record number, which puts equal keys in record order.
        // Strings compare as unsigned bytes, so capitals come before small letters and 84 hex
        // after both; a search in any case is still expected in this order, not in folded order.
        std::sort(hits.begin(), hits.end());
        std::vector<uint32_t> recs;
        for (const auto& h : hits) recs.push_back(h.second);
        return recs;
    }
    ScratchDir dir;
    DbfTable t;
    std::vector<std::string> names;
};

TEST_F(FindTable, FindsEveryMatchInIndexOrderInAnyCaseAndPageByPage) {
    // "zz" matches nothing and "" matches all 3000 records. "BOARD 1" takes in 1 and 10 to 19,
    // while the blanks after "board 12" reach into the padding of the key.
    const char* prefixes[] = {"b",      "B",     "bo",       "BOARD 1", "board 12", "bOb'S",
                              "b\x84r", "B\x8E", "alpha 29", "zz",      "",         "board 12   "};
    for (const char* prefix : prefixes) {
        for (bool anyCase : {true, false}) {
            SCOPED_TRACE(std::string(prefix) + (anyCase ? " any case" : " exact"));
            const std::vector<uint32_t> want = Expected(prefix, anyCase);
            // One screen at a time, each resumed after the last match shown.
            std::vector<NdxMatch> found;
            // The empty prefix needs the most calls: 3000 matches at 17 a call are 177 calls, and
            // one more that adds nothing ends the loop. The limit of 1000 stops a search that
            // never gets past the same matches.
            for (int screen = 0; screen < 1000; ++screen) {
                // A copy, because the call appends to found, and a pointer to its last element
                // would dangle once the vector grows.
                const NdxMatch last = found.empty() ? NdxMatch{} : found.back();
                const size_t before = found.size();
                ASSERT_EQ(FindByPrefix(t, kName[0], prefix, anyCase,
                                       found.empty() ? nullptr : &last, 17, found),
                          DbfStatus::Ok);
                if (found.size() == before) break;
                EXPECT_LE(found.size() - before, 17u);
            }
            std::vector<uint32_t> recs;
            for (const NdxMatch& m : found) {
                recs.push_back(m.recNo);
                ASSERT_EQ(m.key, names[m.recNo - 1]);
            }
            EXPECT_EQ(recs, want);
        }
    }
}

TEST_F(FindTable, AStaleIndexIsRebuiltFirstWhenTheTableIsOpenForWriting) {
    const std::string old = names[4];
    ASSERT_EQ(GetRec(t, 5), DbfStatus::Ok);
    ASSERT_EQ(FieldPut(t, "NAME", "QQ renamed"), DbfStatus::Ok);
    ASSERT_EQ(PutRec(t, 5), DbfStatus::Ok);  // not through the index: the index is stale
    // Row puts one byte in front of the field; without it the name is 20 characters wide like the
    // others. Expected below relies on this update.
    names[4] = Row("QQ renamed", 20).substr(1);
    // The index still says record 5 holds the old name; the record says otherwise.
    std::vector<NdxMatch> found;
    ASSERT_EQ(FindByPrefix(t, kName[0], old, false, nullptr, 1000, found), DbfStatus::Ok);
    std::vector<uint32_t> recs;
    for (const NdxMatch& m : found) recs.push_back(m.recNo);
    EXPECT_EQ(recs, Expected(old, false));
    found.clear();
    ASSERT_EQ(FindByPrefix(t, kName[0], "qq", true, nullptr, 10, found), DbfStatus::Ok);
    // No stem begins with q, so the renamed record is the only possible match.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].recNo, 5u);
}

// One round of the kill test: a child changes the table through its indexes without end,
// telling the parent before each change; the parent kills it after a random number.
void KillDuringChanges(unsigned seed) {
    // The pipe counts changes: one byte for each, written once the table is open and before the
    // change begins. The child does not wait for the parent, so the kill may land in the last
    // change counted, in a later one or between two.
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(progress[0]);
        std::mt19937 rng(seed);
        for (uint32_t serial = 0;; ++serial) {
            DbfTable t;
            // The child leaves by _exit, so it runs none of the test program's exit handlers and
            // flushes none of its copied output. The codes 2, 3 and 4 tell a failed open, pipe
            // write and change apart.
            if (DbfOpen(t, "K.DBF", DbfAccess::Write) != DbfStatus::Ok) _exit(2);
            if (write(progress[1], "x", 1) != 1) _exit(3);
            const auto pick = rng() % 10;
            // An empty table gives 0, which avoids a division by zero and forces an add below.
            // Otherwise n is from 1 to the record count.
            const int32_t n =
                t.recordCount == 0 ? 0 : 1 + static_cast<int32_t>(rng() % t.recordCount);
            DbfStatus s = DbfStatus::Ok;
            // Of ten draws five add, three edit and two delete, so the table tends to grow and
            // seldom runs out of records.
            if (pick < 5 || n == 0) {
                (void)FieldPut(t, "NAME", "n" + std::to_string(rng() % 50));
                (void)FieldPut(t, "CODE", std::to_string(serial));
                s = AppendRecIndexed(t, kName);
            } else if (pick < 8) {
                (void)GetRec(t, n);
                (void)FieldPut(t, "NAME", "e" + std::to_string(rng() % 50));
                s = PutRecIndexed(t, n, kName);
            } else {
                (void)GetRec(t, n);
                s = DeleteRecIndexed(t, kName);
            }
            if (s != DbfStatus::Ok || DbfClose(t, kDay) != DbfStatus::Ok) _exit(4);
        }
    }
    // With the parent's write end closed, a child that dies early makes read return 0 and fail the
    // assertion, instead of leaving the parent waiting.
    close(progress[1]);
    std::mt19937 rng(seed * 31 + 7);
    const int changes = 1 + static_cast<int>(rng() % 40);
    char c;
    for (int i = 0; i < changes; ++i) ASSERT_EQ(read(progress[0], &c, 1), 1);
    // SIGKILL cannot be caught, so no clean-up runs in the child and the files stay as its last
    // completed system calls left them.
    kill(pid, SIGKILL);
    int status = 0;
    // The files may be looked at only after this wait, when the child can no longer write. The
    // read end stays open until then, as closing it sooner could end the child by SIGPIPE, which
    // WIFSIGNALED would accept as well.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(progress[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own: " << status;
}

// The index is either marked as stale or exactly what the table holds; counts the first.
void ExpectStaleOrExact(int& stale) {
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "K.DBF", DbfAccess::Read), DbfStatus::Ok)
        << (t.errors.empty() ? "" : t.errors[0].detail);
    NdxFile f;
    // Any status but Ok counts as stale. An index that is accepted must then match the table entry
    // by entry, read by the test's own reader.
    const bool claimsSound =
        NdxOpenChecked(f, "NAME.NDX", false, 10, "NAME", StampOf(t)) == DbfStatus::Ok;
    NdxFileClose(f);
    std::vector<NdxTestEntry> want;
    for ((void)GetRec(t, kDbfFirst); !AtEof(t); (void)GetRec(t, kDbfNext)) {
        want.push_back({FieldGet(t, "NAME"), static_cast<uint32_t>(RecNo(t))});
    }
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
    if (!claimsSound) {
        ++stale;
        return;
    }
    // The comparison looks at the key alone; the stable sort keeps equal keys in the record order
    // in which they were read.
    std::stable_sort(want.begin(), want.end(),
                     [](const NdxTestEntry& a, const NdxTestEntry& b) { return a.key < b.key; });
    const NdxTestFile index = NdxTestRead("NAME.NDX");
    ASSERT_EQ(index.error, "");
    ASSERT_EQ(index.entries.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(index.entries[i].key, want[i].key);
        ASSERT_EQ(index.entries[i].recNo, want[i].recNo);
    }
}

TEST(NdxKill, AProgramKilledDuringAChangeLeavesAnIndexThatIsStaleOrExact) {
    ScratchDir dir;
    std::vector<std::string> rows;
    // Row fills only NAME, so the four blanks are the CODE field. Each of the 50 names occurs
    // three times, which gives the index runs of equal keys.
    for (int i = 0; i < 150; ++i) rows.push_back(Row("n" + std::to_string(i % 50), 10) + "    ");
    WriteBytes("K.DBF", BuildDbf({{"NAME", 10}, {"CODE", 4}}, rows));
    {
        DbfTable t;
        ASSERT_EQ(DbfOpen(t, "K.DBF", DbfAccess::Write), DbfStatus::Ok);
        ASSERT_EQ(IndexOn(t, "NAME", "NAME"), DbfStatus::Ok);
        ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
    }
    int stale = 0, unused = 0;
    // The rounds share one table, so each starts from what the last kill and the repairing add
    // left. The round number is the seed of both random sequences.
    for (unsigned round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(KillDuringChanges(round));
        ASSERT_NO_FATAL_FAILURE(ExpectStaleOrExact(stale));
        // The next change leaves an index that is sound again.
        DbfTable t;
        ASSERT_EQ(DbfOpen(t, "K.DBF", DbfAccess::Write), DbfStatus::Ok);
        ASSERT_EQ(FieldPut(t, "NAME", "after"), DbfStatus::Ok);
        ASSERT_EQ(AppendRecIndexed(t, kName), DbfStatus::Ok);
        ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
        DbfTable r;
        ASSERT_EQ(DbfOpen(r, "K.DBF", DbfAccess::Read), DbfStatus::Ok);
        NdxFile f;
        EXPECT_EQ(NdxOpenChecked(f, "NAME.NDX", false, 10, "NAME", StampOf(r)), DbfStatus::Ok);
        NdxFileClose(f);
        ASSERT_EQ(DbfClose(r, kDay), DbfStatus::Ok);
        // A stale index would pass this check as well and only raise the count, so the count must
        // stay 0 to show that the index is exact.
        ASSERT_NO_FATAL_FAILURE(ExpectStaleOrExact(unused));
        EXPECT_EQ(unused, 0);
    }
    // Where the kills land depends on the machine's timing; every round above holds either
    // way, and the mark left by a change cut short is tested on its own elsewhere.
    RecordProperty("killsInsideAChange", stale);
}

}  // namespace
