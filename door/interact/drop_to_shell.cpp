// The sysop's drop to the command interpreter while the caller stays on line.
#include "door/interact/drop_to_shell.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/line/serial_port.h"
#include "door/screen/door_console.h"
#include "door/screen/screen_copy.h"
#include "door/screen/screen_repaint.h"
#include "platform/console.h"
#include "platform/console_open.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/runtime_error.h"

namespace {

constexpr int16_t kNoticeColour = 14;  // yellow on black
constexpr uint8_t kLocalAttribute = 7;
constexpr std::string_view kCallerNotice = "Your sysop has dropped to DOS.....";
constexpr std::string_view kSysopNotice = "Type EXIT to return to the door.....\r\n";

// The command interpreter: $COMSPEC, else $SHELL, else /bin/sh.
std::string ShellProgram() {
    for (const char* name : {"COMSPEC", "SHELL"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "/bin/sh";
}

}  // namespace

// Runs the command interpreter on the sysop's terminal, then comes back to the door's
// directory with both screens as they were; the caller's bytes wait in the line meanwhile.
void DropToDos() {
    const int16_t column = static_cast<int16_t>(ConsoleWhereX());
    const int16_t row = static_cast<int16_t>(ConsoleWhereY());
    const int16_t foreground = DoorGetForeground();
    const int16_t background = DoorGetBackground();
    uint8_t copy[kScreenBytes];
    DoorSaveScreenArea(1, 1, kScreenColumns, kScreenRows, copy);

    DoorSetColor(kNoticeColour, 0);
    DoorWriteLn("");
    DoorWriteLn(kCallerNotice);
    const std::string dir = gFiles.currentDirectory();

    ConsoleSetAttribute(kLocalAttribute);
    ConsoleClearWindow();
    ConsoleWriteText(kSysopNotice);
    ComFlush();
    if (gConsole.present != nullptr) gConsole.present();
    if (gConsole.suspend != nullptr) gConsole.suspend();
    // The terminal's normal screen, where the shell runs, shows the notice as well.
    ConsoleWriteTerminal(kSysopNotice);
    (void)gProcess.runShell(ShellProgram());  // a shell that cannot start is not reported
    if (gConsole.resume != nullptr) gConsole.resume();

    if (const int err = dir.empty() ? 0 : gFiles.changeDirectory(dir); err != 0) {
        // A directory that is gone is "path not found", as DOS reports it.
        RuntimeError(
            err == ENOENT ? kRuntimePathNotFound : RuntimeErrorFromErrno(err, kRuntimePathNotFound),
            dir);
    }
    DoorRestoreScreenArea(1, 1, kScreenColumns, kScreenRows, copy);
    ConsoleGotoXY(column, row);
    RepaintFromCopy(copy, column, row, foreground, background);
}
