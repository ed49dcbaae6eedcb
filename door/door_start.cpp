// The door's start-up, its shutdown and the start-up failure convention.
#include "door/door_start.h"

#include <cstdio>
#include <string>

#include "door/line/serial_port.h"
#include "door/screen/door_console.h"
#include "door/screen/screen_copy.h"
#include "door/session/door_config.h"
#include "door/session/door_session.h"
#include "door/session/line_choice.h"
#include "door/session/session_state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"

SessionState gSessionState;

namespace {

constexpr int kMonochromeMode = 7;
constexpr uint16_t kMonochromeSegment = 0xB000;
constexpr int kStatusTop = 24;

bool PortNamed() {
    return gSession.comPort >= 1 && gSession.comPort <= 4;
}

}  // namespace

void DoorStart(int argc, char** argv) {
    gSession.multitasker = DoorDetectMultitasker();
    ProcessSetShutdown(DoorShutdown);
    if (gScreen.textModeAtStart == kMonochromeMode) gSession.videoSegment = kMonochromeSegment;
    DoorReadConfig(argc, argv);
    DoorReadIrqParameter(argc, argv);

    ComOpen(gSession.comPort);
    if (PortNamed() && !gPort.portOpen) {
        DoorAbort("ERROR: Unable to open the caller's line: " + DoorLineDescription() + "!");
    }
    ComSetParams(gSession.lockedRate != 0 ? gSession.lockedRate : gSession.baudRate, 8, 0, 1);
    gSession.startTime = gClock.timeOfDay();

    gScreen.snowCheck = false;
    ConsoleSetAttribute(7);
    ConsoleSetWindow(1, 1, kScreenColumns, kScreenRows);
    ConsoleClearWindow();
    ConsoleSetWindow(1, 1, kScreenColumns, kStatusTop - 1);
    if (gDoorStatusHook != nullptr) gDoorStatusHook(true);
}

void DoorShutdown() {
    if (gSessionState.shutdownDone) return;
    gSessionState.shutdownDone = true;
    DoorSetColor(7, 0);
    ComClose();
    ConsoleSetAttribute(7);
    ConsoleSetWindow(1, kStatusTop, kScreenColumns, kScreenRows);
    ConsoleClearWindow();
}

void DoorAbort(std::string_view message) {
    if (gSessionState.checkOnly) {
        std::printf("The door would not start: %.*s\n", static_cast<int>(message.size()),
                    message.data());
        std::fflush(stdout);
        ProcessEnd(1);
    }
    const std::string text = "\xFE " + std::string(message) + "\r\n";
    ConsoleWriteText("\a\a");
    ConsoleWriteText(text);
    ConsoleNoteForAfterEnd(text);
    ProcessEnd(0);
}

void SessionResetState() {
    gSessionState = SessionState{};
    LineChoiceResetState();
}
