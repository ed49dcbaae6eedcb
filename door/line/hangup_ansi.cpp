// Modem hang-up and the ANSI probe of the caller's terminal. Waits count changes of the
// tick word and block in poll() or sleep between looks; none spins.
#include "door/line/hangup_ansi.h"

#include <algorithm>
#include <string_view>

#include "door/line/charset_probe.h"
#include "door/line/door_console.h"
#include "door/line/serial_port.h"
#include "door/session/door_session.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/wait.h"

namespace {

constexpr std::string_view kHangUpCommand = "~~~+++~~~ATH0^M";
constexpr std::string_view kAnsiProbe =
    "\x1b[6n"
    "\b \b\b \b\b \b\b \b";
constexpr int kTildePauseMs = 500;
constexpr int kItemPauseMs = 50;
constexpr uint16_t kHangUpTicks = 180;
constexpr uint16_t kTicksPerSecond = 18;
constexpr int32_t kSlowRate = 2400;
constexpr uint16_t kSlowProbeSeconds = 6;
constexpr uint16_t kProbeSeconds = 3;
constexpr int16_t kEsc = 27;

bool CallerOnLine() {
    return gSession.baudRate != 0;
}

// Ticks passed since the tick word last, which moves on to now.
int32_t TicksPassed(uint16_t& last) {
    const uint16_t now = ClockTicks();
    const int32_t passed = static_cast<uint16_t>(now - last);
    last = now;
    return passed;
}

// Waits while the carrier lasts and the budget of tick changes is not used up.
void WaitWhileCarrier(uint16_t& last) {
    int32_t budget = kHangUpTicks;
    while (ComCarrier() && budget > 0) {
        ComWaitLine(WaitSliceForTicks(budget));
        budget -= TicksPassed(last);
    }
}

}  // namespace

void ComSendModemString(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '~') {
            ComFlush();
            gClock.sleepMs(kTildePauseMs);
        } else if (c == '^') {
            if (++i < text.size()) ComSendChar(static_cast<uint8_t>(text[i] - 64));
        } else {
            ComSendChar(static_cast<uint8_t>(c));
        }
        ComFlush();
        gClock.sleepMs(kItemPauseMs);
    }
}

int16_t ComWaitChar(uint16_t seconds) {
    uint16_t last = ClockTicks();
    int32_t budget = static_cast<int16_t>(kTicksPerSecond * seconds);
    for (;;) {
        if (!ComCarrier()) ProcessEnd(0);
        if (ComCharReady()) return static_cast<int16_t>(ComReadChar() & 0xFF);
        const int32_t passed = TicksPassed(last);
        if (passed > 0) {
            budget -= passed;
            if (budget <= 0) return -1;
        }
        ComWaitLine(WaitSliceForTicks(budget));
    }
}

void DoorHangUp() {
    if (!CallerOnLine()) return;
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
    if (!CallerOnLine()) return true;
    while (ComCarrier() && ComCharReady()) (void)ComReadChar();
    DoorWrite(kAnsiProbe);
    const int16_t c =
        ComWaitChar(gSession.baudRate < kSlowRate ? kSlowProbeSeconds : kProbeSeconds);
    if (c != kEsc) return false;
    (void)ComReadReportRest();
    return true;
}
