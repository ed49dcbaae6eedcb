// The serial port driver against the fake line: port set-up, speed and format values,
// the receive ring, XON/XOFF and CTS holding output, gathered output.
#include "door/line/serial_port.h"
#include "door_test_env.h"

#include <gtest/gtest.h>

#include <string>

#include "door/screen/door_console.h"
#include "door/session/door_session.h"
#include "fake_platform.h"
#include "platform/clock.h"
#include "platform/line_device.h"
#include "platform/wait.h"

namespace {

constexpr double kMsPerTick = 1000.0 / 18.2065;

class SerialPortTest : public ::testing::Test {
  protected:
    // The port is not opened here, because some tests change gSession first or check how the
    // driver behaves while closed.
    void SetUp() override {
        FakeInstall();
        FakeLineEnabled(true);
        gSession.baudRate = 38400;
        gSession.comPort = 1;
    }
    void Open(int16_t port = 1) { TestComOpen(port); }
    std::string ReadAll() {
        std::string got;
        while (ComCharReady()) got.push_back(static_cast<char>(ComReadChar()));
        return got;
    }
};

TEST_F(SerialPortTest, OnlyPortsOneToFourOpenAndOnlyOnce) {
    for (const int16_t port : {int16_t{0}, int16_t{5}, int16_t{-1}}) {
        TestComOpen(port);
        EXPECT_FALSE(gCallerLine.port.portOpen) << port;
    }
    Open(2);
    ASSERT_TRUE(gCallerLine.port.portOpen);
    EXPECT_EQ(gCallerLine.port.portBase, 0x2F8);
    // An open port ignores a second open, so the base address of port 2 stays.
    Open(1);  // already open: nothing changes
    EXPECT_EQ(gCallerLine.port.portBase, 0x2F8);
    FakeLineEnabled(false);
    ComClose();
    TestComOpen(1);
    EXPECT_FALSE(gCallerLine.port.portOpen);  // a line that cannot be opened leaves the port closed
}

TEST_F(SerialPortTest, PortTableAndNonStandardIrq) {
    struct Case {
        int16_t port, irq;
        uint16_t base;
        uint8_t vector, mask;
        uint16_t picBase;
        bool slave;
    };
    // An IRQ of 0 means the port's usual one, 4 for ports 1 and 3 and 3 for ports 2 and 4. Up to
    // IRQ 7 the vector is 8 + irq and the mask 1 << irq. From 8 on the second controller at A0
    // serves it: IRQ 10 gives vector 70 + 2 = 72 and mask 1 << 2 = 04.
    const Case kCases[] = {
        {1, 0, 0x3F8, 0x0C, 0x10, 0x20, false}, {2, 0, 0x2F8, 0x0B, 0x08, 0x20, false},
        {3, 0, 0x3E8, 0x0C, 0x10, 0x20, false}, {4, 0, 0x2E8, 0x0B, 0x08, 0x20, false},
        {2, 5, 0x2F8, 0x0D, 0x20, 0x20, false}, {1, 10, 0x3F8, 0x72, 0x04, 0xA0, true},
        {4, 7, 0x2E8, 0x0F, 0x80, 0x20, false}, {3, 8, 0x3E8, 0x70, 0x01, 0xA0, true},
        {1, 15, 0x3F8, 0x77, 0x80, 0xA0, true}, {2, 1, 0x2F8, 0x09, 0x02, 0x20, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "port " << c.port << " irq " << c.irq);
        // The port has to be closed and its state cleared, or the next open would be ignored and
        // the values of the case before would be compared.
        ComClose();
        ComResetState();
        gSession.nonstandardIrq = c.irq;
        Open(c.port);
        EXPECT_EQ(gCallerLine.port.portBase, c.base);
        EXPECT_EQ(gCallerLine.port.portVector, c.vector);
        EXPECT_EQ(gCallerLine.port.picMask, c.mask);
        EXPECT_EQ(gCallerLine.port.picBase, c.picBase);
        EXPECT_EQ(gCallerLine.port.slavePic, c.slave);
    }
}

TEST_F(SerialPortTest, DivisorIsTheRateInto115200AndTheDeviceGetsItsSpeed) {
    struct Case {
        int32_t rate;
        uint16_t divisor;
        long deviceSpeed;
    };
    // 115200 is 1C200 in hex and keeps C200 (49664) in 16 bits, so a rate of 1 gives that divisor.
    // The device is then told 115200 / 49664, which is 2 in whole numbers.
    const Case kCases[] = {
        {38400, 3, 38400}, {19200, 6, 19200},
        {9600, 12, 9600},  {2400, 48, 2400},
        {300, 384, 300},   {23040, 5, 23040},
        {50, 2304, 50},    {1, 0xC200, 115200 / 0xC200},  // 115200 has its low 16 bits kept
    };
    Open();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rate);
        ComSetBaud(c.rate);
        EXPECT_EQ(gCallerLine.port.divisor, c.divisor);
        EXPECT_EQ(FakeLineSpeed(), c.deviceSpeed);
    }
    EXPECT_EQ(gCallerLine.port.divisor & 0xFF, 0x00);
    ComSetBaud(300);
    EXPECT_EQ(gCallerLine.port.divisor >> 8, 1);  // high byte 1, low byte 0x80
    EXPECT_EQ(gCallerLine.port.divisor & 0xFF, 0x80);
    // A rate of 0 has no divisor; the call leaves both the driver and the device at 300.
    ComSetBaud(0);
    EXPECT_EQ(gCallerLine.port.divisor, 384);
    EXPECT_EQ(FakeLineSpeed(), 300);
}

TEST_F(SerialPortTest, LineControlFromDataBitsParityAndStopBits) {
    struct Case {
        int16_t data, parity, stop;
        int value;  // -1: the call changes nothing
    };
    // Parity 1 is even (18) and 2 is odd (08), and a second stop bit adds 04. So 7,1,1 is 02 + 18
    // = 1A and 8,2,2 is 03 + 04 + 08 = 0F. One value out of range refuses the whole call.
    const Case kCases[] = {
        {8, 0, 1, 0x03}, {7, 1, 1, 0x1A}, {8, 2, 2, 0x0F}, {5, 0, 1, 0x00},
        {6, 2, 1, 0x09}, {8, 3, 1, -1},   {8, -1, 1, -1},  {4, 0, 1, -1},
        {9, 0, 1, -1},   {8, 0, 0, -1},   {8, 0, 3, -1},
    };
    Open();
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.data << "," << c.parity << "," << c.stop);
        // Sets a known value before each case, so a refused call can be told from one that wrote
        // something.
        ComSetLine(5, 1, 2);  // 0x1C, a value none of the cases gives
        ComSetLine(c.data, c.parity, c.stop);
        const int want = c.value < 0 ? 0x1C : c.value;
        EXPECT_EQ(gCallerLine.port.lineControl, want);
        EXPECT_EQ(FakeLineControl(), want);
    }
}

TEST_F(SerialPortTest, SetParamsOnlyWhileOpen) {
    // On a closed port the call must leave the starting values, no divisor and 8 data bits without
    // parity.
    ComSetParams(2400, 7, 1, 1);
    EXPECT_EQ(gCallerLine.port.divisor, 0);
    EXPECT_EQ(gCallerLine.port.lineControl, 0x03);
    Open();
    ComSetParams(2400, 7, 1, 1);
    EXPECT_EQ(gCallerLine.port.divisor, 48);
    EXPECT_EQ(FakeLineSpeed(), 2400);
    EXPECT_EQ(FakeLineControl(), 0x1A);
}

TEST_F(SerialPortTest, FifoControlValues) {
    // Only the trigger levels 1, 4, 8 and 14 exist. They fill the top two bits, and the low bit
    // switches the FIFO on: 8 gives 80 + 01. Another level gives 0, which leaves the FIFO off.
    const std::pair<int16_t, uint8_t> kCases[] = {{1, 0x01}, {4, 0x41}, {8, 0x81},  {14, 0xC1},
                                                  {0, 0x00}, {2, 0x00}, {-1, 0x00}, {16, 0x00}};
    for (const auto& [level, value] : kCases) {
        ComSetFifo(level);
        EXPECT_EQ(gCallerLine.port.fifoControl, value) << level;
    }
    Open();
    // Opening chooses level 14, and closing switches the FIFO off again.
    EXPECT_EQ(gCallerLine.port.fifoControl, 0xC1);
    ComClose();
    EXPECT_EQ(gCallerLine.port.fifoControl, 0x00);
}

TEST_F(SerialPortTest, CloseFlushesLeavesDtrAloneAndHappensOnce) {
    Open();
    ComSendString("bye");
    ComClose();
    EXPECT_EQ(FakeLineOutput(), "bye");
    EXPECT_TRUE(FakeLineClosed());
    // No change of DTR is logged, so closing the port does not hang up on the caller.
    EXPECT_TRUE(FakeDtrLog().empty());
    EXPECT_FALSE(gCallerLine.port.portOpen);
    ComSendString("late");
    ComClose();
    EXPECT_EQ(FakeLineOutput(), "bye");
}

TEST_F(SerialPortTest, EmptyRingReadsFFFFAndLeavesTheIndicesAlone) {
    Open();
    FakeLineBytes("ab");
    EXPECT_EQ(ComReadChar(), 'a');
    EXPECT_EQ(ComReadChar(), 'b');
    const uint16_t head = gCallerLine.port.rxHead, tail = gCallerLine.port.rxTail;
    // FFFF lies outside the range of a byte, so an empty ring cannot be confused with a received
    // FF.
    EXPECT_EQ(ComReadChar(), 0xFFFF);
    EXPECT_FALSE(ComCharReady());
    EXPECT_EQ(gCallerLine.port.rxHead, head);
    EXPECT_EQ(gCallerLine.port.rxTail, tail);
}

TEST_F(SerialPortTest, AFullRingLeavesTheRestWithTheDeviceInOrder) {
    Open();
    std::string sent;
    for (int i = 0; i < 3000; ++i) sent.push_back(static_cast<char>('A' + i % 23));
    FakeLineBytes(sent);
    ASSERT_TRUE(ComCharReady());
    // One of the 1024 slots stays empty, because equal indices mean an empty ring. The mask keeps
    // the difference right after the head has wrapped past the tail.
    EXPECT_EQ((gCallerLine.port.rxHead - gCallerLine.port.rxTail) & 1023,
              1023);  // full, never wrapped onto itself
    EXPECT_EQ(FakeLinePendingInput(), 3000u - 1023u);
    // Reading part of the ring and looking again takes only as many as there is room for.
    for (int i = 0; i < 10; ++i) (void)ComReadChar();
    ASSERT_TRUE(ComCharReady());
    // Ten bytes read make ten slots free, so the driver has now taken 1023 + 10.
    EXPECT_EQ(FakeLinePendingInput(), 3000u - 1033u);
    // Stands for the ten bytes that were read and thrown away above.
    std::string got = sent.substr(0, 10);
    got += ReadAll();
    EXPECT_EQ(got, sent);
}

TEST_F(SerialPortTest, XonAndXoffNeverReachTheRing) {
    Open();
    // The string is split because a hex escape runs on as long as hex digits follow: written in
    // one piece, the b would become part of the number.
    FakeLineBytes(
        "a\x13"
        "b\x11\x13\x13"
        "c\x11");
    EXPECT_EQ(ReadAll(), "abc");
    EXPECT_FALSE(gCallerLine.port.xoffReceived);
    FakeLineBytes("d\x13");
    EXPECT_EQ(ReadAll(), "d");
    EXPECT_TRUE(gCallerLine.port.xoffReceived);
}

TEST_F(SerialPortTest, XoffHoldsOutputUntilXonAnyOtherByteOrCarrierLoss) {
    struct Case {
        const char* what;
        const char* later;  // what the caller sends at 5 s; nullptr: the carrier goes then
        const char* inRing;
    };
    const Case kCases[] = {
        {"XON", "\x11", ""},
        {"another byte", "k", "k"},
        {"carrier loss", nullptr, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        FakeInstall();
        FakeLineEnabled(true);
        gSession.baudRate = 38400;
        Open();
        FakeLineBytes("\x13");
        (void)ComCharReady();
        // The XOFF has been taken in by the check before this line, so the hold is in force when
        // the text is queued.
        ComSendString("menu");
        if (c.later != nullptr) {
            FakeLineBytes(c.later, 5000);
        } else {
            FakeCarrierLossAt(5000);
        }
        ComFlush();
        EXPECT_EQ(FakeLineOutput(), "menu");
        // The release comes at 5 s in each case. Another byte ends the hold as XON does but is
        // also kept as input, while XON itself never shows up in the ring.
        EXPECT_EQ(FakeNowMs(), 5000);  // held until then, and not a moment longer
        EXPECT_EQ(ReadAll(), c.inRing);
    }
}

TEST_F(SerialPortTest, XoffBehindAFullRingStillHoldsOutput) {
    Open();
    // 1023 bytes fill the ring, so the XOFF can be seen only if the driver goes on looking at
    // bytes it has no room to store.
    FakeLineBytes(std::string(1023, 'x') + "\x13" + "y");
    FakeLineBytes("\x11", 2000);
    ASSERT_TRUE(ComCharReady());
    ComSendString("out");
    ComFlush();
    // The byte after the XOFF ends the hold at once, and waits for room in the ring.
    EXPECT_EQ(FakeNowMs(), 0);
    EXPECT_EQ(FakeLineOutput(), "out");
    const std::string got = ReadAll();
    EXPECT_EQ(got, std::string(1023, 'x') + "y");

    // The second half needs an empty ring and a clock at zero. Without the y behind the XOFF, only
    // the XON at 2000 ms ends the hold.
    ComResetState();
    FakeInstall();
    FakeLineEnabled(true);
    Open();
    FakeLineBytes(std::string(1023, 'x') + "\x13");
    FakeLineBytes("\x11", 2000);
    ASSERT_TRUE(ComCharReady());
    ComSendString("out");
    ComFlush();
    EXPECT_EQ(FakeNowMs(), 2000);  // the XOFF behind the full ring was seen
    EXPECT_EQ(FakeLineOutput(), "out");
    EXPECT_EQ(ReadAll(), std::string(1023, 'x'));
}

TEST_F(SerialPortTest, WithCtsLowEachByteCostsTheBudgetAndIsDropped) {
    Open();
    FakeSetCts(false);
    ComSendString("AB");
    ComFlush();
    EXPECT_EQ(FakeLineOutput(), "");
    // The budget is 2160 ticks, about 118.6 s for each byte, so two bytes take about 237 s. The
    // driver checks in steps, hence a tolerance of 250 ms per byte.
    EXPECT_NEAR(static_cast<double>(FakeNowMs()), 2 * 2160 * kMsPerTick, 2 * 250.0);
    FakeSetCts(true);
    const int64_t before = FakeNowMs();
    ComSendString("C");
    ComFlush();
    EXPECT_EQ(FakeLineOutput(), "C");
    // With CTS up the next byte goes without a wait: the bytes dropped before leave no delay
    // behind.
    EXPECT_EQ(FakeNowMs(), before);
}

// CTS comes up while a byte waits for it: the byte goes, within its budget.
TEST_F(SerialPortTest, CtsRaisedWithinTheBudgetSendsTheByte) {
    Open();
    FakeSetCts(false);
    // The clock holds plain function pointers, and a lambda that captures something cannot become
    // one. A static variable can be used without a capture.
    static void (*fakeSleep)(int);
    fakeSleep = gClock.sleepMs;
    gClock.sleepMs = [](int ms) {
        fakeSleep(ms);
        // CTS rises at 30 s, well inside the budget of about 118 s for the first byte, so neither
        // byte is dropped. The upper limit below allows for one more waiting step.
        if (FakeNowMs() >= 30'000) FakeSetCts(true);
    };
    ComSendString("AB");
    ComFlush();
    EXPECT_EQ(FakeLineOutput(), "AB");
    EXPECT_GE(FakeNowMs(), 30'000);
    EXPECT_LT(FakeNowMs(), 30'300);
}

TEST_F(SerialPortTest, OutputIsGatheredIntoOneWriteAndFlushedBeforeAWait) {
    gSession.ansiGraphics = true;
    Open();
    for (int row = 0; row < 20; ++row) {
        DoorSetColor(static_cast<int16_t>(9 + row % 6), 1);
        DoorWriteLn("A line of the menu, in its own colour");
    }
    EXPECT_EQ(FakeLineWriteCalls(), 0);
    // A wait of 0 ms still flushes first, so the caller sees the whole menu before the door waits
    // for his answer.
    ComWaitLine(0);
    EXPECT_EQ(FakeLineWriteCalls(), 1);
    // The text alone is 37 characters a line; the colour sequences and line ends come on top.
    EXPECT_GT(FakeLineOutput().size(), 20u * 37u);
    ComWaitLine(0);
    EXPECT_EQ(FakeLineWriteCalls(), 1);  // nothing new, no write
}

TEST_F(SerialPortTest, NothingIsSentWhileClosed) {
    // Text sent to a closed port is dropped, not kept: opening the port later must not bring it
    // out.
    ComSendString("lost");
    ComFlush();
    Open();
    ComFlush();
    EXPECT_EQ(FakeLineOutput(), "");
    EXPECT_EQ(FakeLineWriteCalls(), 0);
}

}  // namespace
