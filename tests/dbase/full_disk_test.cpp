// A change that fails part-way, as on a full disk: what the caller is told is what the
// table holds. Either the change fails and the table is as it was (old count, old record),
// or it is in the table and reported as saved, with any index it could not keep up to date
// rebuilt when next used.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "app/bbs_table.h"
#include "board_table.h"
#include "dbase_test_files.h"
#include "ndx_test_reader.h"
#include "table_files_double.h"

namespace {

BbsEntry Board(int n) {
    BbsEntry e;
    e.name = "Board " + std::to_string((n * 11) % 17) + "-" + std::to_string(n);
    e.sysop = "Sysop";
    e.phoneNr = "555-" + std::to_string(1000 + n);
    e.fidoAddr = "2:280/" + std::to_string(n);
    return e;
}

void MakeTable(int boards) {
    MakeBoardTable(boards, Board);
}

// The table's records as the door reads them.
std::vector<Bytes> Records() {
    std::vector<Bytes> out;
    DbfTable t;
    if (DbfOpen(t, "DALK.DBF", DbfAccess::Read) != DbfStatus::Ok) return out;
    for (int32_t n = 1; n <= RecordCount(t); ++n) {
        if (GetRec(t, n) != DbfStatus::Ok) break;
        out.push_back(t.record);
    }
    (void)DbfClose(t, {});
    return out;
}

void ExpectIndexesExact() {
    ExpectBoardIndexesHold(Records());
}

DbfStatus Add(int n) {
    BbsTable table;
    if (!OpenBbsTable(table, DbfAccess::Write)) return table.dbf.lastStatus;
    DbfStatus s = WriteBbsEntry(table, Board(n));
    if (s == DbfStatus::Ok) s = AppendBbsEntry(table);
    const DbfStatus closed = CloseBbsTable(table);
    return s != DbfStatus::Ok ? s : closed;
}
DbfStatus Edit(int n) {
    BbsTable table;
    if (!OpenBbsTable(table, DbfAccess::Write)) return table.dbf.lastStatus;
    DbfStatus s = GetRec(table, 2);
    if (s == DbfStatus::Ok) s = FieldPut(table, kFieldName, "Edited " + std::to_string(n));
    if (s == DbfStatus::Ok) s = PutBbsEntry(table, 2);
    const DbfStatus closed = CloseBbsTable(table);
    return s != DbfStatus::Ok ? s : closed;
}
DbfStatus Delete(int) {
    BbsTable table;
    if (!OpenBbsTable(table, DbfAccess::Write)) return table.dbf.lastStatus;
    DbfStatus s = GetRec(table, 3);
    if (s == DbfStatus::Ok) s = DeleteBbsEntry(table);
    const DbfStatus closed = CloseBbsTable(table);
    return s != DbfStatus::Ok ? s : closed;
}

struct ChangeCase {
    const char* what;
    DbfStatus (*run)(int);
};
const ChangeCase kChanges[] = {{"add", Add}, {"edit", Edit}, {"delete", Delete}};

struct FaultCase {
    const char* what;
    TableOp op;
    int error;
};
const FaultCase kFaults[] = {
    {"a write finds the disk full", TableOp::Write, ENOSPC},
    {"a sync fails", TableOp::Sync, EIO},
    {"a file cannot be created", TableOp::Create, ENOSPC},
};

TEST(FullDisk, AChangeThatFailsAtAnyCallIsRolledBackOrSavedAndSaysWhich) {
    for (const ChangeCase& c : kChanges) {
        for (const FaultCase& f : kFaults) {
            for (int nth = 1;; ++nth) {
                SCOPED_TRACE(std::string(c.what) + ", " + f.what + ", call " + std::to_string(nth));
                ScratchDir dir;
                MakeTable(25);
                const std::vector<Bytes> before = Records();
                int seen = 0;
                DbfStatus s;
                {
                    TableFilesDoubleScope files;
                    TableFilesFault([&](const TableCall& call) {
                        return call.op == f.op && ++seen == nth ? f.error : 0;
                    });
                    s = c.run(nth);
                }
                const std::vector<Bytes> after = Records();
                ASSERT_EQ(after.empty(), before.empty()) << "the table cannot be read";
                if (s == DbfStatus::Ok) {
                    EXPECT_TRUE(after != before) << "reported as saved, but the table is as it was";
                } else {
                    EXPECT_EQ(after, before)
                        << "reported as failed, but the change is in the table";
                }
                // Whatever the indexes were left as, the next change leaves them exact.
                ASSERT_EQ(Add(100), DbfStatus::Ok);
                ExpectIndexesExact();
                if (seen < nth) break;  // the change made fewer such calls: all were tried
            }
        }
    }
}

// On a real file system that runs full: a small tmpfs, filled up, then adds until one
// fails. Each add reported as saved is in the table, none reported as failed is.
TEST(FullDisk, AddsOnAFullFileSystemAreReportedAsWhatTheTableHolds) {
    ScratchDir dir;
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    int saved = 0, refused = 0;
    // Tables of several sizes, so that the disk runs full at the table's end in some and in
    // an index's in others.
    for (int boards = 20; boards <= 140; boards += 15) {
        SCOPED_TRACE(boards);
        ASSERT_EQ(mkdir("small", 0755), 0);
        if (mount("tmpfs", "small", "tmpfs", 0, "size=160k") != 0) {
            GTEST_SKIP() << "no tmpfs can be mounted here: " << strerror(errno);
        }
        // However the round ends, the small file system goes again.
        struct Unmount {
            ~Unmount() {
                if (chdir(dir.c_str()) != 0) return;
                (void)umount2("small", MNT_DETACH);
                (void)rmdir("small");
            }
            std::string dir;
        } unmount{dir.path()};
        ASSERT_EQ(chdir("small"), 0);
        MakeTable(boards);
        {
            const int fd = open("FILLER", O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            const std::vector<uint8_t> block(4096, 'x');
            while (write(fd, block.data(), block.size()) > 0) {
            }
            close(fd);
        }
        int refusedHere = 0;
        for (int n = 0; n < 60 && refusedHere < 3; ++n) {
            const size_t count = Records().size();
            const DbfStatus s = Add(200 + n);
            const size_t now = Records().size();
            if (s == DbfStatus::Ok) {
                ++saved;
                EXPECT_EQ(now, count + 1) << "add " << n << " reported as saved";
            } else {
                ++refused;
                ++refusedHere;
                EXPECT_EQ(now, count) << "add " << n << " reported as not saved";
            }
        }
        ASSERT_EQ(unlink("FILLER"), 0);
        ASSERT_EQ(Add(300), DbfStatus::Ok);
        ExpectIndexesExact();
        ASSERT_EQ(chdir(".."), 0);
        ASSERT_EQ(umount2("small", MNT_DETACH), 0);
    }
    std::printf("on the full disks: %d adds saved, %d refused\n", saved, refused);
    EXPECT_GT(refused, 0);
}

}  // namespace
