// The listing door's program body: start-up, the main menu and the access rule.
#include "app/program_body.h"

#include <cerrno>
#include <initializer_list>
#include <string>
#include <string_view>

#include "app/app_helpers.h"
#include "app/app_state.h"
#include "app/bbs_table.h"
#include "app/download_list.h"
#include "app/entry_actions.h"
#include "app/export_list.h"
#include "app/list_entries.h"
#include "door/interact/key_input.h"
#include "door/interact/line_input.h"
#include "door/interact/status_line.h"
#include "door/line/door_console.h"
#include "door/line/hangup_ansi.h"
#include "door/session/door_check.h"
#include "door/session/door_session.h"
#include "door/session/door_start.h"
#include "platform/console_open.h"
#include "platform/dbase/dbf_status.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/runtime_error.h"

namespace {

constexpr const char* kDoorName = "Dalk v" DALK_VERSION_SHORT;
constexpr const char* kLevelFile = "RURIDOZ.CFG";

constexpr int16_t kGreen = 2;
constexpr int16_t kLightGreen = 10;
constexpr int16_t kWhite = 15;

constexpr std::string_view kGuardedKeys = "567ADE";
constexpr std::string_view kRefusal =
    "You must have Visiting Sysop access rights to add,edit or delete!";

// The first line of a text: up to CR, LF or Ctrl-Z, at most 255 characters.
std::string FirstLine(const std::string& text) {
    const size_t end = text.find_first_of("\r\n\x1a");
    return text.substr(0, end == std::string::npos ? text.size() : end).substr(0, kMaxText);
}

// Shows a key that the caller's level does not open, and the pause.
void RefuseAccess() {
    DoorSetColor(kLightGreen, 0);
    DoorWriteLn("");
    DoorWriteLn("");
    DoorWriteLn(kRefusal);
    DoorWriteLn("");
    PauseForKey();
}

// Writes a line of pieces, alternating green words and white product names.
void CreditLine(std::initializer_list<std::string_view> pieces) {
    bool productName = false;
    for (std::string_view piece : pieces) {
        DoorSetColor(productName ? kWhite : kGreen, 0);
        DoorWrite(piece);
        productName = !productName;
    }
    DoorSetColor(kGreen, 0);
    DoorWriteLn("");
}

// Runs the action of a menu key; keys outside the table do nothing.
void DispatchMenuKey(uint8_t key, BbsTable& table) {
    switch (key) {
        case '1':
        case 'L': ShowExportFile(table); break;
        case '2':
        case 'B': BrowseList(table); break;
        case '3':
        case 'W': DownloadList(table); break;
        case '4':
        case 'V': ShowAbout(); break;
        case '5':
        case 'A': AddEntry(table); break;
        case '6':
        case 'E': EditEntry(table); break;
        case '7':
        case 'D': DeleteEntry(table); break;
        case '8':
        case 'Q': gApp.quitRequested = true; break;
        case '9':
        case 'G':
            gApp.quitRequested = true;
            DoorHangUp();
            break;
        default: break;
    }
}

// One pass of the main menu: the screen, the prompt with the minutes left, one key.
void MenuPass(BbsTable& table) {
    DoorClearScreen();
    DoorShowFile(gSession.ansiGraphics ? "DALK.ANS" : "DALK.ASC", false);
    ShowMinutesPrompt();
    if (WaitForKeyOrNoMinutes()) gApp.quitRequested = true;
    if (!DoorKeyReady()) return;
    uint8_t key = UpperCaseKey(DoorGetKey());
    if (kGuardedKeys.find(static_cast<char>(key)) != std::string_view::npos &&
        !HasVisitingSysopAccess(gSession.securityLevel, gApp.visitingSysopLevel)) {
        RefuseAccess();
        key = ' ';
    }
    DispatchMenuKey(key, table);
}

}  // namespace

uint16_t ReadVisitingSysopLevel() {
    if (!FileExists(kLevelFile)) return 0;
    std::string text;
    if (!FilesReadAll(FilesResolve(kLevelFile), text, kMaxText + 1)) {
        RuntimeError(RuntimeErrorFromErrno(errno, kRuntimeDiskRead), kLevelFile);
    }
    const std::string line = FirstLine(text);
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return 0;
    int16_t level = 0;
    if (!DoorConvertNumber(std::string_view(line).substr(equals + 1, 2), level)) return 0;
    return level < 0 ? kNoVisitingSysop : static_cast<uint16_t>(level);
}

bool HasVisitingSysopAccess(int16_t securityLevel, uint16_t visitingSysopLevel) {
    return int32_t{securityLevel} == int32_t{visitingSysopLevel};
}

void ShowAbout() {
    DoorClearScreen();
    DoorWriteLn("");
    DoorSetColor(kWhite, 0);
    DoorWriteLn(std::string(kDoorName) + " - Bulletin Board System listing door for BBSes");
    DoorWriteLn("");
    CreditLine({"Version ", DALK_VERSION, "."});
    CreditLine(
        {"A shared list of boards: callers read and download it, visiting sysops add "
         "theirs."});
    CreditLine({"Free software under the ", "MIT licence", "; see /usr/share/doc/dalk/copyright."});
    DoorWriteLn("");
    PauseForKey();
}

void ProgramBody() {
    gSession.doorName = kDoorName;
    gApp.visitingSysopLevel = ReadVisitingSysopLevel();
    DoorStatusLine();
    gSession.ansiGraphics = DoorDetectAnsi();
    BbsTable table;
    if (!FileExists(kBbsTableFile)) CreateBbsTable(table);
    gApp.exportWritten = false;
    gApp.quitRequested = false;
    while (!gApp.quitRequested) MenuPass(table);
    DoorClearScreen();
    DoorSetColor(kGreen, 0);
    DoorWriteLn("Returning to BBS...");
    ProcessEnd(0);
}

void DalkStart(int argc, char** argv) {
    DoorInstallHooks();
    gDbaseReport = BbsTableReport;
    DoorStart(argc, argv);
    ProgramBody();
}

int DalkMain(int argc, char** argv) {
    const int extra = DoorCommandLineExtras(argc, argv);
    if (extra >= 0) return extra;
    const bool localLogon =
        argc >= 3 && (std::string_view(argv[2]) == "/L" || std::string_view(argv[2]) == "/l");
    (void)ConsoleOpen(ConsoleStdioIsCallerLine(localLogon));
    DalkStart(argc, argv);
}
