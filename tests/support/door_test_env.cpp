// Resets the door's global state between tests.
#include "door_test_env.h"

#include "app/app_state.h"
#include "door/interact/status_line.h"
#include "door/line/door_console.h"
#include "door/line/local_ansi.h"
#include "door/line/serial_port.h"
#include "door/session/door_session.h"
#include "door/session/session_state.h"
#include "platform/console.h"
#include "platform/process.h"

void DoorTestReset() {
    gSession = DoorSession{};
    ConsoleReset();
    ConsoleClearKeys();
    ConsoleClearAfterEndNotes();
    LocalAnsiReset();
    ComResetState();
    ProcessReset();
    ProcessSetShutdown(nullptr);
    gDoorStatusHook = nullptr;
    SessionResetState();
    StatusLineResetState();
    AppResetState();
}
