// Editing one of the caller's boards, and the choice of a board by its number.
#include <string>

#include "app/access_rules.h"
#include "app/app_helpers.h"
#include "app/entry_actions.h"
#include "app/journal.h"
#include "app/list_entries.h"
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
bool FillEditForm(int16_t n, const BbsEntry& old, BbsEntry& typed) {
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

// Writes the seven typed fields over record n, but only when record n is still the
// board that was shown: another node may have changed or renumbered the table meanwhile.
// A failure of the table layer is reported here and counts as done.
bool SaveEdit(BbsTable& table, int16_t n, const BbsEntry& before, const BbsEntry& typed) {
    if (!OpenAtRecord(table, DbfAccess::Write, n)) {
        return ReportedFailure(table, TableAction::Change);
    }
    if (!SameEntry(ReadBbsEntry(table), before)) {
        (void)CloseBbsTable(table);
        return false;
    }
    bool written = true;
    for (const EditRow& row : kEditRows) {
        written = written && FieldPut(table, row.fieldName, typed.*row.field) == DbfStatus::Ok;
    }
    written = written && PutBbsEntry(table, n) == DbfStatus::Ok;
    const JournalStatus noted =
        written ? JournalChange(JournalAction::kEdit, n, before, ReadBbsEntry(table))
                : JournalStatus{};
    written = written && CloseBbsTable(table) == DbfStatus::Ok;
    if (!written) ReportTableFailure(table, TableAction::Change);
    JournalReport(noted);
    return true;
}

// Picks the board and reads what it holds; false with the refusal shown when it is not
// the caller's.
bool ReadOwnEntry(BbsTable& table, int16_t n, BbsEntry& before) {
    if (!OpenAtRecord(table, DbfAccess::Read, n)) return false;
    before = ReadBbsEntry(table);
    (void)CloseBbsTable(table);
    return EntryBelongsToCaller(before.sysop);
}

// Runs the edit from the number prompt on; false when the edit was abandoned in the form
// (which returns to the menu without the pause).
bool EditChosenEntry(BbsTable& table) {
    const int16_t n = AskEntryNumber(table);
    if (n == 0) return true;
    BbsEntry before;
    if (!ReadOwnEntry(table, n, before)) {
        if (!ReportedFailure(table, TableAction::Read)) ShowNotYourBbs();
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
    if (!SaveEdit(table, n, before, typed)) ShowNotYourBbs();
    return true;
}

}  // namespace

void ShowNotYourBbs() {
    DoorSetColor(kOldValueColour, 0);
    DoorWriteLn("");
    DoorWriteLn(kNotYourBbs);
}

void EditEntry(BbsTable& table) {
    DoorClearScreen();
    if (!ShowListOrReport(table)) return;
    if (!EditChosenEntry(table)) return;
    EndWithPause();
}

int16_t AskEntryNumber(const BbsTable& table) {
    int16_t n;
    do {
        DoorSetColor(kOldValueColour, 0);
        DoorWriteLn("");
        DoorWrite("Enter the number of your BBS. (ENTER=QUIT):");
        n = DoorReadNumber();
    } while (n < 0 || int32_t{n} > RecordCount(table));
    return n;
}

bool EntryBelongsToCaller(std::string_view storedSysop) {
    return TrimSpaces(storedSysop) == gSession.callerName ||
           CallerModerates(gAccess, gSession.securityLevel, gSession.localLogon);
}

bool OpenAtRecord(BbsTable& table, DbfAccess access, int16_t n) {
    if (!OpenBbsTable(table, access)) return false;
    if (n < 1 || int32_t{n} > RecordCount(table) || GetRec(table, n) != DbfStatus::Ok) {
        (void)CloseBbsTable(table);
        return false;
    }
    return true;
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
