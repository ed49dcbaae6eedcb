// A table on a file system that other machines write: nothing the system cached of a file
// is read under a lock, a name that another node's pack is renaming is looked up again,
// and an open that cannot tell the files apart by their listing still ends.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "platform/dbase/dbf_indexed.h"
#include "platform/dbase/dbf_table.h"
#include "tests/dbase/dbase_test_files.h"
#include "tests/support/table_files_double.h"

namespace {

const DbfDate kDay = {2031, 4, 5};
const DbfIndexSpec kKeyIndex = {"K", "K"};

// T.DBF with a few keys and K.NDX over them.
void WriteIndexedTable() {
    WriteBytes("T.DBF", BuildDbf({{"K", 6}}, {Row("pear", 6), Row("apple", 6), Row("plum", 6)}));
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Write), DbfStatus::Ok);
    ASSERT_EQ(IndexOn(t, "K", "K"), DbfStatus::Ok);
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
}

// Every read of a file comes after its cached pages were dropped, since it was opened
// (for the table: since it was locked); each change and find reads only under the lock.
TEST(DbfSharedFs, NothingCachedIsReadUnderTheLock) {
    ScratchDir dir;
    WriteIndexedTable();
    struct Case {
        const char* what;
        DbfAccess access;
        void (*action)(DbfTable&);
    };
    const Case kCases[] = {
        {"find", DbfAccess::Read,
         [](DbfTable& t) {
             std::vector<NdxMatch> found;
             EXPECT_EQ(FindByPrefix(t, kKeyIndex, "p", false, nullptr, 5, found), DbfStatus::Ok);
             EXPECT_EQ(found.size(), 2u);
         }},
        {"add", DbfAccess::Write,
         [](DbfTable& t) {
             EXPECT_EQ(FieldPut(t, "K", "peach"), DbfStatus::Ok);
             EXPECT_EQ(AppendRecIndexed(t, {&kKeyIndex, 1}), DbfStatus::Ok);
         }},
        {"edit", DbfAccess::Write,
         [](DbfTable& t) {
             EXPECT_EQ(GetRec(t, 2), DbfStatus::Ok);
             EXPECT_EQ(FieldPut(t, "K", "quince"), DbfStatus::Ok);
             EXPECT_EQ(PutRecIndexed(t, 2, {&kKeyIndex, 1}), DbfStatus::Ok);
         }},
        {"delete", DbfAccess::Write,
         [](DbfTable& t) {
             EXPECT_EQ(GetRec(t, 1), DbfStatus::Ok);
             EXPECT_EQ(DeleteRecIndexed(t, {&kKeyIndex, 1}), DbfStatus::Ok);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TableFilesDoubleScope files;
        DbfTable t;
        ASSERT_EQ(DbfOpen(t, "T.DBF", c.access), DbfStatus::Ok);
        c.action(t);
        ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
        std::map<int, bool> fresh;  // file -> its cache was dropped since it was opened
        int reads = 0;
        for (const TableCall& call : TableCalls()) {
            if (call.op == TableOp::Open || call.op == TableOp::Create) fresh[call.file] = false;
            if (call.op == TableOp::DropCache) fresh[call.file] = true;
            if (call.op == TableOp::Read) {
                ++reads;
                EXPECT_TRUE(fresh[call.file]) << call.path << " read at " << call.offset;
            }
        }
        EXPECT_GT(reads, 0);
    }
}

// An open that meets no file (ENOENT) or a stale handle (ESTALE) while another node renames
// a packed table over the name tries again; a table that stays missing is reported so.
TEST(DbfSharedFs, AnOpenDuringARenameTriesAgain) {
    ScratchDir dir;
    WriteIndexedTable();
    struct Case {
        int error;
        int failures;  // of the first opens of T.DBF
        DbfStatus result;
        int opens;  // of T.DBF, in all
    };
    const Case kCases[] = {
        {ENOENT, 1, DbfStatus::Ok, 2},
        {ESTALE, 2, DbfStatus::Ok, 3},
        {ENOENT, 3, DbfStatus::NotFound, 3},
        {EACCES, 1, DbfStatus::IoError, 1},  // not a rename: no second try
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.error);
        SCOPED_TRACE(c.failures);
        TableFilesDoubleScope files;
        int failed = 0;
        TableFilesFault([&](const TableCall& call) {
            if (call.op != TableOp::Open || call.path.find("T.DBF") == std::string::npos) return 0;
            return failed++ < c.failures ? c.error : 0;
        });
        DbfTable t;
        const DbfStatus s = DbfOpen(t, "T.DBF", DbfAccess::Read);
        TableFilesFault({});
        EXPECT_EQ(s, c.result);
        int opens = 0;
        for (const TableCall& call : TableCallsOf({TableOp::Open})) {
            opens += call.path.find("T.DBF") != std::string::npos;
        }
        EXPECT_EQ(opens, c.opens);
        if (s == DbfStatus::Ok) {
            EXPECT_EQ(RecordCount(t), 3);
            EXPECT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
        }
    }
}

// After the lock the name is looked up again: a file the name no longer stands for (a
// pack's rename that this node saw late) is closed and the name opened anew; a file
// system whose listing never agrees with the open file still ends after a few tries.
TEST(DbfSharedFs, TheNameIsLookedUpAgainAfterTheLock) {
    ScratchDir dir;
    WriteIndexedTable();
    struct Case {
        int failures;  // of the look-ups of T.DBF after the lock
        int opens;
    };
    const Case kCases[] = {{1, 2}, {2, 3}, {1000, 4}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.failures);
        TableFilesDoubleScope files;
        int failed = 0;
        TableFilesFault([&](const TableCall& call) {
            if (call.op != TableOp::PathInfo) return 0;
            return failed++ < c.failures ? ENOENT : 0;
        });
        DbfTable t;
        const DbfStatus s = DbfOpen(t, "T.DBF", DbfAccess::Read);
        TableFilesFault({});
        ASSERT_EQ(s, DbfStatus::Ok);
        EXPECT_EQ(RecordCount(t), 3);
        EXPECT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
        EXPECT_EQ(TableCallsOf({TableOp::Open}).size(), static_cast<size_t>(c.opens));
        // Each open's lock came before its look-up of the table's name.
        std::vector<TableOp> order;
        for (const TableCall& call : TableCallsOf({TableOp::Lock, TableOp::PathInfo})) {
            if (call.op == TableOp::Lock || call.path == "T.DBF") order.push_back(call.op);
        }
        ASSERT_EQ(order.size(), 2 * static_cast<size_t>(c.opens));
        for (size_t i = 0; i < order.size(); i += 2) {
            EXPECT_EQ(order[i], TableOp::Lock);
            EXPECT_EQ(order[i + 1], TableOp::PathInfo);
        }
    }
}

}  // namespace
