// Resets the door's global state between tests.
#include "door_test_env.h"

#include "fake_platform.h"

#include "door/door_start.h"
#include "door/interact/caller_keys.h"
#include "door/interact/key_input.h"
#include "door/line/serial_port.h"
#include "door/screen/door_console.h"
#include "door/screen/local_ansi.h"
#include "door/screen/status_line.h"
#include "door/session/door_session.h"
#include "door/session/line_choice.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"

// Clears the global state that the door's modules keep between runs, then builds a started session
// or an open line on top of it. DoorTestStart reaches DoorTestReset through FakeInstall, so
// whatever a test scripted or set beforehand is lost.
void DoorTestReset() {
    gSession = DoorSession{};
    ConsoleReset();
    ConsoleClearKeys();
    ConsoleSetBreakKey(true);
    ConsoleClearAfterEndNotes();
    LocalAnsiReset();
    DoorForgetCallerScreen();
    ComResetState();
    CallerKeysReset();
    ProcessReset();
    ProcessSetShutdown(nullptr);
    DoorStartResetState();
    StatusLineResetState();
}

void DoorTestStart() {
    FakeInstall();
    FakeSetTime(10, 0, 0);
    // The fake time must be set first, because the session takes its start time from the clock.
    gSession.startTime = gClock.timeOfDay();
    ConsoleSetWindow(1, 1, kScreenColumns, 23);
}

void TestComOpen(int16_t port) {
    const LineSetting line =
        gSession.line.kind != LineSettingKind::None ? gSession.line : DoorPortLine(port);
    ComOpen(port, line, gSession.nonstandardIrq);
}
