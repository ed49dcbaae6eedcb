// A delete with its pack, killed with SIGKILL before each of its writes in turn: the table
// is then either the old one or the new one, and its index is exact or marked stale.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "dbase_test_files.h"
#include "ndx_test_reader.h"
#include "platform/dbase/dbf_indexed.h"
#include "platform/dbase/dbf_io.h"
#include "platform/dbase/ndx_file.h"

namespace {

DbfStamp StampOf(DbfTable& t) {
    DbfStamp s;
    (void)DbfStampOf(t, s);
    return s;
}

const DbfDate kDay{2026, 12, 22};
const DbfIndexSpec kIndex[] = {{"NAME", "NAME"}};
const std::vector<std::string> kOld = {"one", "two", "three", "four", "five"};
const std::vector<std::string> kNew = {"one", "three", "four", "five"};

// The system calls that change a file.
bool ChangesAFile(long nr) {
    switch (nr) {
        case SYS_write:
        case SYS_pwrite64:
        case SYS_writev:
        case SYS_pwritev:
        case SYS_ftruncate:
        case SYS_fchmod:
        case SYS_renameat:
        case SYS_renameat2:
        case SYS_unlinkat:
#ifdef SYS_rename
        case SYS_rename:
#endif
#ifdef SYS_unlink
        case SYS_unlink:
#endif
            return true;
        default: return false;
    }
}

// The door's delete of record 2: open, delete through the index, close.
[[noreturn]] void DeleteSecond() {
    DbfTable t;
    if (DbfOpen(t, "K.DBF", DbfAccess::Write) != DbfStatus::Ok) _exit(2);
    if (GetRec(t, 2) != DbfStatus::Ok || DeleteRecIndexed(t, kIndex) != DbfStatus::Ok) _exit(3);
    _exit(DbfClose(t, kDay) == DbfStatus::Ok ? 0 : 4);
}

// Runs the delete in a traced child and kills it when it is about to make its n-th change
// of a file (counted from 1); true when it was killed, false when it finished first.
bool KillBeforeChange(int n) {
    const pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        DeleteSecond();
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSTOPPED(status));
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int changes = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
        if (waitpid(pid, &status, 0) != pid) return false;
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            return false;
        }
        if (WIFSIGNALED(status)) return true;
        if (!WIFSTOPPED(status) || WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) continue;
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
        if (ChangesAFile(static_cast<long>(info.entry.nr)) && ++changes == n) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return true;
        }
    }
}

void WriteFixture() {
    std::vector<std::string> rows;
    for (const std::string& k : kOld) rows.push_back(Row(k, 10));
    WriteBytes("K.DBF", BuildDbf({{"NAME", 10}}, rows));
    DbfTable t;
    ASSERT_EQ(DbfOpen(t, "K.DBF", DbfAccess::Write), DbfStatus::Ok);
    ASSERT_EQ(IndexOn(t, "NAME", "NAME"), DbfStatus::Ok);
    ASSERT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
}

std::string TrimmedKey(std::string key) {
    while (!key.empty() && key.back() == ' ') key.pop_back();
    return key;
}

// The table's keys in record order; whether the index claims to match the table, and
// whether it then is exact.
std::vector<std::string> TableAndIndex(bool& claimsSound, bool& indexExact) {
    std::vector<std::string> keys;
    DbfTable t;
    EXPECT_EQ(DbfOpen(t, "K.DBF", DbfAccess::Read), DbfStatus::Ok);
    std::vector<NdxTestEntry> want;
    for ((void)GetRec(t, kDbfFirst); !AtEof(t); (void)GetRec(t, kDbfNext)) {
        EXPECT_FALSE(Deleted(t)) << "the old table or the new one, nothing between";
        keys.push_back(TrimmedKey(FieldGet(t, "NAME")));
        want.push_back({FieldGet(t, "NAME"), static_cast<uint32_t>(RecNo(t))});
    }
    NdxFile f;
    claimsSound = NdxOpenChecked(f, "NAME.NDX", false, 10, "NAME", StampOf(t)) == DbfStatus::Ok;
    NdxFileClose(f);
    EXPECT_EQ(DbfClose(t, kDay), DbfStatus::Ok);
    indexExact = true;
    if (claimsSound) {
        std::stable_sort(
            want.begin(), want.end(),
            [](const NdxTestEntry& a, const NdxTestEntry& b) { return a.key < b.key; });
        const NdxTestFile index = NdxTestRead("NAME.NDX");
        indexExact = index.error.empty() && index.entries.size() == want.size();
        for (size_t i = 0; indexExact && i < want.size(); ++i) {
            indexExact =
                index.entries[i].key == want[i].key && index.entries[i].recNo == want[i].recNo;
        }
    }
    return keys;
}

TEST(DbfPackKill, AKillBeforeAnyWriteOfADeleteLeavesTheOldTableOrTheNew) {
    ScratchDir dir;
    int killed = 0, oldSeen = 0, newSeen = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed before change " + std::to_string(n));
        WriteFixture();
        const bool wasKilled = KillBeforeChange(n);
        bool sound = false, indexExact = false;
        const std::vector<std::string> keys = TableAndIndex(sound, indexExact);
        EXPECT_TRUE(keys == kOld || keys == kNew) << ::testing::PrintToString(keys);
        EXPECT_TRUE(indexExact);
        oldSeen += keys == kOld;
        newSeen += keys == kNew;
        // The next change works on what the kill left and repairs a stale index.
        const pid_t pid = fork();
        if (pid == 0) DeleteSecond();
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::vector<std::string> after = TableAndIndex(sound, indexExact);
        EXPECT_EQ(after.size(), keys.size() - 1);
        EXPECT_TRUE(sound && indexExact);
        if (!wasKilled) break;
        ++killed;
        ASSERT_LT(n, 200) << "the delete never ended";
    }
    EXPECT_GE(killed, 4) << "the pack writes the new file, renames it and closes";
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
}

}  // namespace
