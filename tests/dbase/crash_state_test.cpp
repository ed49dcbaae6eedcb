// A power cut at any point of a change: the file layer's double records every write,
// sync, rename and create of the change; for each point the model (crash_model.h) builds
// the disk states the file system may leave, and each is opened as the door would. Each
// must hold the old table or the new one, with every index either exact or refused as
// stale (marked as changing, or of another state of the table), and after the change has
// returned with DALK_SYNC=full, the new table.
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "app/bbs_table.h"
#include "board_table.h"
#include "crash_model.h"
#include "dbase_test_files.h"
#include "ndx_test_reader.h"
#include "platform/dbase/dbf_io.h"
#include "platform/dbase/ndx_format.h"
#include "table_files_double.h"

namespace {

using crash_model::Disk;

const char* const kFiles[] = {"DALK.DBF", "NAME.NDX", "PHONE.NDX", "FIDO.NDX"};

BbsEntry Board(int n) {
    BbsEntry e;
    e.name = "Board " + std::to_string((n * 7) % 13) + " " + std::to_string(n);
    e.location = "Town " + std::to_string(n);
    e.sysop = "Sysop";
    e.maxBaud = "2400";
    e.mdmEquip = "Modem";
    e.phoneNr = "555-" + std::to_string(1000 + (n * 37) % 97);
    e.otherInfo = "Info";
    e.fidoAddr = "2:" + std::to_string(n % 5) + "/" + std::to_string(n);
    return e;
}

// The table's records, whole, as the door reads them; false when it cannot be opened.
bool ReadTable(std::vector<Bytes>& records, std::string& why) {
    DbfTable t;
    if (DbfOpen(t, "DALK.DBF", DbfAccess::Read) != DbfStatus::Ok) {
        why = t.errors.empty() ? "open failed" : t.errors[0].message + ": " + t.errors[0].detail;
        return false;
    }
    records.clear();
    for (int32_t n = 1; n <= RecordCount(t); ++n) {
        if (GetRec(t, n) != DbfStatus::Ok) {
            why = "record " + std::to_string(n) + " unreadable";
            return false;
        }
        records.push_back(t.record);
    }
    return DbfClose(t, {}) == DbfStatus::Ok;
}

// An index that says it matches the table (its stamp but for the time, which a copy of
// the files cannot keep) must hold exactly the table's keys. Empty when it does or is
// refused; the fault otherwise.
std::string CheckIndex(const BoardIndex& ix, const std::vector<Bytes>& records) {
    const Bytes h = ReadBytes(ix.file);
    if (h.size() < 512) return "";
    DbfTable t;
    if (DbfOpen(t, "DALK.DBF", DbfAccess::Read) != DbfStatus::Ok) return "table gone";
    DbfStamp stamp;
    (void)DbfStampOf(t, stamp);
    (void)DbfClose(t, {});
    const bool claims = std::memcmp(h.data() + kNdxStateTagOffset, kNdxStateTag, 4) == 0 &&
                        LeGet32(h.data() + kNdxStateMarkOffset) == 0 &&
                        LeGet32(h.data() + kNdxStateCountOffset) == stamp.records &&
                        LeGet64(h.data() + kNdxStateSizeOffset) == stamp.size &&
                        LeGet32(h.data() + kNdxStateHeaderOffset) == stamp.headerSum &&
                        LeGet32(h.data() + 4) * 512ull == h.size();
    if (!claims) return "";
    const NdxTestFile f = NdxTestRead(ix.file);
    if (!f.error.empty()) return std::string(ix.file) + " looks sound but is damaged: " + f.error;
    const std::vector<NdxTestEntry> want = BoardIndexWants(ix, records);
    if (f.entries.size() != want.size()) {
        return std::string(ix.file) + " looks sound but holds " + std::to_string(f.entries.size()) +
               " keys for " + std::to_string(want.size()) + " records";
    }
    for (size_t i = 0; i < want.size(); ++i) {
        if (f.entries[i].key != want[i].key || f.entries[i].recNo != want[i].recNo) {
            return std::string(ix.file) + " looks sound but entry " + std::to_string(i) +
                   " is wrong";
        }
    }
    return "";
}

Disk Snapshot() {
    Disk d;
    for (const char* name : kFiles) {
        struct stat st;
        if (stat(name, &st) == 0) d[name] = ReadBytes(name);
    }
    return d;
}

void Lay(const std::string& dir, const Disk& disk) {
    mkdir(dir.c_str(), 0755);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    for (const auto& [name, bytes] : disk) WriteBytes(name, bytes);
}

void Clear(const std::string& dir) {
    ASSERT_EQ(chdir(".."), 0);
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

struct Outcome {
    int points = 0, states = 0, oldTable = 0, newTable = 0, refusedIndexes = 0;
    std::vector<std::string> faults;
};

// Runs `change` on a table of `boards` boards (none at all for a negative number) with the
// double recording, then opens every disk state a crash after each call may leave.
// `marked`, when not 0: a step of the change commits on its own (a record marked deleted
// before the pack), and the old table with that record marked is a state of its own.
Outcome CrashEverywhere(int boards, TableSync sync, const std::function<void(BbsTable&)>& change,
                        int marked = 0) {
    Outcome out;
    ScratchDir dir;
    if (boards >= 0) MakeBoardTable(boards, Board);
    const Disk before = Snapshot();
    std::vector<Bytes> oldRecords, newRecords;
    std::string why;
    const bool oldExists = boards >= 0;
    if (oldExists) {
        EXPECT_TRUE(ReadTable(oldRecords, why)) << why;
    }
    std::vector<Bytes> midRecords = oldRecords;
    if (marked > 0) midRecords[static_cast<size_t>(marked - 1)][0] = '*';
    std::map<std::string, std::pair<int, Bytes>> start;
    std::vector<TableCall> calls;
    {
        TableFilesDoubleScope files;
        for (const auto& [name, bytes] : before) start[name] = {TableFileOf(name), bytes};
        BbsTable table;
        table.sync = sync;
        change(table);
        calls = TableCalls();
    }
    EXPECT_TRUE(ReadTable(newRecords, why)) << why;
    crash_model::Model m = crash_model::Start(start);
    for (size_t point = 0; point <= calls.size(); ++point) {
        if (point > 0) crash_model::Step(m, calls[point - 1]);
        // Reads change nothing on the disk: only the points after a write-like call count.
        if (point > 0 && point < calls.size()) {
            const TableOp op = calls[point - 1].op;
            if (op == TableOp::Read || op == TableOp::Info || op == TableOp::PathInfo ||
                op == TableOp::Lock || op == TableOp::DropCache || op == TableOp::Open ||
                op == TableOp::Close) {
                continue;
            }
        }
        ++out.points;
        const std::vector<Disk> states = crash_model::States(m, static_cast<unsigned>(point));
        for (size_t i = 0; i < states.size(); ++i) {
            ++out.states;
            const std::string where = "crash after call " + std::to_string(point) + " (" +
                                      (point > 0 ? TableOpName(calls[point - 1].op) : "none") +
                                      " " + (point > 0 ? calls[point - 1].path : "") +
                                      "), disk state " + std::to_string(i);
            Lay("state", states[i]);
            std::vector<Bytes> records;
            if (!oldExists && states[i].count("DALK.DBF") == 0) {
                ++out.oldTable;  // no table yet, as before the create
            } else if (!ReadTable(records, why)) {
                out.faults.push_back(where + ": the table cannot be opened: " + why);
            } else if (records != oldRecords && records != newRecords && records != midRecords) {
                out.faults.push_back(where + ": neither the old table nor the new one (" +
                                     std::to_string(records.size()) + " records)");
            } else {
                (records == oldRecords ? out.oldTable : out.newTable)++;
                if (point == calls.size() && sync == TableSync::Full && records != newRecords) {
                    out.faults.push_back(where +
                                         ": the change returned, but the old table is back");
                }
                for (const BoardIndex& ix : kBoardIndexes) {
                    const std::string fault = CheckIndex(ix, records);
                    if (!fault.empty()) out.faults.push_back(where + ": " + fault);
                }
            }
            Clear("state");
            if (out.faults.size() > 5) return out;
        }
    }
    return out;
}

void Add(BbsTable& table) {
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
    ASSERT_EQ(WriteBbsEntry(table, Board(99)), DbfStatus::Ok);
    ASSERT_EQ(AppendBbsEntry(table), DbfStatus::Ok);
    ASSERT_EQ(CloseBbsTable(table), DbfStatus::Ok);
}

void EditKeys(BbsTable& table) {
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
    ASSERT_EQ(GetRec(table, 2), DbfStatus::Ok);  // bytes 495 to 700: across a block's end
    ASSERT_EQ(FieldPut(table, kFieldName, "Aardvark BBS"), DbfStatus::Ok);
    ASSERT_EQ(FieldPut(table, kFieldPhoneNr, "999-0000"), DbfStatus::Ok);
    ASSERT_EQ(PutBbsEntry(table, 2), DbfStatus::Ok);
    ASSERT_EQ(CloseBbsTable(table), DbfStatus::Ok);
}

void EditOther(BbsTable& table) {
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
    ASSERT_EQ(GetRec(table, 4), DbfStatus::Ok);  // bytes 907 to 1112: across a block's end
    ASSERT_EQ(FieldPut(table, kFieldLocation, "Elsewhere, a long way off"), DbfStatus::Ok);
    ASSERT_EQ(PutBbsEntry(table, 4), DbfStatus::Ok);
    ASSERT_EQ(CloseBbsTable(table), DbfStatus::Ok);
}

void Delete(BbsTable& table) {
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
    ASSERT_EQ(GetRec(table, 4), DbfStatus::Ok);
    ASSERT_EQ(DeleteBbsEntry(table), DbfStatus::Ok);
    ASSERT_EQ(CloseBbsTable(table), DbfStatus::Ok);
}

// The delete of the plain table operations: mark, pack, rebuild the indexes.
void MarkPackRebuild(BbsTable& table) {
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
    ASSERT_EQ(GetRec(table, 6), DbfStatus::Ok);
    ASSERT_EQ(DeleteRec(table), DbfStatus::Ok);
    ASSERT_EQ(Pack(table), DbfStatus::Ok);
    ASSERT_EQ(RebuildIndexes(table), DbfStatus::Ok);
    ASSERT_EQ(CloseBbsTable(table), DbfStatus::Ok);
}

void Create(BbsTable& table) {
    ASSERT_EQ(CreateBbsTable(table), DbfStatus::Ok);
}

void Rebuild(BbsTable& table) {
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
    ASSERT_EQ(RebuildIndexes(table), DbfStatus::Ok);
    ASSERT_EQ(CloseBbsTable(table), DbfStatus::Ok);
}

struct ChangeCase {
    const char* what;
    std::function<void(BbsTable&)> change;
    int boards = 20;
    int marked = 0;
};
const ChangeCase kChanges[] = {
    {"create", Create, -1},
    {"add", Add},
    {"edit of two indexed fields", EditKeys},
    {"edit of a field no index holds", EditOther},
    {"delete with pack", Delete},
    {"mark, pack and rebuild", MarkPackRebuild, 20, 6},
    {"index rebuild", Rebuild},
};

TEST(CrashState, EveryCrashOfEveryChangeLeavesTheOldTableOrTheNewWithSoundIndexes) {
    for (TableSync sync : {TableSync::Full, TableSync::Normal}) {
        for (const ChangeCase& c : kChanges) {
            SCOPED_TRACE(std::string(c.what) + (sync == TableSync::Full ? ", full" : ", normal"));
            const Outcome o = CrashEverywhere(c.boards, sync, c.change, c.marked);
            for (const std::string& f : o.faults) ADD_FAILURE() << f;
            EXPECT_GT(o.states, o.points);
            std::printf("%s (%s): %d crash points, %d disk states: %d old table, %d new\n", c.what,
                        sync == TableSync::Full ? "full" : "normal", o.points, o.states, o.oldTable,
                        o.newTable);
        }
    }
}

// Without its syncs the same changes leave states that are neither table, or indexes that
// look sound over blocks that never reached the disk: the model finds them.
TEST(CrashState, WithoutSyncsTheModelFindsTheDamage) {
    int faulty = 0;
    for (const ChangeCase& c : kChanges) {
        const Outcome o = CrashEverywhere(c.boards, TableSync::Off, c.change, c.marked);
        if (!o.faults.empty()) {
            ++faulty;
            std::printf("%s without syncs: %s\n", c.what, o.faults[0].c_str());
        }
    }
    EXPECT_GE(faulty, 3);
}

}  // namespace
