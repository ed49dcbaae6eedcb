// Moving through a table in the order of its attached index.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/dbase/dbf_table.h"
#include "tests/dbase/dbase_test_files.h"

namespace {

const DbfDate kDay = {2031, 4, 5};

// Record numbers of a one-field table in key order (equal keys in record order).
std::vector<int32_t> IndexOrder(const std::vector<std::string>& keys) {
    std::vector<int32_t> order;
    for (size_t i = 0; i < keys.size(); ++i) order.push_back(static_cast<int32_t>(i + 1));
    // Record numbers start at 1, hence the a - 1. The list starts in ascending order and the sort
    // is stable, so equal keys stay in record order.
    std::stable_sort(order.begin(), order.end(),
                     [&keys](int32_t a, int32_t b) { return keys[a - 1] < keys[b - 1]; });
    return order;
}

class IndexedTable : public ::testing::Test {
  protected:
    void SetUp() override {
        // 7 and 130 share no factor, so the 400 records cycle through 130 keys: each comes three
        // times and the first ten a fourth. Key "0" is in records 1, 131, 261 and 391, which makes
        // the tests depend on the order among equal keys.
        for (int i = 0; i < 400; ++i) keys.push_back(std::to_string((i * 7) % 130));
        std::vector<std::string> rows;
        for (std::string& k : keys) {
            rows.push_back(Row(k, 5));
            // Padded to the field's width, because FieldGet returns the full width and the keys
            // are compared as text: "10" sorts before "2".
            k.resize(5, ' ');
        }
        WriteBytes("I.DBF", BuildDbf({{"K", 5}}, rows));
        order = IndexOrder(keys);
        ASSERT_EQ(DbfOpen(t, "I.DBF", DbfAccess::Write), DbfStatus::Ok);
        ASSERT_EQ(IndexOn(t, "K", "K"), DbfStatus::Ok);
    }
    void TearDown() override { EXPECT_EQ(DbfClose(t, kDay), DbfStatus::Ok); }

    // Declared first, so it is made before the table and removed after the table is gone.
    ScratchDir dir;
    std::vector<std::string> keys;
    std::vector<int32_t> order;
    DbfTable t;
};

TEST_F(IndexedTable, IndexOnPositionsOnTheFirstRecordAndNextFollowsTheIndex) {
    std::vector<int32_t> seen;
    while (!AtEof(t)) {
        seen.push_back(RecNo(t));
        ASSERT_EQ(FieldGet(t, "K"), keys[RecNo(t) - 1]);
        ASSERT_EQ(GetRec(t, kDbfNext), DbfStatus::Ok);
    }
    EXPECT_EQ(seen, order);
    EXPECT_EQ(RecNo(t), order.back());  // the position stays on the last one
}

TEST_F(IndexedTable, LastAndPreviousWalkBackAndStopAtTheFirst) {
    std::vector<int32_t> seen;
    ASSERT_EQ(GetRec(t, kDbfLast), DbfStatus::Ok);
    seen.push_back(RecNo(t));
    for (size_t i = 1; i < order.size(); ++i) {
        ASSERT_EQ(GetRec(t, kDbfPrevious), DbfStatus::Ok);
        seen.push_back(RecNo(t));
    }
    std::reverse(seen.begin(), seen.end());
    EXPECT_EQ(seen, order);
    // One more step back from the first record succeeds, stays there and does not set the
    // end-of-file state.
    ASSERT_EQ(GetRec(t, kDbfPrevious), DbfStatus::Ok);
    EXPECT_EQ(RecNo(t), order.front());
    EXPECT_FALSE(AtEof(t));
}

TEST_F(IndexedTable, AMoveByNumberIsFollowedFromItsPlaceInTheIndex) {
    // The last start is size - 2 because the test reads order[at + 1]. At 0 the step goes from
    // record 1 to 131, both with key "0", so the key alone does not tell the place.
    for (size_t at : {size_t{0}, size_t{57}, size_t{200}, order.size() - 2}) {
        SCOPED_TRACE(at);
        ASSERT_EQ(GetRec(t, order[at]), DbfStatus::Ok);
        ASSERT_EQ(GetRec(t, kDbfNext), DbfStatus::Ok);
        EXPECT_EQ(RecNo(t), order[at + 1]);
        ASSERT_EQ(GetRec(t, order[at + 1]), DbfStatus::Ok);
        ASSERT_EQ(GetRec(t, kDbfPrevious), DbfStatus::Ok);
        EXPECT_EQ(RecNo(t), order[at]);
    }
}

TEST_F(IndexedTable, AWriteLetsGoOfTheIndex) {
    ASSERT_EQ(GetRec(t, 10), DbfStatus::Ok);
    ASSERT_EQ(PutRec(t, 10), DbfStatus::Ok);
    // With the index detached, Next goes by record number. Record 10 has key "63", and the index
    // would have led to record 140, not 11.
    EXPECT_LT(t.index.fd, 0);
    ASSERT_EQ(GetRec(t, kDbfNext), DbfStatus::Ok);
    EXPECT_EQ(RecNo(t), 11);
}

// The count includes the entries "." and ".." and the descriptor opendir itself holds. That
// surplus is the same in each call, so only differences between two counts mean anything.
int OpenDescriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n;
}

TEST(DbfTableLifetime, OpeningAndClosingManyTimesKeepsNoDescriptor) {
    ScratchDir dir;
    WriteBytes("L.DBF", BuildDbf({{"K", 3}}, {Row("a", 3), Row("b", 3)}));
    const int before = OpenDescriptors();
    for (int i = 0; i < 50; ++i) {
        DbfTable t;
        ASSERT_EQ(DbfOpen(t, "L.DBF", DbfAccess::Write), DbfStatus::Ok);
        ASSERT_EQ(IndexOn(t, "A", "K"), DbfStatus::Ok);
        // A second index is attached while the first is still open, so the first one's descriptor
        // has to be closed here. One left behind per round would show as 50 extra at the end.
        ASSERT_EQ(IndexOn(t, "B", "K"), DbfStatus::Ok);
        ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
        EXPECT_LT(t.index.fd, 0);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
