// Tables the engine refuses to open, and the open that follows a table replaced by a pack
// of another process while it waited for the lock.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "dbase_test_files.h"
#include "platform/dbase/dbf_table.h"

namespace {

const DbfDate kDay{2026, 12, 22};

std::vector<std::string> Rows(std::initializer_list<const char*> texts) {
    std::vector<std::string> rows;
    for (const char* t : texts) rows.push_back(Row(t, 3));
    return rows;
}

// What stands at the table's name instead of a table.
struct NotATableCase {
    const char* what;
    void (*make)();
    const char* detail;  // in the kept error
};
const NotATableCase kNotTables[] = {
    {"a symbolic link to a table elsewhere",
     [] {
         ASSERT_EQ(mkdir("elsewhere", 0755), 0);
         WriteBytes("elsewhere/T.DBF", BuildDbf({{"K", 3}}, Rows({"one"})));
         ASSERT_EQ(symlink("elsewhere/T.DBF", "T.DBF"), 0);
     },
     "symbolic link"},
    {"a symbolic link to nothing", [] { ASSERT_EQ(symlink("/nonexistent/x", "T.DBF"), 0); },
     "symbolic link"},
    {"a named pipe", [] { ASSERT_EQ(mkfifo("T.DBF", 0644), 0); }, "not a regular file"},
    {"a folder", [] { ASSERT_EQ(mkdir("T.DBF", 0755), 0); }, "not a regular file"},
};

TEST(DbfRefusal, ALinkAPipeOrAFolderIsRefusedAtOnceAndNothingIsWritten) {
    for (const NotATableCase& c : kNotTables) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        c.make();
        for (DbfAccess access : {DbfAccess::Read, DbfAccess::Write}) {
            DbfTable t;
            EXPECT_EQ(DbfOpen(t, "T.DBF", access), DbfStatus::NotRegular);  // returns: no wait
            EXPECT_EQ(t.fd, -1);
            ASSERT_EQ(t.errors.size(), 1u);
            EXPECT_NE(t.errors[0].detail.find(c.detail), std::string::npos) << t.errors[0].detail;
            EXPECT_EQ(AppendRec(t), DbfStatus::NotOpen);
        }
        if (access("elsewhere/T.DBF", F_OK) == 0) {
            EXPECT_EQ(ReadBytes("elsewhere/T.DBF"), BuildDbf({{"K", 3}}, Rows({"one"})));
        }
    }
}

// Headers whose count leaves records out, and files that are only longer than needed.
struct CountCase {
    const char* what;
    uint32_t count;  // written into the header
    size_t rows;     // records in the file
    bool endMark;
    bool refused;
};
const CountCase kCounts[] = {
    {"count 0, 60 records", 0, 60, true, true},
    {"count 59, 60 records", 59, 60, true, true},
    {"count 58, 60 records, no end mark", 58, 60, false, true},
    {"an append cut short before its count", 59, 60, false, false},
    {"count and records agree", 60, 60, true, false},
    {"count and records agree, no end mark", 60, 60, false, false},
};

TEST(DbfRefusal, ATableWhoseCountLeavesRecordsOutIsRefusedAsDamaged) {
    for (const CountCase& c : kCounts) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::vector<std::string> rows;
        for (size_t i = 0; i < c.rows; ++i) rows.push_back(Row(std::to_string(i + 1), 3));
        Bytes file = BuildDbf({{"K", 3}}, rows, c.endMark);
        for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(c.count >> (8 * i));
        WriteBytes("T.DBF", file);
        for (DbfAccess access : {DbfAccess::Read, DbfAccess::Write}) {
            DbfTable t;
            const DbfStatus s = DbfOpen(t, "T.DBF", access);
            if (c.refused) {
                EXPECT_EQ(s, DbfStatus::Corrupt);
                ASSERT_EQ(t.errors.size(), 1u);
                EXPECT_NE(t.errors[0].detail.find("the file holds 60"), std::string::npos)
                    << t.errors[0].detail;
                EXPECT_EQ(AppendRec(t), DbfStatus::NotOpen);
            } else {
                ASSERT_EQ(s, DbfStatus::Ok);
                EXPECT_EQ(t.recordCount, c.count);
                ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
            }
        }
        EXPECT_EQ(ReadBytes("T.DBF"), file) << "nothing written";
    }
}

// The system call a process is blocked in, from /proc; -1 when it runs.
long BlockedIn(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long nr = -1;
    in >> nr;
    return nr;
}

// A second process waits for the lock while the first packs; the pack renames a new file
// over the table, and the second must then write to that file, not to the one it opened.
TEST(DbfRefusal, AnOpenWaitingForTheLockOfAPackedTableWorksOnTheNewFile) {
    ScratchDir dir;
    WriteBytes("T.DBF", BuildDbf({{"K", 3}}, Rows({"one", "two", "six"})));
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Write), DbfStatus::Ok);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(t.fd);  // the parent's open file and its lock stay the parent's
        DbfTable other;
        if (DbfOpen(other, "T.DBF", DbfAccess::Write) != DbfStatus::Ok) _exit(2);
        if (FieldPut(other, "K", "new") != DbfStatus::Ok || AppendRec(other) != DbfStatus::Ok)
            _exit(3);
        _exit(DbfClose(other, kDay) == DbfStatus::Ok ? 0 : 4);
    }
    // Wait until the child blocks in the lock (fcntl), a generous ceiling of 60 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (BlockedIn(pid) != SYS_fcntl && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(BlockedIn(pid), SYS_fcntl);
    ASSERT_EQ(GetRec(t, 2), DbfStatus::Ok);
    ASSERT_EQ(DeleteRec(t), DbfStatus::Ok);
    ASSERT_EQ(Pack(t), DbfStatus::Ok);
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(DbfOpen(t, "T.DBF", DbfAccess::Read), DbfStatus::Ok);
    std::vector<std::string> keys;
    for ((void)GetRec(t, kDbfFirst); !AtEof(t); (void)GetRec(t, kDbfNext)) {
        keys.push_back(FieldGet(t, "K"));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"one", "six", "new"}));
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
    EXPECT_NE(access("T.DBF.new", F_OK), 0) << "no temporary file left";
}

}  // namespace
