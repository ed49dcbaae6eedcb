// The order of a change's writes and syncs, as the file layer's double sees them: what a
// later write depends on reaches the disk first, and DALK_SYNC decides how many syncs a
// change pays.
#include <functional>

#include "app/bbs_table.h"
#include "board_table.h"
#include "dbase_test_files.h"
#include "platform/dbase/ndx_format.h"
#include "table_files_double.h"

namespace {

// Runs one add, edit or delete on a fresh table of 30 boards and examines the list of file calls
// it made. Record builds the table, puts the file double in place, runs the change and returns the
// calls in the order they happened. The tests then pick out landmark calls by position with Find
// and Last, and compare those positions or ask SyncedBetween for a sync of the right file between
// them. A landmark that is not found gets the position calls.size(), so it must be ruled out
// before an order check means anything.
BbsEntry Board(int n) {
    return PlainBoard(n);
}

void MakeTable(int boards) {
    MakeBoardTable(boards, Board);
}

// A failed ASSERT leaves only this helper, so Record still returns the calls made up to then. The
// same holds for Edit and Delete.
void Add(BbsTable& t) {
    ASSERT_TRUE(OpenBbsTable(t, DbfAccess::Write));
    ASSERT_EQ(WriteBbsEntry(t, Board(50)), DbfStatus::Ok);
    ASSERT_EQ(AppendBbsEntry(t), DbfStatus::Ok);
    ASSERT_EQ(CloseBbsTable(t), DbfStatus::Ok);
}
// Record 2 is read first, so that the fields not changed here keep their values when it is put
// back.
void Edit(BbsTable& t) {
    ASSERT_TRUE(OpenBbsTable(t, DbfAccess::Write));
    ASSERT_EQ(GetRec(t, 2), DbfStatus::Ok);
    ASSERT_EQ(FieldPut(t, kFieldName, "Another name"), DbfStatus::Ok);
    ASSERT_EQ(PutBbsEntry(t, 2), DbfStatus::Ok);
    ASSERT_EQ(CloseBbsTable(t), DbfStatus::Ok);
}
// DeleteBbsEntry is given no record number; the GetRec before it settles which record goes.
void Delete(BbsTable& t) {
    ASSERT_TRUE(OpenBbsTable(t, DbfAccess::Write));
    ASSERT_EQ(GetRec(t, 2), DbfStatus::Ok);
    ASSERT_EQ(DeleteBbsEntry(t), DbfStatus::Ok);
    ASSERT_EQ(CloseBbsTable(t), DbfStatus::Ok);
}

// The calls of one change on a table of 30 boards made afresh.
std::vector<TableCall> Record(TableSync sync, const std::function<void(BbsTable&)>& change) {
    // One test may call Record several times in the same directory, so the files of the last run
    // go first. An unlink of a file that is not there fails without harm.
    for (const char* name : {"DALK.DBF", "NAME.NDX", "PHONE.NDX", "FIDO.NDX"}) unlink(name);
    MakeTable(30);
    // Put in place after MakeTable, so that the calls which built the table stay out of the list.
    TableFilesDoubleScope files;
    BbsTable t;
    // Set before the change runs, because the change opens the table itself.
    t.sync = sync;
    change(t);
    return TableCalls();
}

// The first call at or after `from` that fits; calls.size() when none does.
size_t Find(const std::vector<TableCall>& calls, size_t from,
            const std::function<bool(const TableCall&)>& fits) {
    // Searches can be chained: starting from calls.size() reads nothing and gives calls.size()
    // again, so checking the last landmark of a chain covers the earlier ones.
    for (size_t i = from; i < calls.size(); ++i) {
        if (fits(calls[i])) return i;
    }
    return calls.size();
}
size_t Last(const std::vector<TableCall>& calls,
            const std::function<bool(const TableCall&)>& fits) {
    // Counts down with i one above the index, since an unsigned index could not go below 0 to end
    // the loop.
    for (size_t i = calls.size(); i > 0; --i) {
        if (fits(calls[i - 1])) return i - 1;
    }
    return calls.size();
}
auto Is(TableOp op, const std::string& path) {
    // The path is captured by copy, because the returned test outlives the parameter it came from.
    return [op, path](const TableCall& c) { return c.op == op && c.path == path; };
}
// An index header is a whole 512-byte block written at offset 0. Its mark is 1 while a change is
// under way and 0 once the index is complete again.
bool HeaderWrite(const TableCall& c, bool marked) {
    return c.op == TableOp::Write && c.offset == 0 && c.bytes.size() == 512 &&
           LeGet32(c.bytes.data() + kNdxStateMarkOffset) == (marked ? 1u : 0u);
}

// A sync of the file comes between calls a and b.
bool SyncedBetween(const std::vector<TableCall>& calls, size_t a, size_t b,
                   const std::string& path) {
    // Both ends are left out of the search. A missing a gives false, while a missing b would
    // accept any sync after a, so callers check b separately.
    return a < b && b <= calls.size() && Find(calls, a + 1, Is(TableOp::Sync, path)) < b;
}

class TableOrder : public ::testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(TableOrder, AnAddSyncsItsRecordBeforeItsCountAndEachIndexMarkBeforeItsBlocks) {
    const auto calls = Record(TableSync::Full, Add);
    // Records start at 289 and are 206 bytes long, so the offset test leaves out writes to the
    // header. With 30 records in the table, the new one belongs at 289 + 30 * 206 = 6469.
    const size_t record = Find(calls, 0, [](const TableCall& c) {
        return c.path == "DALK.DBF" && c.op == TableOp::Write && c.offset > 289;
    });
    // The DBF header keeps its date in bytes 1 to 3 and the record count in bytes 4 to 7, so the
    // count's write is known by its start at offset 1.
    const size_t count = Find(calls, record, [](const TableCall& c) {
        return c.path == "DALK.DBF" && c.op == TableOp::Write && c.offset == 1;
    });
    ASSERT_LT(count, calls.size());
    // If the count reached the disk first, a crash could leave a table that counts a record whose
    // bytes were never stored.
    EXPECT_TRUE(SyncedBetween(calls, record, count, "DALK.DBF")) << "record before count";
    EXPECT_LT(Find(calls, count, Is(TableOp::Sync, "DALK.DBF")), calls.size()) << "the commit";
    for (const char* ndx : {"NAME.NDX", "PHONE.NDX", "FIDO.NDX"}) {
        SCOPED_TRACE(ndx);
        // The four landmarks of an index change: the header with the mark set, the first and last
        // block written, and the header with the mark cleared.
        const size_t mark = Find(
            calls, 0, [&](const TableCall& c) { return c.path == ndx && HeaderWrite(c, true); });
        const size_t firstBlock = Find(calls, mark, [&](const TableCall& c) {
            return c.path == ndx && c.op == TableOp::Write && c.offset >= 512;
        });
        const size_t lastBlock = Last(calls, [&](const TableCall& c) {
            return c.path == ndx && c.op == TableOp::Write && c.offset >= 512;
        });
        const size_t clear = Find(calls, mark, [&](const TableCall& c) {
            return c.path == ndx && HeaderWrite(c, false);
        });
        ASSERT_LT(clear, calls.size());
        // The mark must be on disk before a block changes, and must stay until the last block is
        // there, so that a change cut short can be told from a finished one.
        EXPECT_TRUE(SyncedBetween(calls, mark, firstBlock, ndx)) << "mark before blocks";
        EXPECT_TRUE(SyncedBetween(calls, lastBlock, clear, ndx)) << "blocks before the mark goes";
        EXPECT_LT(count, firstBlock) << "the table's commit before the index changes";
    }
}

TEST_F(TableOrder, AnEditCopiesTheOldRecordToTheUndoFileFirst) {
    const auto calls = Record(TableSync::Full, Edit);
    const size_t undoWrite = Find(calls, 0, Is(TableOp::Write, "DALK.DBF.undo"));
    // Syncing the undo file stores its contents; its name is only sure to survive a crash once the
    // directory is synced too.
    const size_t undoDir = Find(calls, undoWrite, Is(TableOp::SyncDir, "DALK.DBF.undo"));
    // Record 2 starts one record length after the first: 289 + 206 = 495.
    const size_t record = Find(calls, 0, [](const TableCall& c) {
        return c.path == "DALK.DBF" && c.op == TableOp::Write && c.offset == 289 + 206;
    });
    ASSERT_LT(record, calls.size());
    EXPECT_TRUE(SyncedBetween(calls, undoWrite, record, "DALK.DBF.undo"));
    EXPECT_LT(undoDir, record);
    // Until the new record is synced, the undo file holds the only sure copy of the old one, so it
    // may not be removed earlier.
    const size_t removed = Find(calls, record, Is(TableOp::Remove, "DALK.DBF.undo"));
    ASSERT_LT(removed, calls.size());
    EXPECT_TRUE(SyncedBetween(calls, record, removed, "DALK.DBF"))
        << "the commit before the undo file goes";
}

TEST_F(TableOrder, APackSyncsItsNewFileBeforeTheRenameAndTheDirectoryAfter) {
    const auto calls = Record(TableSync::Full, Delete);
    const size_t create = Find(calls, 0, Is(TableOp::Create, "DALK.DBF.new"));
    const size_t rename = Find(calls, create, Is(TableOp::Rename, "DALK.DBF.new"));
    ASSERT_LT(rename, calls.size());
    // A rename that reached the disk before the file's contents could leave DALK.DBF naming an
    // incomplete table.
    EXPECT_TRUE(SyncedBetween(calls, create, rename, "DALK.DBF.new"));
    EXPECT_LT(Find(calls, rename, Is(TableOp::SyncDir, "DALK.DBF")), calls.size());
    // Each index is replaced in the same way, through a .new file of its own that is synced before
    // its rename.
    for (const char* ndx : {"NAME.NDX", "PHONE.NDX", "FIDO.NDX"}) {
        const std::string temp = std::string(ndx) + ".new";
        const size_t r = Find(calls, 0, Is(TableOp::Rename, temp));
        ASSERT_LT(r, calls.size()) << ndx;
        EXPECT_TRUE(SyncedBetween(calls, Find(calls, 0, Is(TableOp::Create, temp)), r, temp))
            << ndx;
    }
}

// The hook that notes a change (the journal) runs right after the commit: the count (an
// add), the record (an edit) or the rename (a delete) is synced, no index is touched yet.
TEST_F(TableOrder, TheNoteOfAChangeFollowsItsCommitBeforeTheIndexes) {
    // Pairs a change with the call that commits it, so one loop can check all three kinds.
    struct Case {
        const char* what;
        std::function<DbfStatus(BbsTable&, const DbfCommitHook&)> change;
        std::function<bool(const TableCall&)> commit;
    };
    const Case kCases[] = {
        {"add",
         [](BbsTable& t, const DbfCommitHook& h) {
             // EXPECT is used because ASSERT returns without a value, which a lambda returning
             // DbfStatus cannot do.
             EXPECT_EQ(WriteBbsEntry(t, Board(50)), DbfStatus::Ok);
             return AppendBbsEntry(t, h);
         },
         [](const TableCall& c) {
             return c.path == "DALK.DBF" && c.op == TableOp::Write && c.offset == 1;
         }},
        {"edit",
         [](BbsTable& t, const DbfCommitHook& h) {
             EXPECT_EQ(GetRec(t, 2), DbfStatus::Ok);
             EXPECT_EQ(FieldPut(t, kFieldName, "Noted"), DbfStatus::Ok);
             return PutBbsEntry(t, 2, h);
         },
         [](const TableCall& c) {
             return c.path == "DALK.DBF" && c.op == TableOp::Write && c.offset == 495;
         }},
        {"delete",
         [](BbsTable& t, const DbfCommitHook& h) {
             EXPECT_EQ(GetRec(t, 2), DbfStatus::Ok);
             return DeleteBbsEntry(t, h);
         },
         [](const TableCall& c) { return c.op == TableOp::Rename && c.path == "DALK.DBF.new"; }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        size_t noted = 0;
        int times = 0;
        const auto calls = Record(TableSync::Full, [&](BbsTable& t) {
            ASSERT_TRUE(OpenBbsTable(t, DbfAccess::Write));
            ASSERT_EQ(c.change(t,
                               [&] {
                                   // The number of calls made so far is also the position of the
                                   // first call after the note, which lets it be compared with the
                                   // positions from Find.
                                   noted = TableCalls().size();
                                   ++times;
                               }),
                      DbfStatus::Ok);
            ASSERT_EQ(CloseBbsTable(t), DbfStatus::Ok);
        });
        ASSERT_EQ(times, 1);
        const size_t commit = Find(calls, 0, c.commit);
        // noted is at most calls.size(), so this also fails when the commit was not found.
        ASSERT_LT(commit, noted);
        EXPECT_LT(Find(calls, commit,
                       [](const TableCall& k) {
                           return k.op == TableOp::Sync || k.op == TableOp::SyncDir;
                       }),
                  noted)
            << "the commit is synced before the note";
        // Covers just the span from the commit to the note; whatever an index had written before
        // the commit is not judged here.
        for (size_t i = commit; i < noted; ++i) {
            EXPECT_FALSE(calls[i].op == TableOp::Write &&
                         calls[i].path.find(".NDX") != std::string::npos)
                << "an index was changed before the note: call " << i;
        }
        EXPECT_LT(Find(calls, noted,
                       [](const TableCall& k) {
                           return k.op == TableOp::Write &&
                                  k.path.find(".NDX") != std::string::npos;
                       }),
                  calls.size())
            << "the indexes follow the note";
    }
}

// The indexes of a sound table are renumbered in one pass each after a delete, not
// rebuilt: each is read after the pack, and the table is read once for the check.
TEST_F(TableOrder, ADeleteRenumbersEachIndexInsteadOfRebuildingIt) {
    const auto calls = Record(TableSync::Full, Delete);
    const size_t rename = Find(calls, 0, Is(TableOp::Rename, "DALK.DBF.new"));
    ASSERT_LT(rename, calls.size());
    for (const char* ndx : {"NAME.NDX", "PHONE.NDX", "FIDO.NDX"}) {
        // Only reads from offset 512 on count, since a look at the header alone would not show
        // that the index's entries were read.
        EXPECT_LT(Find(calls, rename,
                       [&](const TableCall& c) {
                           return c.op == TableOp::Read && c.path == ndx && c.offset >= 512;
                       }),
                  calls.size())
            << ndx << " was not read: rebuilt instead of renumbered";
    }
}

TEST_F(TableOrder, TheSyncSettingDecidesHowManySyncsAChangePays) {
    struct Change {
        const char* what;
        std::function<void(BbsTable&)> run;
    };
    const Change kChanges[] = {{"add", Add}, {"edit", Edit}, {"delete", Delete}};
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.what);
        // Holds the counts in the order of the loop below: full, normal, off.
        int syncs[3] = {};
        int i = 0;
        for (TableSync sync : {TableSync::Full, TableSync::Normal, TableSync::Off}) {
            for (const TableCall& k : Record(sync, c.run)) {
                // The comparison adds 1 for a sync of a file or a directory and 0 for any other
                // call.
                syncs[i] += k.op == TableOp::Sync || k.op == TableOp::SyncDir;
            }
            ++i;
        }
        std::printf("%s: %d syncs full, %d normal, %d off\n", c.what, syncs[0], syncs[1], syncs[2]);
        // Shows that syncs do get recorded, without which the zero expected for off would prove
        // nothing.
        EXPECT_GT(syncs[0], 0);
        // Normal may pay as many syncs as full, but not more.
        EXPECT_LE(syncs[1], syncs[0]);
        EXPECT_EQ(syncs[2], 0);
    }
}

}  // namespace
