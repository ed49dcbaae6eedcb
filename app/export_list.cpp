// The list as DALK.TXT, line by line for the text display, and whole for the download.
#include "app/export_list.h"

#include <string>
#include <string_view>

#include "app/app_helpers.h"
#include "app/app_state.h"
#include "app/list_layout.h"
#include "app/list_output.h"
#include "app/table_report.h"
#include "door/interact/file_display.h"
#include "door/screen/door_console.h"
#include "platform/runtime_error.h"
#include "platform/text.h"

namespace {

constexpr std::string_view kHeadLines[] = {kListTitleLine, kListContentsLine, kListDashLine};
constexpr int kHeadCount = 3;
constexpr int kBoardLines = 9;

// Moves the cursor onto the record that GetRec just read, or to the end line.
void EnterRecord(BbsTable& table, ExportCursor& c, DbfStatus read) {
    c.line = 0;
    if (!c.placed) c.placed = ListFindPlaces(table.dbf, c.places);
    // Records marked deleted by another program are no boards of the list.
    while (read == DbfStatus::Ok && !AtEof(table) && Deleted(table.dbf)) {
        read = GetRec(table, kDbfNext);
    }
    if (read == DbfStatus::Ok && !AtEof(table)) {
        c.part = ExportCursor::Part::Board;
        c.recNo = RecNo(table);
    } else {
        c.part = ExportCursor::Part::End;
    }
}

// Reads the cursor's record again after the table was opened anew; a record that another
// node removed meanwhile leaves only the end line. False when the table failed.
bool ResumeAt(BbsTable& table, ExportCursor& c) {
    // Another program may have laid the table out anew meanwhile: the fields are found again.
    c.placed = ListFindPlaces(table.dbf, c.places);
    if (c.part != ExportCursor::Part::Board) return true;
    if (c.recNo > RecordCount(table)) {
        c.part = ExportCursor::Part::End;
        return true;
    }
    return GetRec(table, c.recNo) == DbfStatus::Ok;
}

enum class Page { GoOn, Nonstop, Stop };

// The page prompt with the table closed, so that no other node waits on its lock while
// the caller reads; the table is opened again and the cursor's record read afresh. Stop
// also when the table fails to open again (the error kept in the table).
Page AskWithTableClosed(BbsTable& table, ExportCursor& c) {
    (void)CloseBbsTable(table);
    const PageAnswer answer = DoorAskAtPageEnd();
    if (answer == PageAnswer::kStop) return Page::Stop;
    if (!OpenBbsTable(table, DbfAccess::Read) || !ResumeAt(table, c)) return Page::Stop;
    return answer == PageAnswer::kNonstop ? Page::Nonstop : Page::GoOn;
}

}  // namespace

bool NextExportLine(BbsTable& table, ExportCursor& c, std::string& line) {
    switch (c.part) {
        case ExportCursor::Part::Head:
            line.assign(kHeadLines[c.line]);
            if (++c.line == kHeadCount) EnterRecord(table, c, GetRec(table, kDbfFirst));
            return true;
        case ExportCursor::Part::Board:
            line.clear();
            if (c.line == kBoardLines - 1) {
                line.assign(kListDashLine);
            } else if (c.placed) {
                const ListPlace& p = c.places.fields[kListFieldOrder[c.line]];
                line = TextVisible(
                    {reinterpret_cast<const char*>(table.dbf.record.data()) + p.offset, p.width});
            }
            if (++c.line == kBoardLines) EnterRecord(table, c, GetRec(table, kDbfNext));
            return true;
        case ExportCursor::Part::End:
            if (BbsTableFailed(table)) return false;
            line = kListEndLine;
            c.part = ExportCursor::Part::Done;
            return true;
        case ExportCursor::Part::Done: break;
    }
    return false;
}

bool WriteExportFile(BbsTable& table) {
    ListWriter writer;
    ListOutput out;
    out.path = kExportFile;
    switch (ListWriteTable(table, writer, out)) {
        case ListOutcome::kWritten: return true;
        case ListOutcome::kTableFailed: return false;
        case ListOutcome::kWriteFailed: break;
    }
    RuntimeError(RuntimeErrorFromErrno(out.error, kRuntimeDiskWrite), kExportFile);
}

bool EnsureExportFile(BbsTable& table, AppState& app) {
    if (app.exportWritten) return true;
    if (!WriteExportFile(table)) {
        ReportTableFailure(table, TableAction::Read);
        return false;
    }
    app.exportWritten = true;
    return true;
}

void ShowExportFile(BbsTable& table, AppState&) {
    DoorClearScreen();
    DoorFlush();
    if (!OpenBbsTable(table, DbfAccess::Read)) {
        ReportTableFailure(table, TableAction::Read);
        return;
    }
    ExportCursor cursor;
    std::string line;
    int lines = 0;
    bool nonstop = false;
    bool stopped = false;
    while (!stopped && NextExportLine(table, cursor, line)) {
        DoorWriteLn(line);
        if (++lines == kDoorPageLines && !nonstop) {
            lines = 0;
            const Page page = AskWithTableClosed(table, cursor);
            stopped = page == Page::Stop;
            nonstop = page == Page::Nonstop;
        }
    }
    if (table.dbf.fd >= 0) (void)CloseBbsTable(table);
    if (BbsTableFailed(table)) {
        ReportTableFailure(table, TableAction::Read);
        return;
    }
    EndWithPause();
}
