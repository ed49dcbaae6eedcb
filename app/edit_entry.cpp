// Editing one of the caller's boards, and the choice of a board by its number.
#include <string>

#include "app/app_helpers.h"
#include "app/entry_actions.h"
#include "app/journal.h"
#include "app/list_entries.h"
#include "app/list_page.h"
#include "app/rights.h"
#include "app/table_report.h"
#include "door/interact/line_input.h"
#include "door/screen/door_console.h"
#include "door/session/door_session.h"

namespace {

constexpr int16_t kLabelColour = 2;      // green
constexpr int16_t kOldValueColour = 11;  // light cyan
constexpr int16_t kInputColour = 15;     // white
constexpr int16_t kSavingColour = 14;    // yellow

constexpr std::string_view kEditHeading =
    "Edit a BBS on the list                                        ID nr. ";

// One row of the form: the two labels (of different lengths), the longest input and the
// field it changes.
struct EditRow {
    const char* oldLabel;
    const char* newLabel;
    int16_t length;
    const char* fieldName;
    std::string BbsEntry::*field;
};
const EditRow kEditRows[] = {
    {"     Old name of BBS.........: ", "     New name of BBS.........: ", kWidthName, kFieldName,
     &BbsEntry::name},
    {"     Old location............: ", "     New location........: ", kWidthLocation,
     kFieldLocation, &BbsEntry::location},
    {"     Old baudrate............: ", "     New baudrate........: ", kWidthMaxBaud, kFieldMaxBaud,
     &BbsEntry::maxBaud},
    {"     Old modem...............: ", "     New modem...........: ", kWidthMdmEquip,
     kFieldMdmEquip, &BbsEntry::mdmEquip},
    {"     Old phone number........: ", "     New phone number....: ", kWidthPhoneNr, kFieldPhoneNr,
     &BbsEntry::phoneNr},
    {"     Old other info..........: ", "     New other info......: ", kWidthOtherInfo,
     kFieldOtherInfo, &BbsEntry::otherInfo},
    {"     Old fido address........: ", "     New fido address....: ", kWidthFidoAddr,
     kFieldFidoAddr, &BbsEntry::fidoAddr},
};

// Shows the old values and reads the new ones once; false when a row was left empty.
bool FillEditForm(int32_t n, const BbsEntry& old, BbsEntry& typed) {
    ShowEntryFormHead(kEditHeading, n);
    for (const EditRow& row : kEditRows) {
        DoorSetColor(kLabelColour, 0);
        DoorWrite(row.oldLabel);
        DoorSetColor(kOldValueColour, 0);
        DoorWriteLn(VisibleText(old.*row.field));
        DoorSetColor(kLabelColour, 0);
        DoorWrite(row.newLabel);
        DoorSetColor(kInputColour, 0);
        std::string input = DoorReadLine(row.length).substr(0, static_cast<size_t>(row.length));
        if (input.empty()) return false;
        typed.*row.field = std::move(input);
    }
    return true;
}

// Writes the seven typed fields over the board the caller picked, found again under the
// lock (another node may have renumbered or changed the table meanwhile). A failure of the
// table layer is reported here, with its pause.
SaveOutcome SaveEdit(BbsTable& table, int32_t n, const BbsEntry& before, const BbsEntry& typed) {
    const int32_t at = FindPickedEntry(table, n, before);
    if (at == 0) {
        return ReportedFailure(table, TableAction::Change) ? SaveOutcome::kReported
                                                           : SaveOutcome::kChanged;
    }
    bool written = true;
    for (const EditRow& row : kEditRows) {
        written = written && FieldPut(table, row.fieldName, typed.*row.field) == DbfStatus::Ok;
    }
    // The journal line follows the change's commit at once, under the lock.
    JournalStatus noted{};
    const auto note = [&] {
        noted = JournalChange(JournalAction::kEdit, at, before, ReadBbsEntry(table));
    };
    written = written && PutBbsEntry(table, at, note) == DbfStatus::Ok;
    written = CloseBbsTable(table) == DbfStatus::Ok && written;
    if (!written) ReportTableFailure(table, TableAction::Change);
    JournalReport(noted);
    if (written) ListPageAfterChange();
    return written ? SaveOutcome::kSaved : SaveOutcome::kReported;
}

// Runs the edit from the number prompt on; false when the edit ends without the closing
// pause: abandoned in the form (back to the menu at once), or ended by a failure report
// (which has its own pause).
bool EditChosenEntry(BbsTable& table, const ShownEntries& shown) {
    const int32_t n = AskEntryNumber(table);
    if (n == 0) return true;
    BbsEntry before;
    if (!PickedEntry(table, shown, n, before)) {
        if (ReportedFailure(table, TableAction::Read)) return false;
        ShowNotYourBbs();
        return true;
    }
    if (SessionBoardRight(BoardAction::kEdit, before.sysop) == BoardRight::kRefused) {
        ShowNotYourBbs();
        return true;
    }
    BbsEntry typed = before;
    do {
        if (!FillEditForm(n, before, typed)) return false;
    } while (!AskFormCorrect());
    DoorSetColor(kSavingColour, 0);
    DoorWriteLn("");
    DoorWriteLn("");
    DoorWrite("Updating your information...");
    DoorFlush();
    const SaveOutcome saved = SaveEdit(table, n, before, typed);
    if (saved == SaveOutcome::kChanged) ShowListChanged();
    return saved != SaveOutcome::kReported;
}

}  // namespace

void ShowNotYourBbs() {
    DoorSetColor(kOldValueColour, 0);
    DoorWriteLn("");
    DoorWriteLn(kNotYourBbs);
}

void ShowListChanged() {
    DoorSetColor(kOldValueColour, 0);
    DoorWriteLn("");
    DoorWriteLn(kListChanged);
}

void EditEntry(BbsTable& table) {
    DoorClearScreen();
    ShownEntries shown;
    if (!ShowListOrReport(table, &shown)) return;
    if (!EditChosenEntry(table, shown)) return;
    EndWithPause();
}

int32_t AskEntryNumber(const BbsTable& table) {
    int32_t n;
    do {
        DoorSetColor(kOldValueColour, 0);
        DoorWriteLn("");
        DoorWrite("Enter the number of your BBS. (ENTER=QUIT):");
        n = DoorReadNumber32();
    } while (n < 0 || n > RecordCount(table));
    return n;
}

bool OpenAtRecord(BbsTable& table, DbfAccess access, int32_t n) {
    if (!OpenBbsTable(table, access)) return false;
    if (n < 1 || n > RecordCount(table) || GetRec(table, n) != DbfStatus::Ok) {
        (void)CloseBbsTable(table);
        return false;
    }
    return true;
}

bool PickedEntry(BbsTable& table, const ShownEntries& shown, int32_t n, BbsEntry& board) {
    if (const auto it = shown.find(n); it != shown.end()) {
        board = it->second;
        return true;
    }
    if (!OpenAtRecord(table, DbfAccess::Read, n)) return false;
    board = ReadBbsEntry(table);
    const bool live = !Deleted(table.dbf);
    (void)CloseBbsTable(table);
    return live;
}

int32_t FindPickedEntry(BbsTable& table, int32_t n, const BbsEntry& board) {
    if (!OpenBbsTable(table, DbfAccess::Write)) return 0;
    for (int32_t at = n < RecordCount(table) ? n : RecordCount(table); at >= 1; --at) {
        if (GetRec(table, at) != DbfStatus::Ok) break;
        if (!Deleted(table.dbf) && SameEntry(ReadBbsEntry(table), board)) return at;
    }
    (void)CloseBbsTable(table);
    return 0;
}

bool ReportedFailure(BbsTable& table, TableAction action) {
    if (!BbsTableFailed(table)) return false;
    ReportTableFailure(table, action);
    return true;
}

bool SameEntry(const BbsEntry& stored, const BbsEntry& before) {
    return stored.name == before.name && stored.location == before.location &&
           stored.sysop == before.sysop && stored.maxBaud == before.maxBaud &&
           stored.mdmEquip == before.mdmEquip && stored.phoneNr == before.phoneNr &&
           stored.otherInfo == before.otherInfo && stored.fidoAddr == before.fidoAddr;
}
