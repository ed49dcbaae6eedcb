// Modem hang-up and the ANSI probe of the caller's terminal. Waits count changes of the
// tick word and block in poll() or sleep between looks; none spins.
#include "door/interact/hangup_ansi.h"

#include <algorithm>
#include <string_view>

#include "door/line/cursor_report.h"
#include "door/line/modem.h"
#include "door/line/serial_port.h"
#include "door/screen/door_console.h"
#include "door/session/door_session.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/wait.h"

namespace {

constexpr std::string_view kHangUpCommand = "~~~+++~~~ATH0^M";
constexpr std::string_view kAnsiProbe =
    "\x1b[6n"
    "\b \b\b \b\b \b\b \b";
constexpr uint16_t kHangUpTicks = 180;
constexpr int32_t kSlowRate = 2400;
constexpr uint16_t kSlowProbeSeconds = 6;
constexpr uint16_t kProbeSeconds = 3;
constexpr int16_t kEsc = 27;

// Waits while the carrier lasts and the budget of tick changes is not used up.
void WaitWhileCarrier(uint16_t& last) {
    int32_t budget = kHangUpTicks;
    while (ComCarrier() && budget > 0) {
        ComWaitLine(WaitMsForTicks(budget));
        budget -= ClockTicksPassed(last);
    }
}

}  // namespace

// A line without modem lines (a pty, a socket, stdio) ends its own way at once: no DTR
// to drop, and no modem to take the command.
void DoorHangUp() {
    if (!DoorCallerOnLine()) return;
    if (!ComHasModemLines()) {
        ComHangUp();
        return;
    }
    uint16_t last = ClockTicks();
    ComSetDtr(false);
    WaitWhileCarrier(last);
    ComSetDtr(true);
    if (!ComCarrier()) return;
    ComSendModemString(kHangUpCommand);
    last = ClockTicks();  // the command's own time is not taken from the second wait
    WaitWhileCarrier(last);
}

bool DoorDetectAnsi() {
    if (!DoorCallerOnLine()) return true;
    while (ComCarrier() && ComCharReady()) (void)ComReadChar();
    DoorWrite(kAnsiProbe);
    const int16_t c =
        ComWaitChar(gSession.baudRate < kSlowRate ? kSlowProbeSeconds : kProbeSeconds);
    if (c != kEsc) return false;
    (void)ComReadReportRest();
    return true;
}
