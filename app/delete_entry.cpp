// Deleting one of the caller's boards from the list.
#include "app/app_helpers.h"
#include "app/entry_actions.h"
#include "app/journal.h"
#include "app/list_entries.h"
#include "door/interact/key_input.h"
#include "door/screen/door_console.h"

namespace {

constexpr int16_t kQuestionColour = 14;  // yellow
constexpr int16_t kDeletingColour = 15;  // white

// Deletes record n and packs the table, but only when record n is still the board the
// caller confirmed: another node may have changed or renumbered the table meanwhile.
bool DeleteConfirmed(BbsTable& table, int16_t n, const BbsEntry& before) {
    if (!OpenAtRecord(table, DbfAccess::Write, n)) {
        return ReportedFailure(table, TableAction::Change);
    }
    if (!SameEntry(ReadBbsEntry(table), before)) {
        (void)CloseBbsTable(table);
        return false;
    }
    DoorWriteLn("");
    DoorSetColor(kDeletingColour, 0);
    DoorWrite("Deleting BBS from list, please wait...");
    DoorFlush();
    const bool deleted = DeleteBbsEntry(table) == DbfStatus::Ok;
    const JournalStatus noted =
        deleted ? JournalChange(JournalAction::kDelete, n, before, {}) : JournalStatus{};
    DoorWriteLn("");
    if (CloseBbsTable(table) != DbfStatus::Ok || !deleted) {
        ReportTableFailure(table, TableAction::Change);
    }
    JournalReport(noted);
    return true;
}

// Checks the owner of record n and asks before deleting it. The table stays closed while
// the caller answers, so that no other node waits on the lock.
void DeleteChosenEntry(BbsTable& table, int16_t n) {
    BbsEntry before;
    const bool found = OpenAtRecord(table, DbfAccess::Read, n);
    if (found) {
        before = ReadBbsEntry(table);
        (void)CloseBbsTable(table);
    } else if (ReportedFailure(table, TableAction::Read)) {
        return;
    }
    DoorWriteLn("");
    if (!found || !EntryBelongsToCaller(before.sysop)) {
        DoorWriteLn(kNotYourBbs);
        return;
    }
    DoorSetColor(kQuestionColour, 0);
    DoorWrite("Are you sure you want to delete this BBS. (y/N)?:");
    const uint8_t key = DoorGetKey();
    if (key != 'Y' && key != 'y') return;
    if (!DeleteConfirmed(table, n, before)) ShowNotYourBbs();
}

}  // namespace

void DeleteEntry(BbsTable& table) {
    DoorClearScreen();
    if (!ShowListOrReport(table)) return;
    const int16_t n = AskEntryNumber(table);
    if (n != 0) DeleteChosenEntry(table, n);
    EndWithPause();
}
