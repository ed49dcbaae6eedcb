// Key input under the time limit, the inactivity limit and the carrier watch; the session
// clock in minutes.
#include "door/interact/key_input.h"

#include <algorithm>
#include <string_view>

#include "door/interact/status_line.h"
#include "door/line/door_console.h"
#include "door/line/screen_copy.h"
#include "door/line/serial_port.h"
#include "door/session/door_session.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/wait.h"

namespace {

constexpr int32_t kIdleSeconds = 60;  // an idle period is more than this many seconds
constexpr int kIdleLimit = 3;         // idle periods in a row that end the session
constexpr int kReadingPauseMs = 1000;
constexpr int16_t kEndRow = 23;
constexpr int16_t kEndColour = 14;  // yellow on black

constexpr std::string_view kCarrierMessage = "Loss of Carrier Detected!  Returning to BBS!";
constexpr std::string_view kIdleMessage = "Keyboard input time has expired!";
constexpr std::string_view kTimeMessage = "Sorry, your time has expired!";

bool RemoteSession() {
    return gSession.baudRate != 0;
}

int16_t ToInt16(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

int32_t SecondsOnAt(const TimeOfDay& now) {
    return SecondsBetween(SecondsOfDay(gSession.startTime), SecondsOfDay(now));
}

// Minutes left at a time of day, in 32 bits so that no limit overflows.
int32_t MinutesLeftAt(const TimeOfDay& now) {
    return gSession.minutesAllowed - SecondsOnAt(now) / 60;
}

// Tells both screens why the session ends, in yellow at the bottom of the door's area,
// and ends the program with exit code 0.
[[noreturn]] void EndSession(std::string_view message, bool pause) {
    DoorGotoXY(1, kEndRow);
    DoorSetColor(kEndColour, 0);
    DoorWriteLn("");
    DoorWriteLn(message);
    if (pause) {
        ComFlush();
        if (gConsole.present != nullptr) gConsole.present();
        gClock.sleepMs(kReadingPauseMs);
    }
    ProcessEnd(0);
}

void CheckCarrier() {
    if (RemoteSession() && !ComCarrier()) EndSession(kCarrierMessage, false);
}

// How long a pass may block: until the next second boundary at which the inactivity or
// the time limit can fire, and never longer than one wait slice.
int WaitTimeout(const TimeOfDay& now, int32_t reference) {
    const int32_t nowSeconds = SecondsOfDay(now);
    const int64_t toIdle = kIdleSeconds + 1 - SecondsBetween(reference, nowSeconds);
    const int64_t toLimit = int64_t{gSession.minutesAllowed} * 60 - SecondsOnAt(now);
    const int64_t seconds = std::max<int64_t>(std::min(toIdle, toLimit), 1);
    const int64_t toBoundaryMs = 1000 - int64_t{now.hundredths} * 10;
    return static_cast<int>(std::min<int64_t>(kWaitSliceMs, (seconds - 1) * 1000 + toBoundaryMs));
}

// One stretch of waiting from a fresh reference time: true with the key that arrived,
// false when a sysop key was consumed and the wait must start again.
bool WaitStretch(uint8_t& key) {
    int32_t reference = SecondsOfDay(gClock.timeOfDay());
    UpdateStatusLine(false);
    int idlePeriods = 0;
    CheckCarrier();
    for (;;) {
        if (ConsoleKeyPressed()) {
            key = ReadLocalKey();
            return key != 0;
        }
        if (RemoteSession() && ComCharReady()) {
            key = static_cast<uint8_t>(ComReadChar());
            return true;
        }
        const TimeOfDay now = gClock.timeOfDay();
        if (SecondsBetween(reference, SecondsOfDay(now)) > kIdleSeconds) {
            UpdateStatusLine(false);
            reference = SecondsOfDay(now);
            if (++idlePeriods >= kIdleLimit) EndSession(kIdleMessage, true);
        }
        if (MinutesLeftAt(now) < 1) EndSession(kTimeMessage, true);
        if (gSession.multitasker != 0) DoorReleaseTimeSlice();
        ComWaitLine(WaitTimeout(now, reference));
        // A hang-up wakes the wait (the line reads as ended), so it is noticed here at once.
        CheckCarrier();
    }
}

}  // namespace

uint8_t DoorGetKey() {
    uint8_t key = 0;
    while (!WaitStretch(key)) {
    }
    return key;
}

bool DoorKeyReady() {
    if (ConsoleKeyPressed()) return true;
    return RemoteSession() && ComCharReady();
}

int16_t DoorMinutesOn() {
    return ToInt16(SecondsOnAt(gClock.timeOfDay()) / 60);
}

int16_t DoorMinutesLeft() {
    return ToInt16(MinutesLeftAt(gClock.timeOfDay()));
}

void DoorWaitForKey() {
    if (DoorKeyReady()) return;
    CheckCarrier();
    ComWaitLine(kWaitSliceMs);
}

bool DoorKeyWithin(int timeoutMs) {
    const int64_t end = gClock.monotonicMs() + timeoutMs;
    for (;;) {
        if (DoorKeyReady()) return true;
        const int64_t left = end - gClock.monotonicMs();
        if (left <= 0) return false;
        CheckCarrier();
        ComWaitLine(static_cast<int>(std::min<int64_t>(left, kWaitSliceMs)));
    }
}

void DoorInstallHooks() {
    gDoorStatusHook = UpdateStatusLine;
}
