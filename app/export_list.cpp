// DALK.TXT: a DOS text file (CR LF line ends, no end-of-file character) of the whole list.
//
//   line            content
//   1               "File: DALK.TXT"
//   2               "Contents: List of Bulletin Board Systems"
//   3               79 "-"
//   per entry, 8    NAME, LOCATION, MAXBAUD, SYSOP, MDM_EQUIP, PHONE_NR, OTHER_INFO,
//                   FIDO_ADDR, each at its full width with its trailing spaces
//   per entry, 1    79 "-"
//   last            "End of info"
#include "app/export_list.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/app_helpers.h"
#include "app/app_state.h"
#include "app/table_report.h"
#include "door/interact/file_display.h"
#include "door/interact/line_input.h"
#include "door/screen/door_console.h"
#include "platform/runtime_error.h"

namespace {

constexpr std::string_view kHeadFile = "File: DALK.TXT";
constexpr std::string_view kHeadContents = "Contents: List of Bulletin Board Systems";
constexpr std::string_view kEndLine = "End of info";
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kDashCount = 79;

// The fields of an entry in the order the export writes them.
constexpr const char* kExportFields[] = {
    kFieldName,     kFieldLocation, kFieldMaxBaud,   kFieldSysop,
    kFieldMdmEquip, kFieldPhoneNr,  kFieldOtherInfo, kFieldFidoAddr,
};

// The open export file and the first error that happened on it.
struct ExportWriter {
    std::FILE* file = nullptr;
    int error = 0;
};

void PutLine(ExportWriter& w, std::string_view text) {
    if (w.error != 0) return;
    if (std::fwrite(text.data(), 1, text.size(), w.file) != text.size() ||
        std::fwrite(kLineEnd.data(), 1, kLineEnd.size(), w.file) != kLineEnd.size()) {
        w.error = RuntimeErrorFromErrno(errno, kRuntimeDiskWrite);
    }
}

}  // namespace

bool WriteExportFile(BbsTable& table) {
    if (!OpenBbsTable(table, DbfAccess::Read)) return false;
    ExportWriter w;
    w.file = std::fopen(kExportFile, "wb");
    if (w.file == nullptr)
        RuntimeError(RuntimeErrorFromErrno(errno, kRuntimeDiskWrite), kExportFile);
    const std::string dashes(kDashCount, '-');
    PutLine(w, kHeadFile);
    PutLine(w, kHeadContents);
    PutLine(w, dashes);
    DbfStatus read = GetRec(table, kDbfFirst);
    while (read == DbfStatus::Ok && !AtEof(table) && w.error == 0) {
        if (!Deleted(table.dbf)) {  // marked deleted by another program
            for (const char* field : kExportFields) PutLine(w, VisibleText(FieldGet(table, field)));
            PutLine(w, dashes);
        }
        read = GetRec(table, kDbfNext);
    }
    PutLine(w, kEndLine);
    if (std::fclose(w.file) != 0 && w.error == 0) {
        w.error = RuntimeErrorFromErrno(errno, kRuntimeDiskWrite);
    }
    (void)CloseBbsTable(table);
    if (w.error != 0) RuntimeError(w.error, kExportFile);
    return !BbsTableFailed(table);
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

void ShowExportFile(BbsTable& table, AppState& app) {
    DoorClearScreen();
    DoorFlush();
    if (!EnsureExportFile(table, app)) return;
    DoorShowFile(kExportFile, true);
    EndWithPause();
}
