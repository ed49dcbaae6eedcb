// The lock DbfOpen holds from open to close, and nodes writing the same table at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "platform/dbase/dbf_table.h"
#include "tests/dbase/dbase_test_files.h"

namespace {

const DbfDate kDay = {2031, 4, 5};

// The lock type another open of the file would run into when asking for `wanted`.
short Conflict(const char* path, short wanted) {
    int fd = open(path, O_RDWR);
    // Zeroed because the F_OFD commands require l_pid to be 0; a length of 0 makes the probe reach
    // to the end of the file.
    struct flock probe = {};
    probe.l_type = wanted;
    probe.l_whence = SEEK_SET;
    short seen = -1;
    // The query sets no lock. It asks for this separate open of the file, so a lock held through
    // another open in the same process counts as a conflict. F_UNLCK means the wanted lock would
    // be granted, and -1 that the query failed.
    if (fcntl(fd, F_OFD_GETLK, &probe) == 0) seen = probe.l_type;
    close(fd);
    return seen;
}

TEST(DbfLock, ReadersShareTheTableAndAWriterHasItAlone) {
    ScratchDir dir;
    WriteBytes("T.DBF", BuildDbf({{"K", 3}}, {}));
    EXPECT_EQ(Conflict("T.DBF", F_WRLCK), F_UNLCK);
    {
        // Both handles live in one thread, so a second reader that waited for the first would hang
        // the test.
        DbfTable a, b;
        ASSERT_EQ(DbfOpen(a, "T.DBF", DbfAccess::Read), DbfStatus::Ok);
        ASSERT_EQ(DbfOpen(b, "T.DBF", DbfAccess::Read), DbfStatus::Ok);  // does not wait
        EXPECT_EQ(Conflict("T.DBF", F_RDLCK), F_UNLCK);
        EXPECT_EQ(Conflict("T.DBF", F_WRLCK), F_RDLCK);
        ASSERT_EQ(DbfClose(a, kDay), DbfStatus::Ok);
        EXPECT_EQ(Conflict("T.DBF", F_WRLCK), F_RDLCK);  // b still holds it
        ASSERT_EQ(DbfClose(b, kDay), DbfStatus::Ok);
    }
    DbfTable w;
    ASSERT_EQ(DbfOpen(w, "T.DBF", DbfAccess::Write), DbfStatus::Ok);
    EXPECT_EQ(Conflict("T.DBF", F_RDLCK), F_WRLCK);
    ASSERT_EQ(DbfClose(w, kDay), DbfStatus::Ok);
    EXPECT_EQ(Conflict("T.DBF", F_WRLCK), F_UNLCK);
}

TEST(DbfLock, NodesAppendingAtOnceLoseNoRecord) {
    constexpr int kNodes = 6;
    constexpr int kAppends = 150;
    ScratchDir dir;
    WriteBytes("T.DBF", BuildDbf({{"NODE", 2}, {"SEQ", 4}}, {}));
    std::vector<pid_t> children;
    for (int node = 0; node < kNodes; ++node) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Failures are counted and passed on by the exit status, since a gtest failure
            // recorded in the child would not reach the parent.
            int failures = 0;
            for (int i = 0; i < kAppends; ++i) {
                // Opened and closed for each append, so the nodes compete for the lock 150 times
                // each and must see the count the previous holder left.
                DbfTable t;
                if (DbfOpen(t, "T.DBF", DbfAccess::Write) != DbfStatus::Ok) ++failures;
                (void)FieldPut(t, "NODE", std::to_string(node));
                (void)FieldPut(t, "SEQ", std::to_string(i));
                if (AppendRec(t) != DbfStatus::Ok) ++failures;
                if (DbfClose(t, kDay) != DbfStatus::Ok) ++failures;
            }
            // _exit skips the destructors; a normal return would let the child's copy of
            // ScratchDir delete the directory the others still work in.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Read), DbfStatus::Ok);
    ASSERT_EQ(RecordCount(t), kNodes * kAppends);
    std::set<std::string> seen;
    for ((void)GetRec(t, kDbfFirst); !AtEof(t); (void)GetRec(t, kDbfNext)) {
        // Both fields come at full width, so each node and sequence pair gives a distinct string.
        // A record overwritten by another node would leave fewer than 900.
        seen.insert(FieldGet(t, "NODE") + FieldGet(t, "SEQ"));
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kNodes * kAppends));
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
    // The exact size is 97 bytes of header, 900 records of 1 + 2 + 4 bytes and one end mark, 6398
    // in all. Leftover end marks between appends would make it larger.
    EXPECT_EQ(ReadBytes("T.DBF").size(), 32 + 64 + 1 + 7u * kNodes * kAppends + 1);
}

}  // namespace

namespace {

TEST(DbfLock, ARefusedTableIsClosedWithItsLockBeforeTheOpenReturns) {
    ScratchDir dir;
    Bytes damaged = BuildDbf({{"K", 3}}, {Row("abc", 3)});
    damaged[0] = 0x02;  // not a dBase III version byte
    WriteBytes("T.DBF", damaged);
    DbfTable t;
    EXPECT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Write), DbfStatus::NotDbase);
    // The report is the application's, after the open returned: another node must be able
    // to take the lock while it is on the sysop's screen.
    EXPECT_EQ(Conflict("T.DBF", F_WRLCK), F_UNLCK);
    ASSERT_EQ(t.errors.size(), 1u);
    EXPECT_EQ(t.errors[0].status, DbfStatus::NotDbase);
}

TEST(DbfLock, AProgramKilledRightAfterPackLeavesATableThatStillOpens) {
    ScratchDir dir;
    WriteBytes("T.DBF", BuildDbf({{"K", 3}}, {Row("one", 3), Row("two", 3), Row("six", 3)}));
    const pid_t pid = fork();
    if (pid == 0) {
        DbfTable t;
        if (DbfOpen(t, "T.DBF", DbfAccess::Write) != DbfStatus::Ok) _exit(2);
        // DeleteRec marks the current record, so GetRec has to move to record 2 first. The
        // differing exit codes show which step failed.
        if (GetRec(t, 2) != DbfStatus::Ok || DeleteRec(t) != DbfStatus::Ok) _exit(3);
        if (Pack(t) != DbfStatus::Ok) _exit(4);
        _exit(0);  // killed before the close writes the header
    }
    int status = 0;
    // Waiting first matters: the child's lock goes when the process ends, and only then can the
    // open below get the table.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Read), DbfStatus::Ok);
    // Packing drops "two" and moves "six" from place 3 to 2. The count must already be right in
    // the file, as the child never reached DbfClose.
    EXPECT_EQ(t.recordCount, 2u);
    ASSERT_EQ(GetRec(t, 2), DbfStatus::Ok);
    EXPECT_EQ(FieldGet(t, "K"), "six");
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
}

}  // namespace
