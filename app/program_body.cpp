// The listing door's program body: start-up, the main menu and the access rule.
#include "app/program_body.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "app/app_helpers.h"
#include "app/app_state.h"
#include "app/bbs_table.h"
#include "app/download_list.h"
#include "app/entry_actions.h"
#include "app/export_list.h"
#include "app/find_entry.h"
#include "app/list_commands.h"
#include "app/list_entries.h"
#include "app/program_check.h"
#include "app/rights.h"
#include "app/table_report.h"
#include "door/door_check.h"
#include "door/door_start.h"
#include "door/door_watch.h"
#include "door/interact/charset_probe.h"
#include "door/interact/file_display.h"
#include "door/interact/hangup_ansi.h"
#include "door/interact/key_input.h"
#include "door/interact/line_input.h"
#include "door/screen/door_console.h"
#include "door/screen/status_line.h"
#include "door/session/door_session.h"
#include "door/session/line_choice.h"
#include "platform/console.h"
#include "platform/console_open.h"
#include "platform/dbase/dbf_status.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

constexpr const char* kDoorName = "Dalk v" DALK_VERSION_SHORT;

constexpr int16_t kGreen = 2;
constexpr int16_t kLightGreen = 10;
constexpr int16_t kWhite = 15;

// The digit and the letter of add, edit and delete. A new key for one of these actions must be
// added here and in KeyAction as well as in DispatchMenuKey, or it runs without the right being
// asked.
constexpr std::string_view kGuardedKeys = "567ADE";
constexpr std::string_view kRefusal =
    "You must have Visiting Sysop access rights to add,edit or delete!";

// Tells the sysop now, and on a terminal once more after the end: the menu covers it at once.
void TellSysopAndKeep(const std::string& note) {
    ConsoleTellSysop("\r\n" + note + "\r\n");
    if (ConsoleTerminalFd() >= 0) ConsoleNoteForAfterEnd(note + "\r\n");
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
    // The colour goes by position: the first piece is green, the second white, the third green. In
    // ShowAbout's version line only DALK_VERSION comes out white. A line that should begin in
    // white needs an empty first piece.
    bool productName = false;
    for (std::string_view piece : pieces) {
        DoorSetColor(productName ? kWhite : kGreen, 0);
        DoorWrite(piece);
        productName = !productName;
    }
    DoorSetColor(kGreen, 0);
    DoorWriteLn("");
}

// The change a guarded key asks for.
BoardAction KeyAction(uint8_t key) {
    if (key == '6' || key == 'E') return BoardAction::kEdit;
    if (key == '7' || key == 'D') return BoardAction::kDelete;
    return BoardAction::kAdd;
}

// Runs the action of a menu key; keys outside the table do nothing.
void DispatchMenuKey(uint8_t key, BbsTable& table, AppState& app) {
    switch (key) {
        case '1':
        case 'L': ShowExportFile(table, app); break;
        case '2':
        case 'B': BrowseList(table); break;
        case '3':
        case 'W': DownloadList(table, app); break;
        case '4':
        case 'V': ShowAbout(); break;
        case '5':
        case 'A': AddEntry(table); break;
        case '6':
        case 'E': EditEntry(table); break;
        case '7':
        case 'D': DeleteEntry(table); break;
        case '8':
        case 'Q': app.quitRequested = true; break;
        case 'F': FindEntry(table); break;
        case '9':
        case 'G':
            // Set before the hang-up so that the menu loop ends if DoorHangUp returns.
            app.quitRequested = true;
            DoorHangUp();
            break;
        default: break;
    }
}

// One pass of the main menu: the screen, the prompt with the minutes left, one key.
void MenuPass(BbsTable& table, AppState& app) {
    DoorClearScreen();
    DoorShowFile(gSession.ansiGraphics ? kMenuScreenAnsi : kMenuScreenPlain, false);
    ShowMinutesPrompt();
    const MenuKey got = WaitForMenuKey();
    // Running out of minutes ends the menu loop after this pass, whether or not a key came with
    // it.
    if (got.noMinutes) app.quitRequested = true;
    if (!got.typed) return;
    uint8_t key = got.key;
    // The key is looked up first, so the right is asked only for the guarded ones. No board is
    // chosen yet, hence std::nullopt in its place.
    if (kGuardedKeys.find(static_cast<char>(key)) != std::string_view::npos &&
        SessionBoardRight(KeyAction(key), std::nullopt) == BoardRight::kRefused) {
        RefuseAccess();
        // A blank has no case in DispatchMenuKey, so the refused key does nothing and the next
        // pass draws the menu again.
        key = ' ';
    }
    DispatchMenuKey(key, table, app);
}

}  // namespace

uint16_t ReadVisitingSysopLevel() {
    // Reads the rules anew instead of taking gAccess, so it also works before ProgramBody has
    // filled that.
    return ReadAccessRules().visitingSysopLevel;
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

// The order matters: the access rules and the ANSI answer must be there before the first MenuPass,
// which picks the screen file by gSession.ansiGraphics. The loop ends through app.quitRequested,
// set by a menu key or by the minutes running out.
void ProgramBody() {
    gSession.doorName = kDoorName;
    AppState app;
    gAccess = ReadAccessRules();
    app.visitingSysopLevel = gAccess.visitingSysopLevel;
    for (const std::string& note : gAccess.notes) TellSysopAndKeep(note);
    DoorStatusLine();
    gSession.ansiGraphics = DoorDetectAnsi();
    DoorDetectCharset();
    BbsTable table;
    // Set before CreateBbsTable so that the creation already runs with the session's choice.
    table.sync = gSession.tableSync;
    // An existing table is not touched; creation is tried only when the file is missing, and its
    // failure is reported as that of a change.
    if (!FileExists(kBbsTableFile) && CreateBbsTable(table) != DbfStatus::Ok) {
        ReportTableFailure(table, TableAction::Change);
    }
    while (!app.quitRequested) MenuPass(table, app);
    DoorClearScreen();
    DoorSetColor(kGreen, 0);
    DoorWriteLn("Returning to BBS...");
    // Ends the process here because the function is declared [[noreturn]] and must not run off its
    // end.
    ProcessEnd(0);
}

void DalkStart(int argc, char** argv) {
    DoorStart(argc, argv);
    // The first argument is optional; without it an empty text is passed instead of reading past
    // argv.
    DoorShareConsole(argc >= 2 ? argv[1] : "");
    ProgramBody();
}

// Tries the commands that need no caller first: the list commands, then the extras such as
// --check. Both answer with an exit code from 0 up when they handled the command line and a
// negative number when the door should start, so the console is not opened for them here.
int DalkMain(int argc, char** argv) {
    if (const int code = ListCommand(argc, argv); code >= 0) return code;
    const int extra = DoorCommandLineExtras(argc, argv, CheckProgramFiles);
    if (extra >= 0) return extra;
    // Looks at the second argument only, in either case; "/L" in another place does not count as a
    // local logon.
    const bool localLogon =
        argc >= 3 && (std::string_view(argv[2]) == "/L" || std::string_view(argv[2]) == "/l");
    (void)ConsoleOpen(DoorStdioIsCallerLine(localLogon));
    // Does not return, which is why no exit code follows.
    DalkStart(argc, argv);
}
