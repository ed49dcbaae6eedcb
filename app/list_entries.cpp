// The numbered list of boards on screen.
#include "app/list_entries.h"

#include <string_view>

#include "app/app_helpers.h"
#include "app/table_report.h"
#include "door/interact/key_input.h"
#include "door/screen/door_console.h"

namespace {

constexpr int16_t kHeadingColour = 2;  // green
constexpr int16_t kPromptColour = 13;  // light magenta
constexpr int16_t kLineColour = 15;    // white
constexpr int16_t kPageLines = 24;
constexpr int kNarrowNumber = 3;
constexpr std::string_view kMorePrompt = "More (Y/n):";
constexpr std::string_view kHeadingTitles =
    "Name                    Phone Nr.      Baud   SysOp             Fido";

// A field from the buffer cut to the characters the list shows of it.
std::string Column(BbsTable& table, const char* field, size_t width) {
    return VisibleText(FieldGet(table, field).substr(0, width));
}

enum class More { GoOn, Stop };

// Asks "More (Y/n):" with the table closed, so that no other node waits on its lock
// while the caller reads; GoOn when the list goes on, with record `next` read again (a
// table that fails to open again stops it, the error kept in the table).
More MoreWithTableClosed(BbsTable& table) {
    const int32_t next = RecNo(table);
    const DbfAccess access = table.dbf.access;
    (void)CloseBbsTable(table);
    DoorSetColor(kPromptColour, 0);
    DoorWrite(kMorePrompt);
    if (!MoreGoesOn()) return More::Stop;
    EraseChars(static_cast<int>(kMorePrompt.size()));
    if (!OpenBbsTable(table, access) || next > RecordCount(table)) return More::Stop;
    return GetRec(table, next) == DbfStatus::Ok ? More::GoOn : More::Stop;
}

}  // namespace

std::string ListHeadingLine(int numberWidth) {
    return "No" + std::string(static_cast<size_t>(numberWidth) - 1, ' ') +
           std::string(kHeadingTitles);
}

int ListNumberWidth(int32_t recordCount) {
    const int digits = static_cast<int>(std::to_string(recordCount).size());
    return digits > kNarrowNumber ? digits : kNarrowNumber;
}

std::string FormatListLine(BbsTable& table, int numberWidth) {
    std::string number = std::to_string(RecNo(table));
    if (number.size() < static_cast<size_t>(numberWidth)) {
        number.insert(0, static_cast<size_t>(numberWidth) - number.size(), ' ');
    }
    return number + " " + Column(table, kFieldName, 23) + " " + Column(table, kFieldPhoneNr, 14) +
           " " + Column(table, kFieldMaxBaud, 6) + "  " + Column(table, kFieldSysop, 17) + " " +
           Column(table, kFieldFidoAddr, 10);
}

bool ListEntries(BbsTable& table, ShownEntries* shown) {
    const int numberWidth = ListNumberWidth(RecordCount(table));
    DoorSetColor(kHeadingColour, 0);
    DoorWriteLn(ListHeadingLine(numberWidth));
    DoorWriteLn(std::string(79, '-'));
    int16_t lines = 2;
    DbfStatus read = GetRec(table, kDbfFirst);
    while (read == DbfStatus::Ok && !AtEof(table)) {
        if (Deleted(table.dbf)) {
            read = GetRec(table, kDbfNext);
            continue;
        }
        if (lines == kPageLines) {
            lines = 0;
            if (MoreWithTableClosed(table) == More::Stop) break;
            continue;  // the record read again may be marked deleted by now
        }
        DoorSetColor(kLineColour, 0);
        DoorWriteLn(FormatListLine(table, numberWidth));
        if (shown != nullptr) (*shown)[RecNo(table)] = ReadBbsEntry(table);
        ++lines;
        read = GetRec(table, kDbfNext);
    }
    return !BbsTableFailed(table);
}

bool ShowListOrReport(BbsTable& table, ShownEntries* shown) {
    const bool listed = OpenBbsTable(table, DbfAccess::Read) && ListEntries(table, shown);
    if (table.dbf.fd >= 0) (void)CloseBbsTable(table);  // "N" at the prompt closed it already
    if (listed) return true;
    ReportTableFailure(table, TableAction::Read);
    return false;
}

void BrowseList(BbsTable& table) {
    DoorClearScreen();
    if (!ShowListOrReport(table)) return;
    EndWithPause();
}
