// Modem strings and timed single-byte reads. Waits count changes of the tick word and
// block in poll() or sleep between looks; none spins.
#include "door/line/modem.h"

#include "door/line/serial_port.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/wait.h"

namespace {

constexpr int kTildePauseMs = 500;
constexpr int kItemPauseMs = 50;
constexpr uint16_t kTicksPerSecond = 18;

}  // namespace

void ComSendModemString(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '~') {
            // Output gathered before the call goes out ahead of the pause.
            ComFlush();
            gClock.sleepMs(kTildePauseMs);
        } else if (c == '^') {
            // "^M" sends 77 - 64 = 13, a carriage return; a "^" that ends the text sends nothing.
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
    // 3 seconds make 54 ticks; the 16-bit cast holds up to 1820 seconds (32760 ticks).
    int32_t budget = static_cast<int16_t>(kTicksPerSecond * seconds);
    for (;;) {
        // Checked before the ring, so bytes still unread when the carrier goes are not returned.
        if (!ComCarrier()) ProcessEnd(0);
        // The mask keeps a byte within 0 to 255, apart from the -1 of a timeout.
        if (ComCharReady()) return static_cast<int16_t>(ComReadChar() & 0xFF);
        const int32_t passed = ClockTicksPassed(last);
        if (passed > 0) {
            budget -= passed;
            if (budget <= 0) return -1;
        }
        ComWaitLine(WaitMsForTicks(budget));
    }
}
