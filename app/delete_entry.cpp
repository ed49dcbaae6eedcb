// Deleting one of the caller's boards from the list.
#include <string>

#include "app/app_helpers.h"
#include "app/entry_actions.h"
#include "app/journal.h"
#include "app/list_entries.h"
#include "app/list_page.h"
#include "app/rights.h"
#include "door/interact/key_input.h"
#include "door/screen/door_console.h"

namespace {

constexpr int16_t kQuestionColour = 14;  // yellow
constexpr int16_t kDeletingColour = 15;  // white

// Deletes the board the caller confirmed, found again under the lock (another node may
// have renumbered or changed the table meanwhile), and packs the table. A failure of the
// table layer is reported here, with its pause.
SaveOutcome DeleteConfirmed(BbsTable& table, int32_t n, const BbsEntry& before) {
    const int32_t at = FindPickedEntry(table, n, before);
    if (at == 0) {
        return ReportedFailure(table, TableAction::Change) ? SaveOutcome::kReported
                                                           : SaveOutcome::kChanged;
    }
    DoorWriteLn("");
    DoorSetColor(kDeletingColour, 0);
    DoorWrite("Deleting BBS from list, please wait...");
    DoorFlush();
    // The journal line follows the change's commit at once, under the lock.
    JournalStatus noted{};
    const auto note = [&] { noted = JournalChange(JournalAction::kDelete, at, before, {}); };
    const bool deleted = DeleteBbsEntry(table, note) == DbfStatus::Ok;
    DoorWriteLn("");
    const bool closed = CloseBbsTable(table) == DbfStatus::Ok;
    if (!closed || !deleted) ReportTableFailure(table, TableAction::Change);
    JournalReport(noted);
    if (closed && deleted) ListPageAfterChange();
    return closed && deleted ? SaveOutcome::kSaved : SaveOutcome::kReported;
}

// Checks the owner of the board picked by number n, names it and asks before deleting it.
// The table stays closed while the caller answers, so that no other node waits on the lock.
// False when a failure report (with its pause) ended it: no second pause follows.
bool DeleteChosenEntry(BbsTable& table, const ShownEntries& shown, int32_t n) {
    BbsEntry before;
    const bool found = PickedEntry(table, shown, n, before);
    if (!found && ReportedFailure(table, TableAction::Read)) return false;
    DoorWriteLn("");
    if (!found || SessionBoardRight(BoardAction::kDelete, before.sysop) == BoardRight::kRefused) {
        DoorWriteLn(kNotYourBbs);
        return true;
    }
    DoorSetColor(kQuestionColour, 0);
    DoorWriteLn("ID nr. " + std::to_string(n) + ": " + TrimSpaces(VisibleText(before.name)));
    DoorWrite("Are you sure you want to delete this BBS. (y/N)?:");
    if (!AskYesNo(false)) return true;
    const SaveOutcome deleted = DeleteConfirmed(table, n, before);
    if (deleted == SaveOutcome::kChanged) ShowListChanged();
    return deleted != SaveOutcome::kReported;
}

}  // namespace

void DeleteEntry(BbsTable& table) {
    DoorClearScreen();
    ShownEntries shown;
    if (!ShowListOrReport(table, &shown)) return;
    const int32_t n = AskEntryNumber(table);
    if (n != 0 && !DeleteChosenEntry(table, shown, n)) return;
    EndWithPause();
}
