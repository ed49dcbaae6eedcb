// A transfer program relayed to a caller who takes nothing: the relay ends it after a
// minute without progress, a minute of the door's clock (here the fake one).
#include <gtest/gtest.h>

#include <string>

#include "fake_platform.h"
#include "platform/clock.h"
#include "platform/line_device.h"
#include "platform/process.h"

namespace {

const Process kLinuxProcess = gProcess;  // taken before any test installs the fake one

constexpr int64_t kStepMs = 20000;  // fake time that passes at each look at the line
int gLooks = 0;
int64_t gFirstOfferMs = -1;  // when the relay first had output for the caller

int ReadNothing(uint8_t*, int) {
    return 0;
}
int TakeNothing(const uint8_t*, int) {
    if (gFirstOfferMs < 0) gFirstOfferMs = FakeNowMs();
    return 0;
}
bool NeverWritable(int) {
    return false;
}
// Each look at the carrier is a while later: the relay sees time pass without a wait of
// its own on the fake clock.
bool CarrierUp() {
    ++gLooks;
    FakeAdvanceMs(kStepMs);
    return true;
}
bool Yes() {
    return true;
}
void Nothing() {}
void SetNothing(bool) {}
void SpeedNothing(long) {}
void ControlNothing(uint8_t) {}
int NoFd() {
    return -1;
}

LineDevice gSilentCaller = {ReadNothing, TakeNothing,  NeverWritable,  CarrierUp, Yes,
                            SetNothing,  SpeedNothing, ControlNothing, NoFd,      NoFd,
                            Nothing,     Yes,          Nothing};

int PassThrough(uint8_t*, int count, std::string&) {
    return count;
}
void Append(const uint8_t* bytes, int count, std::string& out) {
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}
const LineRelay kRelay = {PassThrough, Append};

TEST(ProcessRelay, ACallerWhoTakesNothingForAMinuteOfTheDoorsClockEndsTheProgram) {
    FakeInstall();
    gProcess.runOnLine = kLinuxProcess.runOnLine;
    gLineDevice = &gSilentCaller;
    gLooks = 0;
    gFirstOfferMs = -1;
    const int status =
        gProcess.runOnLine("/bin/sh", {"-c", "while :; do echo transfer; done"}, &kRelay, -1);
    gLineDevice = nullptr;
    EXPECT_NE(status, 0);  // ended by the door, not by itself
    ASSERT_GE(gFirstOfferMs, 0);
    // However long the program took to start, the minute counts from the first output the
    // caller did not take.
    EXPECT_GE(FakeNowMs() - gFirstOfferMs, 60000);
    EXPECT_LE(FakeNowMs() - gFirstOfferMs, 60000 + 2 * kStepMs);
    EXPECT_GE(gLooks, 60000 / kStepMs);
}

}  // namespace
