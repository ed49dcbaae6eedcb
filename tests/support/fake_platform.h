// Scriptable doubles of the platform seams: a clock the test sets and advances (sleeping
// and waiting advance it), keys and line bytes that arrive at scripted times, a carrier
// switch, and an exit that unwinds to the test with its code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

struct FakeExit {
    int code;
};
// Thrown when the door under test is hung: fake time ran past its ceiling, or the door
// waited without end.
struct FakeHang {
    const char* what;
};
// Fake time a test may take (three days: midnight crossings and day-long limits fit), and
// the waits it may make.
constexpr int64_t kFakeTimeCeilingMs = 3LL * 24 * 3600 * 1000;
constexpr int kFakeWaitCeiling = 5000000;
void FakeSetTimeCeiling(int64_t ms);
// The line settings the door asked to open, in order.
const std::vector<std::string>& FakeOpenedLines();

// Installs every double and resets the door's state to that of a fresh program.
void FakeInstall();

// Time: the time of day at test start, and milliseconds since then.
void FakeSetTime(int hour, int minute, int second);
int64_t FakeNowMs();
void FakeAdvanceMs(int64_t ms);

// Keys arrive on the local keyboard at the given time (default: now).
void FakeKeys(std::string_view bytes, int64_t atMs = -1);
void FakeExtendedKey(uint8_t scanCode, int64_t atMs = -1);
// With no terminal the keyboard never has a key and its descriptor is -1.
void FakeKeyboardAttached(bool attached);

// The caller's line (opened by ComOpen for any port while the fake line is enabled).
void FakeLineEnabled(bool enabled);
void FakeLineBytes(std::string_view bytes, int64_t atMs = -1);
void FakeCarrierLossAt(int64_t atMs);
void FakeSetCarrier(bool on);
void FakeSetCts(bool on);
std::string FakeLineOutput();  // every byte written to the line so far
void FakeClearLineOutput();
int FakeLineWriteCalls();
std::vector<bool> FakeDtrLog();
long FakeLineSpeed();
uint8_t FakeLineControl();
bool FakeLineClosed();
// Whether the line has modem lines (default true: a serial device), and how often the
// door hung it up its own way (which drops the carrier).
void FakeSetModemLines(bool on);
int FakeLineHangUps();
// A caller who stops reading: the line takes no output and each wait for room passes
// its whole timeout.
void FakeSetLineBlocked(bool blocked);
size_t FakeLinePendingInput();  // scripted bytes not yet read by the door

// Child programs: every run is recorded; the handler (if set) plays the child.
// A run on the caller's line has the line's descriptors, or -1 and the relay it was given.
struct FakeRun {
    std::string path;
    std::vector<std::string> args;
    int stdinFd, stdoutFd;
    const LineRelay* relay;
    int64_t timeLimitMs;  // a run on the line: what was left of the caller's time (-1 none)
};
const std::vector<FakeRun>& FakeRuns();
void FakeOnRun(std::function<int(const FakeRun&)> handler);
void FakeOnShell(std::function<int(const std::string& shell)> handler);

// How many times the door has waited (a wait that does not advance the clock is a spin).
int FakeWaitCalls();

// Runs the body until the program ends; returns the exit code, or -1 when it returned.
int FakeRunUntilExit(const std::function<void()>& body);

// The local screen's row y (1..25) as text, and its attribute at column x.
std::string FakeScreenRow(int y);
uint8_t FakeScreenAttr(int x, int y);
