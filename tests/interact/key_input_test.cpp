// DoorGetKey's watch over time, inactivity and carrier on the fake clock, the order in
// which waiting keys are served, and the session clock.
#include "door/interact/key_input.h"

#include "door/interact/caller_keys.h"
#include "door_test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/screen/door_console.h"
#include "door/screen/status_line.h"
#include "interact_fixture.h"
#include "platform/process.h"
#include "platform/wait.h"

namespace {

constexpr const char* kIdleMessage = "Keyboard input time has expired!";
constexpr const char* kTimeMessage = "Sorry, your time has expired!";
constexpr const char* kCarrierMessage = "Loss of Carrier Detected!  Returning to BBS!";

// Every timeout the door blocked with, recorded around the fake wait.
std::vector<int> gWaits;
bool (*gFakeWait)(const int*, int, int) = nullptr;
bool RecordingWait(const int* fds, int count, int timeoutMs) {
    gWaits.push_back(timeoutMs);
    if (gWaits.size() > 100000) throw FakeExit{-2};  // a wait that spins fails, not hangs
    return gFakeWait(fds, count, timeoutMs);
}

// What the caller had been sent when the door paused.
std::string gLineAtPause;
void (*gFakeSleep)(int) = nullptr;
void RecordingSleep(int ms) {
    gLineAtPause = FakeLineOutput();
    gFakeSleep(ms);
}

class KeyInputTest : public InteractTest {
  protected:
    void SetUp() override {
        InteractTest::SetUp();
        gWaits.clear();
        gFakeWait = gClock.waitReadable;
        gClock.waitReadable = RecordingWait;
        gSession.callerName = "JOHN DOE";
        DoorStatusLine();
    }
};

// The end message sits on row 22 once its own line end has scrolled the door's window.
void ExpectEndMessage(const char* message) {
    EXPECT_EQ(FakeScreenRow(22), RowWith({{1, message}}));
    EXPECT_EQ(FakeScreenAttr(1, 22), 0x0E);  // yellow on black
    EXPECT_EQ(FakeScreenRow(21), std::string(80, ' '));
}

struct EndCase {
    const char* name;
    TimeOfDay start;
    int16_t minutesAllowed;
    const char* message;
    int64_t endMs;  // fake time at exit, the 1000 ms pause included
};

// The session starts 130 ms into a second, so a wait that ignores second boundaries ends late.
const EndCase kEnds[] = {
    {"idle for 183 seconds", {10, 0, 0, 0}, 60, kIdleMessage, 183000 + 1000},
    {"minutes used up while waiting", {10, 0, 0, 0}, 2, kTimeMessage, 120000 + 1000},
    {"no minutes at all", {10, 0, 0, 0}, 0, kTimeMessage, 130 + 1000},
    {"limit already pushed below the minutes used", {10, 0, 0, 0}, -10, kTimeMessage, 130 + 1000},
    {"minutes run out across midnight", {23, 59, 0, 0}, 2, kTimeMessage, 120000 + 1000},
    {"idle across midnight", {23, 59, 30, 0}, 60, kIdleMessage, 183000 + 1000},
    {"unlimited time still idles out", {10, 0, 0, 0}, 32767, kIdleMessage, 183000 + 1000},
};

TEST_F(KeyInputTest, EndsTheSessionAtTheExactSecondWithItsMessage) {
    for (const EndCase& c : kEnds) {
        SCOPED_TRACE(c.name);
        FakeInstall();
        FakeSetTime(c.start.hour, c.start.minute, c.start.second);
        gSession.startTime = c.start;
        gSession.minutesAllowed = c.minutesAllowed;
        ConsoleSetWindow(1, 1, kScreenColumns, 23);
        FakeAdvanceMs(130);
        EXPECT_EQ(FakeRunUntilExit([] { DoorGetKey(); }), 0);
        EXPECT_EQ(FakeNowMs(), c.endMs);
        ExpectEndMessage(c.message);
    }
}

TEST_F(KeyInputTest, IdleMinutesRedrawTheStatusLine) {
    EXPECT_EQ(FakeRunUntilExit([] { DoorGetKey(); }), 0);
    EXPECT_EQ(FakeScreenRow(24).substr(65, 14), "Time On  :   3");
    EXPECT_EQ(FakeScreenRow(25).substr(65, 14), "Time Left : 57");
}

// Three idle minutes wake the wait at each idle period and at each new minute on line
// (the status line's clock), and at nothing else.
TEST_F(KeyInputTest, WaitsBlockUntilTheNextMomentThatMattersAndNeverSpin) {
    FakeSetTime(10, 0, 30);  // the minutes on line turn half way through each idle period
    EXPECT_EQ(FakeRunUntilExit([] { DoorGetKey(); }), 0);
    ASSERT_FALSE(gWaits.empty());
    for (int timeout : gWaits) {
        ASSERT_GT(timeout, 0);
        ASSERT_LE(timeout, 61000);
    }
    EXPECT_LE(gWaits.size(), 6u);
    ExpectEndMessage(kIdleMessage);
}

// The menu's own wait ends when the minutes left reach 0 or a key comes, and wakes only for
// what can be due: a limit already passed (minutes left below 0) is not waited for.
TEST_F(KeyInputTest, TheMenusWaitEndsAtTheLastMinuteOrAKeyAndWakesOnlyWhenSomethingIsDue) {
    struct Case {
        const char* name;
        int16_t minutesAllowed;
        int64_t keyAtMs;  // -1: none
        bool keyReady;
        int64_t endMs;
    };
    const Case kCases[] = {
        {"the minutes run out", 2, -1, false, 120000},
        {"a key within the minutes", 5, 100000, true, 100000},
        {"a key with the limit already passed", -3, 100000, true, 100000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DoorTestReset();
        DoorTestStart();
        gWaits.clear();
        gFakeWait = gClock.waitReadable;
        gClock.waitReadable = RecordingWait;
        gSession.minutesAllowed = c.minutesAllowed;
        if (c.keyAtMs >= 0) FakeKeys("k", c.keyAtMs);
        EXPECT_EQ(DoorWaitKeyOrNoMinutes(), c.keyReady);
        EXPECT_EQ(FakeNowMs(), c.endMs);
        EXPECT_LE(gWaits.size(), 4u);
    }
}

TEST_F(KeyInputTest, TheStatusLineShowsEachNewMinuteOnLineWhileWaiting) {
    FakeSetTime(10, 0, 30);
    FakeKeys("x", 45000);  // 15 s into the second minute, before any idle period
    EXPECT_EQ(DoorGetKey(), 'x');
    EXPECT_EQ(FakeScreenRow(24).substr(65, 14), "Time On  :   1");
    EXPECT_EQ(FakeScreenRow(25).substr(65, 14), "Time Left : 59");
}

TEST_F(KeyInputTest, AKeyAfterTwoIdleMinutesIsReturnedAndTheNextCallCountsAfresh) {
    FakeKeys("x", 130000);
    EXPECT_EQ(DoorGetKey(), 'x');
    EXPECT_EQ(FakeNowMs(), 130000);
    EXPECT_EQ(FakeRunUntilExit([] { DoorGetKey(); }), 0);
    EXPECT_EQ(FakeNowMs(), 130000 + 183000 + 1000);
    ExpectEndMessage(kIdleMessage);
}

TEST_F(KeyInputTest, ASysopKeyRestartsTheIdleCount) {
    FakeExtendedKey(kScanF7, 150000);
    EXPECT_EQ(FakeRunUntilExit([] { DoorGetKey(); }), 0);
    EXPECT_EQ(FakeNowMs(), 150000 + 183000 + 1000);
    EXPECT_EQ(gSession.minutesAllowed, 65);
    ExpectEndMessage(kIdleMessage);
}

TEST_F(KeyInputTest, AKeyAlreadyWaitingIsDeliveredBeforeTheTimeIsLookedAt) {
    gSession.minutesAllowed = 0;
    FakeKeys("k");
    EXPECT_EQ(DoorGetKey(), 'k');
    EXPECT_EQ(FakeRunUntilExit([] { DoorGetKey(); }), 0);
    ExpectEndMessage(kTimeMessage);
}

TEST_F(KeyInputTest, F6TwelveTimesAtFiftyMinutesLeftEndsAtTheNextWait) {
    gSession.minutesAllowed = 50;
    for (int i = 0; i < 12; ++i) FakeExtendedKey(kScanF6);
    EXPECT_EQ(FakeRunUntilExit([] { DoorGetKey(); }), 0);
    EXPECT_EQ(gSession.minutesAllowed, -10);
    EXPECT_EQ(FakeScreenRow(25).substr(65, 14), "Time Left :-10");
    EXPECT_EQ(FakeNowMs(), 1000);
    ExpectEndMessage(kTimeMessage);
}

TEST_F(KeyInputTest, TwoByteKeysThatMeanNothingAreNeverReturned) {
    FakeExtendedKey(kScanPgDn);
    FakeExtendedKey(kScanF1);
    FakeKeys(std::string(1, '\0'));  // a lone 0 takes the next byte as its scan code
    FakeKeys("a");
    FakeKeys("b");
    EXPECT_EQ(DoorGetKey(), 'b');
}

TEST_F(KeyInputTest, SessionClockCountsWholeMinutesAcrossMidnight) {
    struct ClockCase {
        TimeOfDay start, now;
        int16_t minutesAllowed;
        int16_t on, left;
    };
    const ClockCase kClock[] = {
        {{10, 0, 0, 0}, {10, 0, 59, 0}, 60, 0, 60},
        {{10, 0, 0, 0}, {10, 1, 0, 0}, 60, 1, 59},
        {{23, 59, 30, 0}, {0, 0, 45, 0}, 60, 1, 59},
        {{10, 0, 0, 0}, {9, 59, 59, 0}, 60, 1439, -1379},  // the span wraps once at midnight
        {{10, 0, 0, 0}, {10, 30, 0, 0}, 32767, 30, 32737},
        {{10, 0, 0, 0}, {10, 30, 0, 0}, -32768, 30, -32768},  // held to 16 bits
    };
    for (const ClockCase& c : kClock) {
        SCOPED_TRACE(testing::Message() << c.now.hour << ":" << c.now.minute << ":" << c.now.second
                                        << " allowed " << c.minutesAllowed);
        gSession.startTime = c.start;
        gSession.minutesAllowed = c.minutesAllowed;
        FakeSetTime(c.now.hour, c.now.minute, c.now.second);
        EXPECT_EQ(DoorMinutesOn(), c.on);
        EXPECT_EQ(DoorMinutesLeft(), c.left);
    }
}

TEST_F(KeyInputTest, LocalSessionNeverLooksAtTheLine) {
    FakeLineEnabled(true);
    TestComOpen(1);  // a line that a local session must ignore
    FakeLineBytes("caller");
    EXPECT_FALSE(DoorKeyReady());
    FakeKeys("s");
    EXPECT_TRUE(DoorKeyReady());
    EXPECT_EQ(DoorGetKey(), 's');
    EXPECT_EQ(FakeLinePendingInput(), 6u);
}

TEST_F(KeyInputTest, BytesOnALineThatALocalSessionIgnoresDoNotKeepTheWaitAwake) {
    FakeLineEnabled(true);
    TestComOpen(1);
    FakeLineBytes(std::string(2000, 'j'));  // more than the receive ring holds
    EXPECT_EQ(FakeRunUntilExit([] { DoorGetKey(); }), 0);
    EXPECT_EQ(FakeNowMs(), 183000 + 1000);
    EXPECT_LE(gWaits.size(), 184u);  // a full ring cannot be waited on: once a second
    ExpectEndMessage(kIdleMessage);
}

class RemoteKeyTest : public KeyInputTest {
  protected:
    void SetUp() override {
        KeyInputTest::SetUp();
        StartRemote(2400, true);
        ProcessSetShutdown([] { ComClose(); });  // the door's shutdown flushes the line
        FakeClearLineOutput();
    }
};

// A caller who stops reading with 300 keys queued: every screen's flush would wait out
// its whole budget, two minutes each. Output that makes no progress for a minute ends
// the call as a lost carrier.
TEST_F(RemoteKeyTest, ACallerWhoStopsReadingIsHungUpAfterAMinuteWithoutProgress) {
    FakeSetLineBlocked(true);
    FakeLineBytes(std::string(300, 'k'));
    const int code = FakeRunUntilExit([] {
        for (;;) {
            DoorWrite(std::string(2000, 'x'));
            (void)DoorGetKey();
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_GE(FakeNowMs(), 60000);
    EXPECT_LE(FakeNowMs(), 62000);
    EXPECT_EQ(FakeScreenRow(22), RowWith({{1, kCarrierMessage}}));
}

TEST_F(RemoteKeyTest, TheLocalKeyIsServedBeforeTheCallersByte) {
    FakeLineBytes("R");
    FakeKeys("L");
    EXPECT_TRUE(DoorKeyReady());
    EXPECT_EQ(DoorGetKey(), 'L');
    EXPECT_EQ(DoorGetKey(), 'R');
}

// Bytes from the line come as the caller's keys: a 0 byte is none, DEL is Backspace, a
// byte of the PC character set is itself, a lone ESC is Escape once its pause is over.
TEST_F(RemoteKeyTest, BytesFromTheLineComeAsTheCallersKeys) {
    FakeLineBytes(std::string("\0\xff\x7f\x1b", 4));
    for (int expected : {0xff, 0x08, 0x1b}) EXPECT_EQ(DoorGetKey(), expected);
    EXPECT_GE(FakeNowMs(), kCallerKeyGapMs);
}

TEST_F(RemoteKeyTest, KeyReadyConsumesNothing) {
    FakeLineBytes("q");
    EXPECT_TRUE(DoorKeyReady());
    EXPECT_TRUE(DoorKeyReady());
    EXPECT_EQ(DoorGetKey(), 'q');
    EXPECT_FALSE(DoorKeyReady());
}

TEST_F(RemoteKeyTest, ACallerByteArrivingLaterWakesTheWaitAtOnce) {
    FakeLineBytes("x", 1234);
    EXPECT_EQ(DoorGetKey(), 'x');
    EXPECT_EQ(FakeNowMs(), 1234);
}

TEST_F(RemoteKeyTest, CarrierAlreadyGoneEndsAtOnceWithoutAPause) {
    FakeSetCarrier(false);
    FakeLineBytes("x");  // not delivered: the carrier test comes first
    EXPECT_EQ(FakeRunUntilExit([] { DoorGetKey(); }), 0);
    EXPECT_EQ(FakeNowMs(), 0);
    ExpectEndMessage(kCarrierMessage);
}

TEST_F(RemoteKeyTest, CarrierLostWhileWaitingEndsAsSoonAsTheWaitWakes) {
    FakeCarrierLossAt(5000);
    EXPECT_EQ(FakeRunUntilExit([] { DoorGetKey(); }), 0);
    EXPECT_EQ(FakeNowMs(), 5000);
    ExpectEndMessage(kCarrierMessage);
}

TEST_F(RemoteKeyTest, TheTimeMessageReachesTheCallerBeforeThePause) {
    gFakeSleep = gClock.sleepMs;
    gClock.sleepMs = RecordingSleep;
    gSession.minutesAllowed = 0;
    EXPECT_EQ(FakeRunUntilExit([] { DoorGetKey(); }), 0);
    // Row 23, an empty line, then the message in yellow (the colour goes out with the text).
    EXPECT_EQ(gLineAtPause, std::string("\x1b[23;1H\r\n\x1b[0;1;33;40m") + kTimeMessage + "\r\n");
}

TEST_F(RemoteKeyTest, WaitForKeyBlocksUntilAKeyAndWatchesTheCarrier) {
    FakeLineBytes("x", 90000);
    FakeSetModemLines(false);  // a line whose hang-up wakes the wait
    DoorWaitForKey();
    EXPECT_EQ(FakeNowMs(), 90000);
    DoorWaitForKey();  // a key is ready: no wait
    EXPECT_EQ(FakeNowMs(), 90000);
    EXPECT_EQ(DoorGetKey(), 'x');
    // A serial device's carrier loss may be no event: its wait ends each second to look at DCD.
    FakeSetModemLines(true);
    FakeLineBytes("y", 94000);
    const size_t waits = gWaits.size();
    while (!DoorKeyReady()) DoorWaitForKey();
    EXPECT_EQ(FakeNowMs(), 94000);
    ASSERT_EQ(gWaits.size() - waits, 4u);
    for (size_t i = waits; i < gWaits.size(); ++i) EXPECT_EQ(gWaits[i], 1000);
    EXPECT_EQ(DoorGetKey(), 'y');
    FakeSetCarrier(false);
    EXPECT_EQ(FakeRunUntilExit([] { DoorWaitForKey(); }), 0);
    ExpectEndMessage(kCarrierMessage);
}

}  // namespace
