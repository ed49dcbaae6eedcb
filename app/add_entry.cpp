// Adding a board to the list.
#include <string>

#include "app/app_helpers.h"
#include "app/entry_actions.h"
#include "app/journal.h"
#include "app/list_page.h"
#include "app/table_report.h"
#include "door/interact/key_input.h"
#include "door/interact/line_input.h"
#include "door/screen/door_console.h"
#include "door/session/door_session.h"

namespace {

constexpr int16_t kLabelColour = 2;    // green
constexpr int16_t kHintColour = 11;    // light cyan
constexpr int16_t kInputColour = 15;   // white
constexpr int16_t kSavingColour = 14;  // yellow

constexpr std::string_view kAddHeading =
    "Add a BBS to the list                                         ID nr. ";

// One row of the form: its label, the longest input and the field it fills.
struct AddRow {
    // The label's trailing blank separates it from the input, which starts on the same row.
    const char* label;
    int16_t length;
    // A pointer to a member, so that the one loop in FillAddForm can fill a different string of
    // the entry on each row.
    std::string BbsEntry::*field;
};
// Rows are asked in this order. The sysop has no row, because AddEntry fills that field from the
// caller's name.
const AddRow kAddRows[] = {
    {"     Name of BBS.........: ", kWidthName, &BbsEntry::name},
    {"     Location............: ", kWidthLocation, &BbsEntry::location},
    {"     Maximum baudrate....: ", kWidthMaxBaud, &BbsEntry::maxBaud},
    {"     Modem equipment.....: ", kWidthMdmEquip, &BbsEntry::mdmEquip},
    {"     Phone number........: ", kWidthPhoneNr, &BbsEntry::phoneNr},
    {"     Other info..........: ", kWidthOtherInfo, &BbsEntry::otherInfo},
    {"     Fidonet address.....: ", kWidthFidoAddr, &BbsEntry::fidoAddr},
};

// Fills the form once; false when the caller left a row empty.
bool FillAddForm(int32_t idNumber, BbsEntry& entry) {
    ShowEntryFormHead(kAddHeading, idNumber);
    for (const AddRow& row : kAddRows) {
        DoorSetColor(kLabelColour, 0);
        DoorWrite(row.label);
        DoorSetColor(kInputColour, 0);
        // The cut keeps the input within the field's width, whatever length the line reader gives
        // back.
        std::string input = DoorReadLine(row.length).substr(0, static_cast<size_t>(row.length));
        // One blank row gives up the whole form; AddEntry then returns before it has opened the
        // table for writing.
        if (input.empty()) return false;
        entry.*row.field = std::move(input);
    }
    return true;
}

}  // namespace

void ShowEntryFormHead(std::string_view heading, int32_t idNumber) {
    DoorClearScreen();
    DoorSetColor(kLabelColour, 0);
    DoorWriteLn(std::string(heading) + std::to_string(idNumber));
    DoorWriteLn(std::string(75, '-'));
    DoorWriteLn("");
    DoorSetColor(kHintColour, 0);
    DoorWriteLn(CenterText("PRESS <ENTER> ON A BLANK LINE TO QUIT!"));
    DoorWriteLn("");
}

bool AskFormCorrect() {
    DoorSetColor(kHintColour, 0);
    DoorWriteLn("");
    DoorWrite("     Is this correct (Y/n):");
    return AskYesNo(true);
}

void AddEntry(BbsTable& table) {
    if (!OpenBbsTable(table, DbfAccess::Read)) {
        ReportTableFailure(table, TableAction::Read);
        return;
    }
    // The number is a forecast: with 41 records the form shows 42. The table is closed while the
    // caller types, so another node may append first; the journal hook therefore counts again
    // after the commit.
    const int32_t idNumber = RecordCount(table) + 1;
    (void)CloseBbsTable(table);
    BbsEntry entry;
    do {
        // A "no" to the question starts over with an empty entry, and all the rows are asked
        // again.
        entry = BbsEntry{};
        if (!FillAddForm(idNumber, entry)) return;
    } while (!AskFormCorrect());
    // The sysop field is what the delete screen later checks the caller's right against, so it
    // comes from the session and is not typed in.
    entry.sysop = gSession.callerName.substr(0, kWidthSysop);

    DoorSetColor(kSavingColour, 0);
    DoorWriteLn("");
    DoorWriteLn("");
    DoorWrite("Saving your information...");
    DoorFlush();
    // The journal line follows the change's commit at once, under the lock.
    JournalStatus noted{};
    // Runs inside AppendBbsEntry, where the count already includes the new record and the buffer
    // still holds its fields.
    const auto note = [&] {
        noted = JournalChange(JournalAction::kAdd, RecordCount(table), {}, ReadBbsEntry(table));
    };
    // The chain stops at the first failure, so a buffer that was only partly filled is not
    // appended.
    bool saved = OpenBbsTable(table, DbfAccess::Write) &&
                 WriteBbsEntry(table, entry) == DbfStatus::Ok &&
                 AppendBbsEntry(table, note) == DbfStatus::Ok;
    // CloseBbsTable stands to the left of && so that it also runs, and unlocks, after a failed
    // step; a failed close in turn makes saved false.
    saved = CloseBbsTable(table) == DbfStatus::Ok && saved;
    // The report waits until the table is closed, so that no other node is kept out while the
    // caller reads it.
    if (!saved) ReportTableFailure(table, TableAction::Change);
    JournalReport(noted);
    if (saved) ListPageAfterChange();
}
