// The sysop keys on a console that may be the caller's own terminal: from its keyboard F6,
// F7, F9, F10, Alt-D and the break key do nothing; a watcher's keyboard is the sysop's.
#include <gtest/gtest.h>

#include "door/interact/key_input.h"
#include "door_test_env.h"
#include "interact_fixture.h"
#include "platform/console.h"
#include "platform/process.h"

namespace {

class SysopKeysTest : public InteractTest {
  protected:
    void SetUp() override {
        InteractTest::SetUp();
        gSession.callerName = "JOHN DOE";
        gSession.minutesAllowed = 60;
        gSession.shellAllowed = true;
    }
    // The next key DoorGetKey returns, or the exit code when it ended the program.
    static int NextKey() {
        int key = -1;
        const int ended = FakeRunUntilExit([&] { key = DoorGetKey(); });
        return ended == -1 ? key : 1000 + ended;
    }
};

TEST_F(SysopKeysTest, OffTheLocalKeyboardsSysopKeysAndBreakDoNothing) {
    gSession.sysopKeysOff = true;
    ConsoleSetBreakKey(false);
    for (const uint8_t scan : {kScanF6, kScanF7, kScanF7, kScanF9, kScanF10, kScanAltD}) {
        FakeExtendedKey(scan);
    }
    ConsoleRaiseBreak();
    FakeKeys("k");
    EXPECT_EQ(NextKey(), 'k') << "a sysop key ended the door or was returned";
    EXPECT_EQ(gSession.minutesAllowed, 60);
    EXPECT_FALSE(gSession.chatActive);
    EXPECT_TRUE(FakeRuns().empty()) << "a shell ran";

    // The watcher's keyboard is the sysop's own.
    ConsoleQueueExtendedKey(kScanF7, KeyOrigin::kWatcher);
    FakeKeys("w");
    EXPECT_EQ(NextKey(), 'w');
    EXPECT_EQ(gSession.minutesAllowed, 65);
}

TEST_F(SysopKeysTest, OnTheyActAsAlways) {
    FakeExtendedKey(kScanF7);
    FakeKeys("k");
    EXPECT_EQ(NextKey(), 'k');
    EXPECT_EQ(gSession.minutesAllowed, 65);
    ConsoleRaiseBreak();
    FakeKeys("x");
    EXPECT_EQ(NextKey(), 1000 + 255);
    DoorTestStart();
    FakeExtendedKey(kScanF9);
    EXPECT_EQ(NextKey(), 1000);
}

}  // namespace
