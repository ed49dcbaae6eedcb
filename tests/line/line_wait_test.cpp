// Waits that leave waiting input alone still sleep: a byte from the caller or a key in the
// queue must not turn them into a spin.
#include <gtest/gtest.h>

#include "door/line/serial_port.h"
#include "door/session/door_session.h"
#include "door_test_env.h"
#include "fake_platform.h"
#include "platform/console.h"

namespace {

class LineWaitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeInstall();
        FakeLineEnabled(true);
        gSession.baudRate = 2400;
        gSession.comPort = 1;
        TestComOpen(1);
        ASSERT_TRUE(gCallerLine.port.portOpen);
    }
};

TEST_F(LineWaitTest, ALocalKeyWaitSleepsWhileACallersByteWaitsUnread) {
    FakeLineBytes("x");
    FakeKeys("k", 5000);
    const int waits = FakeWaitCalls();
    EXPECT_EQ(ConsoleReadKey(), 'k');
    EXPECT_GE(FakeNowMs(), 5000);
    EXPECT_LT(FakeWaitCalls() - waits, 40) << "about 20 waits of a quarter second";
}

TEST_F(LineWaitTest, AWaiterThatLeavesInputAloneSleepsEveryTimeButTheFirst) {
    FakeLineBytes("x");
    FakeKeys("k");
    ComWaitLine(250);  // takes the byte into the ring and the key into the queue: new input
    const int64_t start = FakeNowMs();
    for (int i = 0; i < 20; ++i) ComWaitLine(250);
    EXPECT_EQ(FakeNowMs() - start, 20 * 250);
    EXPECT_TRUE(ComCharReady());
    EXPECT_TRUE(ConsoleKeyPressed());
}

TEST_F(LineWaitTest, InputArrivingDuringTheWaitEndsItAtOnce) {
    FakeLineBytes("y", 100);
    const int64_t start = FakeNowMs();
    ComWaitLine(250);
    EXPECT_EQ(FakeNowMs() - start, 100);
    EXPECT_TRUE(ComCharReady());
}

}  // namespace
