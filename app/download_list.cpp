// The download screen and the run of the transfer program.
#include "app/download_list.h"

#include <string_view>

#include "app/app_helpers.h"
#include "app/app_state.h"
#include "app/export_list.h"
#include "door/interact/caller_keys.h"
#include "door/interact/file_display.h"
#include "door/interact/key_input.h"
#include "door/interact/line_input.h"
#include "door/line/serial_port.h"
#include "door/line/telnet.h"
#include "door/screen/door_console.h"
#include "door/session/door_session.h"
#include "door/session/session_clock.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

constexpr std::string_view kStartMessage =
    "Start your download now or press Ctrl-X several times to abort!";
constexpr char kLeaveKey = '-';
// The keys the screen acts on (upper-cased): the protocols and the way out.
constexpr std::string_view kScreenKeys = "1X2Y3Z-";

// The protocol commands by key; digits and letters are equivalent.
struct ProtocolKey {
    char digit, letter;
    const char* command;
};
constexpr ProtocolKey kProtocols[] = {
    {'1', 'X', "sx dalk.txt"},
    {'2', 'Y', "sb dalk.txt"},
    {'3', 'Z', "sz dalk.txt"},
};

// The words of a command tail, which become the program's arguments.
std::vector<std::string> SplitAtBlanks(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace

std::string TransferTail(char key) {
    const int32_t speed = gSession.lockedRate != 0 ? gSession.lockedRate : gSession.baudRate;
    std::string tail =
        "port " + std::to_string(gSession.comPort) + " speed " + std::to_string(speed) + " ";
    for (const ProtocolKey& p : kProtocols) {
        if (key == p.digit || key == p.letter) tail += p.command;
    }
    return tail;
}

void RunTransfer(const std::string& program, const std::string& tail) {
    CallerKeysBeforeProgram();  // keys typed ahead stay the caller's
    ComFlush();
    const bool onLine = ComInputFd() >= 0;
    // A telnet line is relayed (0xFF doubled, commands taken out); a clean one is handed over.
    const LineRelay* relay = onLine ? TelnetTransferRelay() : nullptr;
    // The sysop keeps the start message on screen while the program has the terminal.
    if (gConsole.present != nullptr) gConsole.present();
    if (gConsole.suspend != nullptr) gConsole.suspend();
    if (onLine) {
        // The caller's time holds while the program runs: it is ended when the time is up.
        const int64_t secondsLeft = SessionSecondsLeft(gSession, gClock.timeOfDay());
        (void)gProcess.runOnLine(program, SplitAtBlanks(tail), relay,
                                 secondsLeft > 0 ? secondsLeft * 1000 : 0);
    } else {
        (void)gProcess.run(program, SplitAtBlanks(tail), -1, -1);
    }
    if (gConsole.resume != nullptr) gConsole.resume();
    TelnetPause(false);
    // The receiver's last frames (digits and letters of a Zmodem header) are no keys for
    // the screen that comes back.
    CallerKeysAfterProgram();
    DoorForgetCallerScreen();  // the transfer program had the caller's terminal
}

void DownloadList(BbsTable& table, AppState& app) {
    if (!EnsureExportFile(table, app)) return;
    bool leave = false;
    while (!leave) {
        DoorClearScreen();
        DoorShowFile(gSession.ansiGraphics ? kDownloadScreenAnsi : kDownloadScreenPlain, false);
        ShowMinutesPrompt();
        const MenuKey got = WaitForMenuKey(kScreenKeys);
        if (got.noMinutes) leave = true;
        if (!got.typed) continue;
        if (got.key == kLeaveKey) {
            leave = true;
            continue;
        }
        DoorWriteLn("");
        DoorWriteLn(kStartMessage);
        const std::string program = FilesSearchProgram(kTransferProgram);
        if (!program.empty()) RunTransfer(program, TransferTail(static_cast<char>(got.key)));
    }
    if (DoorMinutesLeft() == 0) app.quitRequested = true;
}
