// Key input under the time limit, the inactivity limit and the carrier watch; the session
// clock in minutes.
#include "door/interact/key_input.h"

#include <algorithm>
#include <string_view>

#include "door/interact/caller_keys.h"
#include "door/interact/chat.h"
#include "door/interact/drop_to_shell.h"
#include "door/line/serial_port.h"
#include "door/screen/door_console.h"
#include "door/screen/screen_copy.h"
#include "door/screen/status_line.h"
#include "door/session/door_session.h"
#include "door/session/session_clock.h"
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

constexpr int16_t kMinutesStep = 5;  // what F6 takes and F7 gives

constexpr std::string_view kCarrierMessage = "Loss of Carrier Detected!  Returning to BBS!";
constexpr std::string_view kIdleMessage = "Keyboard input time has expired!";
constexpr std::string_view kTimeMessage = "Sorry, your time has expired!";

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
    if (DoorCallerOnLine() && !ComCarrier()) EndSession(kCarrierMessage, false);
}

void ChangeMinutesAllowed(int32_t delta) {
    const int32_t minutes =
        std::clamp<int32_t>(gSession.minutesAllowed + delta, INT16_MIN, INT16_MAX);
    gSession.minutesAllowed = static_cast<int16_t>(minutes);
    UpdateStatusLine(false);
}

// How long a pass may block: until the next second boundary at which something is due:
// the inactivity limit, the time limit (a limit already passed is not waited for) or the
// status line's next minute on line.
int WaitTimeout(const TimeOfDay& now, int32_t reference) {
    const int32_t on = SessionSecondsOn(gSession, now);
    const int64_t toIdle = kIdleSeconds + 1 - SecondsBetween(reference, SecondsOfDay(now));
    const int64_t toLimit = SessionSecondsLeft(gSession, now);
    const int64_t toMinute = 60 - on % 60;
    int64_t seconds = std::min(toIdle, toMinute);
    if (toLimit > 0) seconds = std::min(seconds, toLimit);
    seconds = std::max<int64_t>(seconds, 1);
    const int64_t toBoundaryMs = 1000 - int64_t{now.hundredths} * 10;
    return static_cast<int>((seconds - 1) * 1000 + toBoundaryMs);
}

// How a stretch of waiting ended.
enum class StretchEnd { kKey, kSysopKey, kNoMinutes };

// One stretch of waiting from a fresh reference time, with the inactivity limit and the
// carrier watch. Taking, the key that arrived is read into key and the time limit ends
// the session; otherwise the stretch ends as soon as a key is ready (left unread) or no
// minutes are left (exactly 0), the way the menu's own wait tests them.
StretchEnd WaitStretch(bool take, DoorKey& key) {
    ComFlush();  // an echo of the last key reaches the caller before anything else is done
    int32_t reference = SecondsOfDay(gClock.timeOfDay());
    UpdateStatusLine(false);
    int16_t shownMinutes = DoorMinutesOn();
    int idlePeriods = 0;
    CheckCarrier();
    for (;;) {
        if (!take) {
            if (DoorMinutesLeft() == 0) return StretchEnd::kNoMinutes;
            if (DoorKeyReady()) return StretchEnd::kKey;
        } else if (ConsoleKeyPressed()) {
            key = ReadLocalNamedKey();
            return key.byte != 0 || key.scanCode != 0 ? StretchEnd::kKey : StretchEnd::kSysopKey;
        } else if (CallerKeyReady()) {
            const CallerKey k = CallerKeyRead();
            key = DoorKey{k.byte, k.scanCode};
            return StretchEnd::kKey;
        }
        const TimeOfDay now = gClock.timeOfDay();
        if (SecondsBetween(reference, SecondsOfDay(now)) > kIdleSeconds) {
            UpdateStatusLine(false);
            shownMinutes = DoorMinutesOn();
            reference = SecondsOfDay(now);
            if (++idlePeriods >= kIdleLimit) EndSession(kIdleMessage, true);
        }
        if (DoorMinutesOn() != shownMinutes) {  // the sysop's clock keeps up while waiting
            UpdateStatusLine(false);
            shownMinutes = DoorMinutesOn();
        }
        if (take && SessionMinutesLeft(gSession, now) < 1) EndSession(kTimeMessage, true);
        if (gSession.multitasker != 0) DoorReleaseTimeSlice();
        ComWaitLine(CallerKeyTimeout(WaitTimeout(now, reference)));
        // A hang-up wakes the wait (the line reads as ended), so it is noticed here at once.
        CheckCarrier();
    }
}

// The sysop keys do nothing from a local keyboard that may be the caller's (a watcher's
// keyboard is the sysop's own).
bool SysopKeyRefused(uint8_t scanCode) {
    if (!gSession.sysopKeysOff || ConsoleLastKeyOrigin() != KeyOrigin::kLocal) return false;
    return scanCode == kScanAltD || scanCode == kScanF6 || scanCode == kScanF7 ||
           scanCode == kScanF9 || scanCode == kScanF10;
}

}  // namespace

DoorKey DoorReadKey() {
    DoorKey key;
    while (WaitStretch(true, key) != StretchEnd::kKey) {
    }
    return key;
}

uint8_t DoorGetKey() {
    for (;;) {
        const DoorKey key = DoorReadKey();
        if (key.byte != 0) return key.byte;
    }
}

bool DoorWaitKeyOrNoMinutes() {
    // A key already typed (a caller typing ahead) costs no status line redraw.
    if (DoorMinutesLeft() == 0) return false;
    if (DoorKeyReady()) return true;
    DoorKey unused;
    return WaitStretch(false, unused) == StretchEnd::kKey;
}

bool DoorKeyReady() {
    return ConsoleKeyPressed() || CallerKeyReady();
}

void DoorWaitForKey() {
    if (DoorKeyReady()) return;
    CheckCarrier();
    ComWaitLine(CallerKeyTimeout(kWaitForever));
    CheckCarrier();
}

DoorKey ReadLocalNamedKey() {
    const uint8_t key = ConsoleReadKey();
    if (key != 0) return DoorKey{key, 0};
    // A two-byte key is queued whole; a 0 alone (Ctrl-Space on a terminal) has no scan code
    // to wait for.
    if (!ConsoleKeyPressed()) return DoorKey{};
    const uint8_t scanCode = ConsoleReadKey();
    if (SysopKeyRefused(scanCode)) return DoorKey{};
    switch (scanCode) {
        case kScanAltD:
            if (gSession.shellAllowed) DropToDos();
            break;
        case kScanF6: ChangeMinutesAllowed(-kMinutesStep); break;
        case kScanF7: ChangeMinutesAllowed(kMinutesStep); break;
        case kScanF9: ProcessEnd(0);
        case kScanF10:
            if (!gSession.chatActive) RunChat();
            break;
        case kScanHome:
            gSession.statusHelp = !gSession.statusHelp;
            UpdateStatusLine(true);
            break;
        default: return DoorKey{0, scanCode};  // a named key the prompts may give a meaning
    }
    return DoorKey{};
}

uint8_t ReadLocalKey() {
    return ReadLocalNamedKey().byte;
}
