// The scriptable doubles of the platform seams.
#include "fake_platform.h"

#include <algorithm>
#include <deque>

#include "door_test_env.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/line_device.h"
#include "platform/process.h"

namespace {

// Simulates time, the keyboard, the caller's line and child programs from one shared state, gFake,
// which tests script and the door reaches through tables of functions. Time moves only when the
// door sleeps or waits or a test advances it, and scripted keys, line bytes and a carrier loss
// come due once nowMs reaches their time. FakeInstall must run before any scripting, since it
// wipes the state. The door's end and a hang both leave as exceptions, FakeExit and FakeHang.
struct Timed {
    int64_t atMs;
    std::string bytes;
    bool extended;
};

struct FakeState {
    int64_t nowMs = 0;
    // The time of day at nowMs 0, in seconds since midnight.
    int32_t baseSecond = 10 * 3600;
    std::deque<Timed> keys;
    bool keyboardAttached = true;
    bool lineEnabled = false;
    std::deque<Timed> lineIn;
    // Negative while no loss is scheduled.
    int64_t carrierLossAt = -1;
    bool carrier = true;
    bool cts = true;
    std::string lineOut;
    int writeCalls = 0;
    int waits = 0;
    std::vector<bool> dtr;
    long speed = 0;
    uint8_t lineControl = 0;
    bool closed = false;
    bool modemLines = true;
    int hangUps = 0;
    bool blocked = false;
    std::vector<FakeRun> runs;
    std::function<int(const FakeRun&)> onRun;
    std::function<int(const std::string&)> onShell;
    std::vector<std::string> openedLines;
    int64_t ceilingMs = kFakeTimeCeilingMs;
};
FakeState gFake;

// Turns a negative time, the default argument of the scripting functions, into the present moment.
int64_t At(int64_t atMs) {
    return atMs < 0 ? gFake.nowMs : atMs;
}

bool CarrierNow() {
    // A scheduled loss wins over the switch: once its time has come, FakeSetCarrier(true) does not
    // bring the carrier back.
    if (gFake.carrierLossAt >= 0 && gFake.nowMs >= gFake.carrierLossAt) return false;
    return gFake.carrier;
}

TimeOfDay FakeTimeOfDay() {
    const int64_t total = gFake.baseSecond + gFake.nowMs / 1000;
    // Wraps at midnight: a base of 36000 (10:00:00) and nowMs at 50400000 give 86400, which
    // becomes 0 and reads as 00:00:00.
    const int32_t s = static_cast<int32_t>(total % 86400);
    return TimeOfDay{static_cast<uint16_t>(s / 3600), static_cast<uint16_t>(s / 60 % 60),
                     static_cast<uint16_t>(s % 60), static_cast<uint16_t>(gFake.nowMs % 1000 / 10)};
}
Date FakeToday() {
    return Date{2026, 12, 22};
}
int64_t FakeMonotonic() {
    return gFake.nowMs;
}
// A door that waits past the ceiling, or waits without end at one instant, is hung: the
// test fails at once instead of running into its timeout.
void CheckCeiling() {
    if (gFake.nowMs > gFake.ceilingMs) throw FakeHang{"fake time passed its ceiling"};
    if (gFake.waits > kFakeWaitCeiling) throw FakeHang{"the door waited without end"};
}

void FakeSleep(int ms) {
    if (ms > 0) gFake.nowMs += ms;
    CheckCeiling();
}

bool KeyDue() {
    // Looking at the front is enough because the queue is kept sorted by time.
    return !gFake.keys.empty() && gFake.keys.front().atMs <= gFake.nowMs;
}
bool LineDue() {
    return gFake.lineEnabled && !gFake.lineIn.empty() && gFake.lineIn.front().atMs <= gFake.nowMs;
}

// Wakes for what the waiter polls: the keyboard (descriptor 1000) and the line (1001).
bool FakeWait(const int* fds, int count, int timeoutMs) {
    ++gFake.waits;
    CheckCeiling();
    bool keys = false, line = false;
    for (int i = 0; i < count; ++i) {
        keys = keys || fds[i] == 1000;
        line = line || fds[i] == 1001;
    }
    // Input already due ends the wait without moving the clock, though the wait still counts
    // towards its ceiling.
    if ((keys && KeyDue()) || (line && LineDue())) return true;
    // A wait without a timeout that nothing ends runs into the ceiling: the door hangs.
    const int64_t until = timeoutMs < 0 ? gFake.ceilingMs + 1 : gFake.nowMs + timeoutMs;
    // Finds the earliest event among the polled sources and jumps the clock to it. At 1000 with a
    // timeout of 500, a key due at 1200 moves the clock to 1200 and gives true; a key due at 1600
    // leaves it at 1500 and gives false.
    int64_t next = INT64_MAX;
    if (keys && !gFake.keys.empty()) next = gFake.keys.front().atMs;
    if (line && gFake.lineEnabled && !gFake.lineIn.empty()) {
        next = std::min(next, gFake.lineIn.front().atMs);
    }
    // A coming carrier loss wakes a waiter on the line too. One already past is left out, so it
    // does not end every later wait at once.
    if (line && gFake.carrierLossAt > gFake.nowMs) next = std::min(next, gFake.carrierLossAt);
    if (next <= until) {
        gFake.nowMs = std::max(gFake.nowMs, next);
        return true;
    }
    gFake.nowMs = until;
    CheckCeiling();
    return false;
}

void FakePump() {
    // Hands over only what is due. An extended entry carries one scan code, a plain one may hold
    // several bytes, queued one by one.
    while (KeyDue()) {
        const Timed t = gFake.keys.front();
        gFake.keys.pop_front();
        if (t.extended) {
            ConsoleQueueExtendedKey(static_cast<uint8_t>(t.bytes[0]));
        } else {
            for (char c : t.bytes) ConsoleQueueKey(static_cast<uint8_t>(c));
        }
    }
}
int FakeInputFd() {
    return gFake.keyboardAttached ? 1000 : -1;
}
void FakeNothing() {}

int LineRead(uint8_t* buffer, int capacity) {
    int n = 0;
    // Collects due bytes across entries until the buffer is full. An entry too long for the room
    // left is cut and its rest stays at the front: with room for 4 and ABCDEF queued, EF waits for
    // the next read.
    while (n < capacity && LineDue()) {
        Timed& t = gFake.lineIn.front();
        const int take = std::min<int>(capacity - n, static_cast<int>(t.bytes.size()));
        std::copy_n(t.bytes.begin(), take, buffer + n);
        t.bytes.erase(0, take);
        n += take;
        if (t.bytes.empty()) gFake.lineIn.pop_front();
    }
    // Bytes due are delivered even after the carrier is gone; -1 comes only when this read found
    // none. With the carrier up, 0 means nothing has arrived yet.
    if (n == 0 && !CarrierNow()) return -1;
    return n;
}
int LineWrite(const uint8_t* data, int length) {
    ++gFake.writeCalls;
    // A blocked line takes no bytes, but the attempt has already been counted in writeCalls.
    if (gFake.blocked) return CarrierNow() ? 0 : -1;
    gFake.lineOut.append(reinterpret_cast<const char*>(data), length);
    return length;
}
// A caller who stopped reading: the wait for room passes its whole timeout.
bool LineWaitWritable(int timeoutMs) {
    if (!gFake.blocked) return true;
    // At least one millisecond passes, so a loop that retries with a zero timeout still moves
    // towards the time ceiling.
    FakeSleep(std::max(timeoutMs, 1));
    return false;
}
bool LineCarrier() {
    return CarrierNow();
}
bool LineCts() {
    return gFake.cts;
}
void LineSetDtr(bool on) {
    gFake.dtr.push_back(on);
}
void LineSetSpeed(long bps) {
    gFake.speed = bps;
}
void LineSetLineControl(uint8_t lcr) {
    gFake.lineControl = lcr;
}
int LineInputFd() {
    return 1001;
}
int LineOutputFd() {
    return 1001;
}
void LineClose() {
    gFake.closed = true;
}
bool LineHasModemLines() {
    return gFake.modemLines;
}
void LineHangUp() {
    ++gFake.hangUps;
    gFake.carrier = false;
}

// The entries are positional: their order must match the members of LineDevice.
LineDevice gFakeLine = {LineRead,    LineWrite,    LineWaitWritable, LineCarrier,
                        LineCts,     LineSetDtr,   LineSetSpeed,     LineSetLineControl,
                        LineInputFd, LineOutputFd, LineClose,        LineHasModemLines,
                        LineHangUp};

LineDevice* FakeLineOpen(const LineSetting& line) {
    // Recorded before the check below, so a refused open shows up in FakeOpenedLines as well.
    gFake.openedLines.push_back(line.text);
    if (!gFake.lineEnabled) return nullptr;
    gFake.closed = false;
    return &gFakeLine;
}

void FakeProcessExit(int code) {
    // The throw carries the code up to FakeRunUntilExit and runs the destructors of the door's
    // frames on the way.
    throw FakeExit{code};
}
int FakeProcessRun(const std::string& path, const std::vector<std::string>& args, int in, int out) {
    gFake.runs.push_back(FakeRun{path, args, in, out, nullptr, -1});
    // The run is recorded first, so the handler finds itself last in FakeRuns. Its argument refers
    // into that list and holds only until another run is recorded. Without a handler the child
    // ends with 0.
    return gFake.onRun ? gFake.onRun(gFake.runs.back()) : 0;
}
int FakeProcessRunOnLine(const std::string& path, const std::vector<std::string>& args,
                         const LineRelay* relay, int64_t timeLimitMs) {
    // Also -1 when no line is open, even without a relay.
    const int fd = relay != nullptr || gLineDevice == nullptr ? -1 : gLineDevice->inputFd();
    gFake.runs.push_back(FakeRun{path, args, fd, fd, relay, timeLimitMs});
    return gFake.onRun ? gFake.onRun(gFake.runs.back()) : 0;
}
int FakeProcessShell(const std::string& shell) {
    gFake.runs.push_back(FakeRun{shell, {}, -1, -1, nullptr, -1});
    return gFake.onShell ? gFake.onShell(shell) : 0;
}

}  // namespace

void FakeInstall() {
    gFake = FakeState{};
    gClock = Clock{FakeTimeOfDay, FakeToday, FakeMonotonic, FakeSleep, FakeWait};
    gConsole =
        ConsoleDevice{FakePump, FakeInputFd, FakeNothing, FakeNothing, FakeNothing, FakeNothing};
    gProcess = Process{FakeProcessExit, FakeProcessRun, FakeProcessRunOnLine, FakeProcessShell};
    gLineOpen = FakeLineOpen;
    gLineDevice = nullptr;
    // Comes last, so that whatever the reset calls through these tables reaches the doubles.
    DoorTestReset();
}

void FakeSetTime(int hour, int minute, int second) {
    // Works back to the time at nowMs 0, so that the wanted time holds at this moment even if the
    // clock has already moved. The four added days keep the sum from going negative within the
    // default three-day ceiling. For 00:00:10 at nowMs 60000: 10 - 60 + 345600 = 345550, modulo
    // 86400 is 86350, and 60 seconds on from there reads as 10 again.
    gFake.baseSecond =
        static_cast<int32_t>(hour * 3600 + minute * 60 + second - gFake.nowMs / 1000 + 86400 * 4) %
        86400;
}
int64_t FakeNowMs() {
    return gFake.nowMs;
}
void FakeAdvanceMs(int64_t ms) {
    // The ceiling is not checked here; the door's next sleep or wait notices that it was passed.
    gFake.nowMs += ms;
}

void FakeKeys(std::string_view bytes, int64_t atMs) {
    gFake.keys.push_back(Timed{At(atMs), std::string(bytes), false});
    // A stable sort keeps keys scripted for the same instant in the order they were added.
    std::stable_sort(gFake.keys.begin(), gFake.keys.end(),
                     [](const Timed& a, const Timed& b) { return a.atMs < b.atMs; });
}
void FakeExtendedKey(uint8_t scanCode, int64_t atMs) {
    gFake.keys.push_back(Timed{At(atMs), std::string(1, static_cast<char>(scanCode)), true});
    std::stable_sort(gFake.keys.begin(), gFake.keys.end(),
                     [](const Timed& a, const Timed& b) { return a.atMs < b.atMs; });
}
void FakeKeyboardAttached(bool attached) {
    gFake.keyboardAttached = attached;
}

void FakeLineEnabled(bool enabled) {
    gFake.lineEnabled = enabled;
}
void FakeLineBytes(std::string_view bytes, int64_t atMs) {
    const int64_t at = At(atMs);
    // Scripts come in time order mostly: only a byte earlier than the last needs a sort.
    const bool inOrder = gFake.lineIn.empty() || gFake.lineIn.back().atMs <= at;
    gFake.lineIn.push_back(Timed{at, std::string(bytes), false});
    if (inOrder) return;
    std::stable_sort(gFake.lineIn.begin(), gFake.lineIn.end(),
                     [](const Timed& a, const Timed& b) { return a.atMs < b.atMs; });
}
void FakeCarrierLossAt(int64_t atMs) {
    gFake.carrierLossAt = atMs;
}
void FakeSetCarrier(bool on) {
    gFake.carrier = on;
}
void FakeSetCts(bool on) {
    gFake.cts = on;
}
std::string FakeLineOutput() {
    return gFake.lineOut;
}
void FakeClearLineOutput() {
    gFake.lineOut.clear();
    gFake.writeCalls = 0;
}
int FakeLineWriteCalls() {
    return gFake.writeCalls;
}
std::vector<bool> FakeDtrLog() {
    return gFake.dtr;
}
long FakeLineSpeed() {
    return gFake.speed;
}
uint8_t FakeLineControl() {
    return gFake.lineControl;
}
bool FakeLineClosed() {
    return gFake.closed;
}
void FakeSetModemLines(bool on) {
    gFake.modemLines = on;
}
int FakeLineHangUps() {
    return gFake.hangUps;
}
void FakeSetLineBlocked(bool blocked) {
    gFake.blocked = blocked;
}
size_t FakeLinePendingInput() {
    size_t n = 0;
    // Counts bytes that are not due yet along with those that are.
    for (const Timed& t : gFake.lineIn) n += t.bytes.size();
    return n;
}

const std::vector<FakeRun>& FakeRuns() {
    return gFake.runs;
}
void FakeOnRun(std::function<int(const FakeRun&)> handler) {
    gFake.onRun = std::move(handler);
}
void FakeOnShell(std::function<int(const std::string&)> handler) {
    gFake.onShell = std::move(handler);
}

int FakeRunUntilExit(const std::function<void()>& body) {
    try {
        // A FakeHang is not caught here, so it passes on to the test and is not mistaken for an
        // exit code.
        body();
    } catch (const FakeExit& e) {
        return e.code;
    }
    return -1;
}

std::string FakeScreenRow(int y) {
    return ConsoleRowText(y);
}
uint8_t FakeScreenAttr(int x, int y) {
    return ConsoleCell(x, y)[1];
}

int FakeWaitCalls() {
    return gFake.waits;
}

void FakeSetTimeCeiling(int64_t ms) {
    gFake.ceilingMs = ms;
}

const std::vector<std::string>& FakeOpenedLines() {
    return gFake.openedLines;
}
