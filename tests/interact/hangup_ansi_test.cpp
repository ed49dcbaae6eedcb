// Modem strings, the timed wait for a byte, the hang-up and the ANSI probe, on the fake
// line with the fake clock; every byte written is noted with the time it went out.
#include "door/interact/hangup_ansi.h"
#include "door_test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/line/modem.h"
#include "door/line/serial_port.h"
#include "door/session/door_session.h"
#include "fake_platform.h"
#include "platform/console.h"
#include "platform/line_device.h"
#include "platform/process.h"

namespace {

// Checks modem strings, ComWaitChar, DoorHangUp and DoorDetectAnsi by what they write and when, on
// a clock that the fakes advance. SetUp wraps the fake line device: TimedWrite stamps each byte
// before passing it on, and DtrThatHangsUp can drop the carrier when DTR falls. Waits are counted
// in timer ticks of about 54.9 ms, so their expected ends are compared with a tolerance of a tick
// or two. Loops that compare absolute times call SetUp again for each case to start from a fresh
// clock and log.
constexpr double kMsPerTick = 1000.0 / 18.2065;

struct TimedByte {
    int64_t atMs;
    char byte;
};
std::vector<TimedByte> gWrites;
// A copy of the fake device with write and setDtr replaced. gLineDevice points at it during a
// test, and gFakeWrite and gFakeSetDtr keep the functions it forwards to.
LineDevice gTimedLine;
int (*gFakeWrite)(const uint8_t*, int);
void (*gFakeSetDtr)(bool);
bool gModemHangsUpOnDtr = false;
int gShutdowns = 0;

int TimedWrite(const uint8_t* data, int length) {
    for (int i = 0; i < length; ++i) gWrites.push_back({FakeNowMs(), static_cast<char>(data[i])});
    return gFakeWrite(data, length);
}
void DtrThatHangsUp(bool on) {
    gFakeSetDtr(on);
    // With the flag off, as SetUp leaves it, the modem ignores DTR and the carrier stays until a
    // test takes it away.
    if (!on && gModemHangsUpOnDtr) FakeSetCarrier(false);
}

std::string Written() {
    std::string s;
    for (const TimedByte& w : gWrites) s.push_back(w.byte);
    return s;
}

class HangUpAnsiTest : public ::testing::Test {
  protected:
    // The order matters: the port is opened on the plain fake, then the device is copied and
    // wrapped. Repeated calls rely on FakeInstall putting its own device back; if gLineDevice
    // still pointed at gTimedLine, gFakeWrite would become TimedWrite and call itself without end.
    void SetUp() override {
        FakeInstall();
        FakeLineEnabled(true);
        ConsoleSetWindow(1, 1, kScreenColumns, 23);
        gSession.baudRate = 38400;
        gSession.comPort = 1;
        gSession.ansiGraphics = false;
        TestComOpen(1);
        gTimedLine = *gLineDevice;
        gFakeWrite = gTimedLine.write;
        gFakeSetDtr = gTimedLine.setDtr;
        gTimedLine.write = TimedWrite;
        gTimedLine.setDtr = DtrThatHangsUp;
        gLineDevice = &gTimedLine;
        gWrites.clear();
        gModemHangsUpOnDtr = false;
        gShutdowns = 0;
        ProcessSetShutdown([] { ++gShutdowns; });
    }
};

TEST_F(HangUpAnsiTest, ModemStringNotationAndItsPauses) {
    struct Case {
        const char* text;
        std::string sent;
        int64_t ms;
    };
    // Each character costs 50 ms and a tilde 550 ms, sending nothing. A caret and the character
    // after it count as one: ^M is 0x0D and ^[ is 0x1B. A caret at the very end sends nothing but
    // still takes its 50 ms. The last case adds up to 1650 + 150 + 1650 + 250 = 3700 ms.
    const Case kCases[] = {
        {"~", "", 550},   {"AT", "AT", 100},
        {"^M", "\r", 50}, {"AT^", "AT", 150},
        {"^", "", 50},    {"^[x", "\x1bx", 100},
        {"", "", 0},      {"~~~+++~~~ATH0^M", "+++ATH0\r", 3 * 550 + 3 * 50 + 3 * 550 + 5 * 50},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        gWrites.clear();
        const int64_t start = FakeNowMs();
        ComSendModemString(c.text);
        EXPECT_EQ(Written(), c.sent);
        EXPECT_EQ(FakeNowMs() - start, c.ms);
    }
}

TEST_F(HangUpAnsiTest, HangUpCommandGoesOutWithGuardTimesAroundThePlusSigns) {
    const int64_t start = FakeNowMs();
    ComSendModemString("~~~+++~~~ATH0^M");
    ASSERT_EQ(Written(), "+++ATH0\r");
    // The 50 ms follow each byte: the first plus goes out after three tildes at 1650, the third at
    // 1750, and the A at 1750 + 50 + 1650 = 3450. The size check above keeps the index within
    // these eight entries.
    const int64_t kExpected[] = {1650, 1700, 1750, 3450, 3500, 3550, 3600, 3650};
    for (size_t i = 0; i < gWrites.size(); ++i) {
        EXPECT_EQ(gWrites[i].atMs - start, kExpected[i]) << i;
    }
}

TEST_F(HangUpAnsiTest, WaitCharReturnsAWaitingByteAtOnceElseMinusOneAfterItsTicks) {
    FakeLineBytes("k");
    EXPECT_EQ(ComWaitChar(3), 'k');
    EXPECT_EQ(FakeNowMs(), 0);
    FakeLineBytes("\xE9", 2000);
    EXPECT_EQ(ComWaitChar(3), 0xE9);  // the byte, not a negative number
    EXPECT_EQ(FakeNowMs(), 2000);

    struct Case {
        uint16_t seconds;
        int ticks;
    };
    // The wait is 18 ticks per second asked for, so 3 seconds give 54 ticks or about 2966 ms. It
    // may start anywhere between two ticks, hence the tolerance of one tick.
    for (const Case& c : {Case{1, 18}, Case{3, 54}, Case{6, 108}}) {
        SCOPED_TRACE(c.seconds);
        const int64_t start = FakeNowMs();
        EXPECT_EQ(ComWaitChar(c.seconds), -1);
        EXPECT_NEAR(static_cast<double>(FakeNowMs() - start), c.ticks * kMsPerTick, kMsPerTick);
    }
    const int64_t start = FakeNowMs();
    EXPECT_EQ(ComWaitChar(0), -1);  // at the first tick change
    EXPECT_LE(static_cast<double>(FakeNowMs() - start), kMsPerTick + 1);
}

TEST_F(HangUpAnsiTest, WaitCharEndsTheProgramOnCarrierLossThroughTheShutdown) {
    FakeCarrierLossAt(1500);
    EXPECT_EQ(FakeRunUntilExit([] { (void)ComWaitChar(6); }), 0);
    EXPECT_EQ(gShutdowns, 1);
    EXPECT_EQ(FakeNowMs(), 1500);
}

// A key at the local keyboard is not a byte from the line: it neither ends the wait nor gets
// consumed. 18 ticks last about 989 ms, and 900 leaves room for a partial first tick.
TEST_F(HangUpAnsiTest, WaitCharKeepsKeysQueuedAndStillWaitsItsTime) {
    FakeKeys("x");
    EXPECT_EQ(ComWaitChar(1), -1);
    EXPECT_GT(FakeNowMs(), 900);
    EXPECT_TRUE(ConsoleKeyPressed());
}

TEST_F(HangUpAnsiTest, HangUpOnAModemThatDropsCarrierWithDtr) {
    gModemHangsUpOnDtr = true;
    ComSendString("Goodbye");
    DoorHangUp();
    EXPECT_EQ(FakeDtrLog(), (std::vector<bool>{false, true}));
    EXPECT_EQ(Written(), "Goodbye");  // sent before DTR fell; no command text
    EXPECT_LT(FakeNowMs(), 300);      // the carrier went at once
}

TEST_F(HangUpAnsiTest, HangUpSendsTheCommandWhenTheCarrierOutlastsTheFirstWait) {
    // About 9887 ms, waited once after DTR falls and once more after the command if the carrier is
    // still there.
    const double wait = 180 * kMsPerTick;
    const double command = 3700;  // "~~~+++~~~ATH0^M" with its pauses
    struct Case {
        const char* what;
        double carrierLossAt;  // -1: never
        std::string sent;
        double endMs;
    };
    const Case kCases[] = {
        {"carrier gone within the first wait", 4000, "", 4000},
        {"modem answers ATH0", wait + command + 500, "+++ATH0\r", wait + command + 500},
        {"modem ignores everything", -1, "+++ATH0\r", 2 * wait + command},
    };
    // With the modem ignoring everything, the end comes at 2 * 9887 + 3700, about 23473 ms. The
    // tolerance allows one tick for each of the two waits.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.carrierLossAt >= 0) FakeCarrierLossAt(static_cast<int64_t>(c.carrierLossAt));
        DoorHangUp();
        EXPECT_EQ(FakeDtrLog(), (std::vector<bool>{false, true}));
        EXPECT_EQ(Written(), c.sent);
        EXPECT_NEAR(static_cast<double>(FakeNowMs()), c.endMs, 2 * kMsPerTick + 1);
    }
}

TEST_F(HangUpAnsiTest, NoCallerNoHangUpAndNoProbe) {
    gSession.baudRate = 0;
    DoorHangUp();
    // Without a caller the probe answers true at once, without writing or waiting.
    EXPECT_TRUE(DoorDetectAnsi());
    EXPECT_TRUE(FakeDtrLog().empty());
    ComFlush();
    EXPECT_EQ(Written(), "");
    EXPECT_EQ(FakeNowMs(), 0);
}

TEST_F(HangUpAnsiTest, ProbeSendsSixteenBytesAndJudgesTheFirstByteOfTheAnswer) {
    // ESC[6n asks an ANSI terminal for its cursor position. The four "\b \b" groups wipe the up to
    // four characters that a terminal without ANSI would print instead.
    const std::string kProbe = "\x1b[6n\b \b\b \b\b \b\b \b";
    ASSERT_EQ(kProbe.size(), 16u);
    struct Case {
        const char* what;
        int32_t baud;
        const char* before;  // waiting before the probe, discarded
        const char* answer;  // nullptr: no answer
        bool ansi;
        // Checked when there is no answer; doneTicks and left are checked when ansi is true, so
        // left must not be null in those cases.
        double waitTicks;  // how long the first byte is waited for
        double doneTicks;  // when the probe is done, in ticks after the answer arrived
        const char* left;  // what the probe leaves to be read as keys
    };
    // The first byte decides: ESC means ANSI, and anything else, or silence, means none. At 1200
    // baud the wait is 108 ticks, at the faster speeds 54. After ESC the report is read up to its
    // R, so a q behind it stays readable; without an R, reading stops after 18 ticks.
    const Case kCases[] = {
        {"no answer at 1200", 1200, "", nullptr, false, 108, 0, ""},
        {"no answer at 2400", 2400, "", nullptr, false, 54, 0, ""},
        {"no answer at 38400", 38400, "", nullptr, false, 54, 0, ""},
        {"a report ends at its R", 38400, "", "\x1b[12;40R", true, 0, 0, ""},
        {"a report after typed keys", 2400, "junk", "\x1b[1;1R", true, 0, 0, ""},
        {"a key typed after the report is kept", 38400, "", "\x1b[12;40Rq", true, 0, 0, "q"},
        {"a report that stays incomplete ends after a second", 38400, "", "\x1b[12;4", true, 0, 18,
         ""},
        {"a key instead", 38400, "", "q\x1b[12;40R", false, 0, 0, nullptr},
        {"a report without numbers is read whole", 38400, "", "\x1b[;Rq", true, 0, 0, "q"},
        {"a report of three numbers is read whole", 38400, "", "\x1b[1;1;1Rq", true, 0, 0, "q"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        SetUp();
        gSession.baudRate = c.baud;
        if (*c.before != 0) FakeLineBytes(c.before);
        if (c.answer != nullptr) FakeLineBytes(c.answer, 300);
        const bool ansi = DoorDetectAnsi();
        EXPECT_EQ(ansi, c.ansi);
        EXPECT_EQ(Written(), kProbe);
        if (c.answer == nullptr) {
            EXPECT_NEAR(static_cast<double>(FakeNowMs()), c.waitTicks * kMsPerTick, kMsPerTick);
        }
        if (c.ansi) {
            EXPECT_NEAR(static_cast<double>(FakeNowMs()), 300 + c.doneTicks * kMsPerTick,
                        kMsPerTick);
            std::string left;
            while (ComCharReady()) left.push_back(static_cast<char>(ComReadChar()));
            EXPECT_EQ(left, c.left);
            EXPECT_EQ(FakeLinePendingInput(), 0u);
        }
    }
}

// Gaps of 100 ms inside the report do not end it; the probe finishes when the R arrives at 500 ms.
TEST_F(HangUpAnsiTest, ProbeReadsAReportSplitAcrossReads) {
    FakeLineBytes("\x1b[1", 300);
    FakeLineBytes("2;4", 400);
    FakeLineBytes("0R", 500);
    EXPECT_TRUE(DoorDetectAnsi());
    EXPECT_NEAR(static_cast<double>(FakeNowMs()), 500, kMsPerTick);
    EXPECT_FALSE(ComCharReady());
}

TEST_F(HangUpAnsiTest, ProbeEndsTheProgramWhenTheCarrierGoes) {
    FakeCarrierLossAt(1000);
    EXPECT_EQ(FakeRunUntilExit([] { (void)DoorDetectAnsi(); }), 0);
    EXPECT_EQ(gShutdowns, 1);
}

}  // namespace
