// The door's start-up, its shutdown and the start-up failure convention.
#include "door/door_start.h"

#include <cerrno>
#include <string>

#include "door/line/serial_port.h"
#include "door/screen/door_console.h"
#include "door/screen/screen_copy.h"
#include "door/screen/status_line.h"
#include "door/session/door_config.h"
#include "door/session/line_choice.h"
#include "door/session/list_settings.h"
#include "door/session/table_sync_setting.h"
#include "door/shell_access.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_open.h"
#include "platform/line_device.h"
#include "platform/process.h"

namespace {

constexpr int kMonochromeMode = 7;
constexpr uint16_t kMonochromeSegment = 0xB000;
constexpr int kStatusTop = 24;

bool gShutdownDone = false;  // the shutdown runs once, whichever end comes first

// DoorStart treats a failed open as fatal only for ports 1 to 4; with other numbers it goes on
// without an open port.
bool PortNamed(const DoorSession& session) {
    return session.comPort >= 1 && session.comPort <= 4;
}

}  // namespace

// Stops at the first failure and hands it back, leaving session partly filled. The caller decides
// whether that ends the program, as in DoorStart, or becomes a printed line, as in DoorCheck.
SessionStatus DoorReadSession(int argc, char** argv, DoorSession& session, SessionStart& start) {
    session.multitasker = DoorDetectMultitasker();
    if (gScreen.textModeAtStart == kMonochromeMode) session.videoSegment = kMonochromeSegment;
    DoorReadListSettings(session);
    if (SessionStatus s = DoorReadConfig(argc, argv, session, start); !s.ok()) return s;
    if (SessionStatus s = TableSyncFromEnvironment(session.tableSync); !s.ok()) return s;
    return DoorReadIrqParameter(argc, argv, session);
}

void DoorStart(int argc, char** argv) {
    // Registered before anything can fail, so that an abort during start-up also goes through
    // DoorShutdown.
    ProcessSetShutdown(DoorShutdown);
    SessionStart start;
    if (SessionStatus s = DoorReadSession(argc, argv, gSession, start); !s.ok()) {
        DoorAbort(s.failure);
    }

    const LineSetting line = DoorSessionLine(gSession);
    // Cleared first so that an old error is not taken for the reason of a failed open; the value
    // is copied right after ComOpen, before another call can overwrite it.
    errno = 0;
    ComOpen(gSession.comPort, line, gSession.nonstandardIrq);
    const int openError = errno;
    if (PortNamed(gSession) && !gPort.portOpen) {
        std::string why = LineOpenProblem(line, openError);
        if (why.empty()) why = "it could not be opened";
        DoorAbort("ERROR: Unable to open the caller's line: " + DoorLineDescription(gSession) +
                  ": " + why + "!");
    }
    // A locked port keeps its own speed whatever the caller's: locked at 38400 with a caller at
    // 14400 gives 38400, and a lock of 0 gives 14400.
    ComSetParams(gSession.lockedRate != 0 ? gSession.lockedRate : gSession.baudRate, 8, 0, 1);
    gSession.startTime = gClock.timeOfDay();

    gScreen.snowCheck = false;
    ConsoleSetAttribute(7);
    ConsoleSetWindow(1, 1, kScreenColumns, kScreenRows);
    ConsoleClearWindow();
    // The whole screen is cleared first, then the window shrinks to rows 1 to 23, so that text
    // scrolling there leaves the status rows from 24 down alone.
    ConsoleSetWindow(1, 1, kScreenColumns, kStatusTop - 1);
    gSession.configFile = argc >= 2 ? argv[1] : "";
    // Set before the calls below, which are given the session to decide on the shell, the sysop's
    // keys and the warning.
    gSession.localLogon = start.bbsKind.empty();
    gSession.shellAllowed = DoorShellAllowed(gSession, ConsoleIsOwnStdio());
    gSession.sysopKeysOff = DoorConsoleMayBeCallers(gSession, ConsoleIsOwnStdio());
    ConsoleSetBreakKey(!gSession.sysopKeysOff);
    if (const std::string warning = DoorConsoleWarning(gSession, ConsoleIsOwnStdio());
        !warning.empty()) {
        ConsoleTellSysop(warning + "\r\n");
        if (ConsoleTerminalFd() >= 0) ConsoleNoteForAfterEnd(warning + "\r\n");
    }
    UpdateStatusLine(true);
}

void DoorShutdown() {
    if (gShutdownDone) return;
    // Set before the work, so a second call made while this one is still running returns at once.
    gShutdownDone = true;
    DoorSetColor(7, 0);
    DoorSendColour();
    ComClose();
    ConsoleSetAttribute(7);
    ConsoleSetWindow(1, kStatusTop, kScreenColumns, kScreenRows);
    ConsoleClearWindow();
}

void DoorAbort(std::string_view message) {
    const std::string text = "\xFE " + std::string(message) + "\r\n";
    ConsoleWriteText("\a\a");
    ConsoleWriteText(text);
    ConsoleNoteForAfterEnd(text);
    ProcessEnd(0);
}

void DoorStartResetState() {
    gShutdownDone = false;
}
