// The report of a failed table action.
#include "app/table_report.h"

#include <string>

#include "app/app_helpers.h"
#include "door/screen/door_console.h"
#include "platform/console_open.h"

namespace {

constexpr int16_t kReportColour = 12;  // light red

}  // namespace

void ReportTableFailure(BbsTable& table, TableAction action) {
    if (table.dbf.fd >= 0) (void)CloseBbsTable(table);
    if (!table.dbf.errors.empty()) {
        const DbfError& e = table.dbf.errors.front();  // the first is the cause of the rest
        ConsoleTellSysop("\r\ndBase error " + std::to_string(e.number) + ": " + e.message + "\r\n" +
                         e.detail + "\r\n");
    }
    DoorSetColor(kReportColour, 0);
    DoorWriteLn("");
    DoorWriteLn(action == TableAction::Read ? kListUnavailable : kChangeNotSaved);
    DoorWriteLn("");
    PauseForKey();
}
