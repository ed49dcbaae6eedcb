// The telnet layer: commands out of the input whole or split at any byte, answers to
// negotiation, 0xFF doubled on output, and stepping aside for a transfer program.
#include "door/line/telnet.h"
#include "door_test_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "door/line/serial_port.h"
#include "door/session/door_session.h"
#include "door/session/line_choice.h"
#include "fake_platform.h"

namespace {

// Drives the telnet layer at two levels: its functions alone on byte strings, and underneath the
// Com calls on a fake line. The layer keeps its state in gTelnet between calls, so a command cut
// off at the end of one input continues in the next, and a case that needs a fresh start calls
// TelnetStart first. The lower tests check what is left of the input and what is answered. The
// upper ones also check the greeting, the order of bytes on the line and what a pause or a blocked
// line does.
std::string Feed(std::string_view bytes, std::string& replies) {
    std::string buffer(bytes);
    // TelnetInput works in place: it moves the data to the front of the buffer and returns its
    // length, so what lies past that count is discarded.
    const int kept = TelnetInput(reinterpret_cast<uint8_t*>(buffer.data()),
                                 static_cast<int>(buffer.size()), replies);
    return buffer.substr(0, static_cast<size_t>(kept));
}

// Takes ints so that codes above 127 can be listed without a narrowing error, and pushes them one
// by one so that zero bytes survive.
std::string Bytes(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s.push_back(static_cast<char>(c));
    return s;
}

// IAC opens a command. DO, DONT, WILL and WONT take one option byte after them, and a
// subnegotiation runs from IAC SB to IAC SE.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr int NOP = 241;

class TelnetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeInstall();
        // A value inherited from the shell would change what DoorSessionLine and DoorPortLine
        // report.
        unsetenv("DALK_TELNET");
        std::string greeting;
        // Leaves the layer active for tests that do not start it themselves, such as the one for
        // output.
        TelnetStart(greeting);
    }
    void TearDown() override { unsetenv("DALK_TELNET"); }
};

TEST_F(TelnetTest, CommandsLeaveTheInputWholeOrSplitAtAnyByte) {
    struct Case {
        const char* what;
        std::string in, data;
    };
    const Case kCases[] = {
        {"plain", "hello", "hello"},
        {"IAC IAC", "a" + Bytes({IAC, IAC}) + "b",
         "a\xff"
         "b"},
        {"negotiation", "a" + Bytes({IAC, WILL, 31, IAC, DO, 24, IAC, WONT, 1, IAC, DONT, 3}) + "b",
         "ab"},
        {"two-byte command", "x" + Bytes({IAC, NOP}) + "y", "xy"},
        {"subnegotiation", "1" + Bytes({IAC, SB, 31, 0, 80, IAC, IAC, 0, 25, IAC, SE}) + "2", "12"},
        {"SE outside SB is data", Bytes({SE}) + "z", Bytes({SE}) + "z"},
        {"CR NUL", std::string("a\r\0b", 4), "a\rb"},
        {"CR LF", "a\r\nb", "a\rb"},
        {"CR then a key", "a\rb", "a\rb"},
        {"CR CR LF", "\r\r\n", "\r\r"},
        {"LF alone", "a\nb", "a\nb"},
        {"CR IAC IAC", "\r" + Bytes({IAC, IAC}), "\r\xff"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Both ends are included, so one piece may be empty. The four bytes of CR LF between a and
        // b give five splits; at split 2 the CR ends the first piece, and the LF opening the
        // second must still be dropped.
        for (size_t split = 0; split <= c.in.size(); ++split) {
            SCOPED_TRACE(split);
            std::string greeting, replies;
            TelnetStart(greeting);
            std::string got = Feed(c.in.substr(0, split), replies);
            got += Feed(c.in.substr(split), replies);
            EXPECT_EQ(got, c.data);
        }
        std::string greeting, replies, got;
        TelnetStart(greeting);
        // Spreads a three-byte command over three calls, which no single split does.
        for (char b : c.in) got += Feed(std::string(1, b), replies);
        EXPECT_EQ(got, c.data) << "byte by byte";
    }
}

TEST_F(TelnetTest, NegotiationIsAnsweredOncePerOptionAndRefusalsNever) {
    struct Case {
        std::string in, replies;
    };
    // DO 1 and DO 3 get no answer because they agree to what the greeting offered. In the last
    // case one WONT 24 covers the repeated DO and the WILL for the same option.
    const Case kCases[] = {
        {Bytes({IAC, DO, 24}), Bytes({IAC, WONT, 24})},    // terminal type: refused
        {Bytes({IAC, WILL, 31}), Bytes({IAC, DONT, 31})},  // window size: refused
        {Bytes({IAC, WILL, 3}), Bytes({IAC, DO, 3})},      // suppress go-ahead: taken
        {Bytes({IAC, DO, 1}), ""},                         // echo: offered already
        {Bytes({IAC, DO, 3}), ""},
        {Bytes({IAC, WONT, 1, IAC, DONT, 3}), ""},
        {Bytes({IAC, DO, 24, IAC, DO, 24, IAC, WILL, 24}), Bytes({IAC, WONT, 24})},
    };
    for (const Case& c : kCases) {
        std::string greeting, replies;
        TelnetStart(greeting);
        EXPECT_EQ(Feed(c.in, replies), "");
        EXPECT_EQ(replies, c.replies);
    }
}

TEST_F(TelnetTest, OutputDoublesFFOnlyWhileActive) {
    std::string out;
    TelnetOutputByte('a', out);
    TelnetOutputByte(0xFF, out);
    EXPECT_EQ(out, "a\xff\xff");
    gTelnet.paused = true;
    out.clear();
    TelnetOutputByte(0xFF, out);
    EXPECT_EQ(out, "\xff");
    std::string replies;
    // While paused the input passes whole too: the doubled IAC stays doubled and the DO 24 is kept
    // as data.
    EXPECT_EQ(Feed(Bytes({IAC, IAC, IAC, DO, 24}), replies), Bytes({IAC, IAC, IAC, DO, 24}));
    // A reset does not bring the doubling back as TelnetStart would.
    TelnetResetState();
    out.clear();
    TelnetOutputByte(0xFF, out);
    EXPECT_EQ(out, "\xff");
}

TEST_F(TelnetTest, WantedByTheLineSuffixOrDalkTelnet) {
    EXPECT_TRUE(LineSettingParse("fd:3,telnet").telnet);
    EXPECT_TRUE(LineSettingParse("tcp:127.0.0.1:23,telnet").telnet);
    EXPECT_FALSE(LineSettingParse("fd:3").telnet);
    EXPECT_FALSE(LineSettingParse("telnet").telnet);
    EXPECT_FALSE(LineSettingParse("").telnet);
    DoorSession session;
    // The line itself asks for no telnet, so the results below come from the variable.
    session.line = LineSettingParse("fd:3");
    setenv("DALK_TELNET", "1", 1);
    EXPECT_TRUE(DoorSessionLine(session).telnet);
    EXPECT_TRUE(DoorPortLine(2).telnet);
    setenv("DALK_TELNET", "0", 1);
    EXPECT_FALSE(DoorSessionLine(session).telnet);
    unsetenv("DALK_TELNET");
}

class TelnetLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeInstall();
        unsetenv("DALK_TELNET");
        FakeLineEnabled(true);
        gSession.baudRate = 38400;
        gSession.comPort = 1;
    }
    // Stops as soon as nothing is ready, so bytes that arrive later need another call.
    std::string ReadAll() {
        std::string got;
        while (ComCharReady()) got.push_back(static_cast<char>(ComReadChar()));
        return got;
    }
};

TEST_F(TelnetLineTest, AskedForTheLayerOffersEchoAndGoAheadAndFiltersAcrossReads) {
    gSession.line = LineSettingParse("fd:3,telnet");
    TestComOpen(1);
    ComFlush();
    EXPECT_EQ(FakeLineOutput(), Bytes({IAC, WILL, 1, IAC, WILL, 3}));
    FakeClearLineOutput();
    // A negotiation and a subnegotiation split over three reads, XON/XOFF among the data.
    FakeLineBytes("ab" + Bytes({IAC}), 100);
    FakeLineBytes(Bytes({DO, 24, IAC, SB, 24}), 200);
    // The CR ends this read and its NUL opens the next, so the filter has to remember the CR
    // between reads.
    FakeLineBytes(Bytes({1, IAC, SE, 0x13, IAC, IAC}) + "\r", 300);
    FakeLineBytes(std::string("\0c", 2), 400);
    std::string got;
    // Loops on pending input and not on characters, because a read made up only of command bytes
    // yields none.
    while (FakeLinePendingInput() > 0) {
        ComWaitLine(250);
        got += ReadAll();
    }
    EXPECT_EQ(got, "ab\xff\rc");
    EXPECT_FALSE(gPort.xoffReceived);  // the 0xFF data byte after it ended the XOFF
    ComSendString("\xff!");
    ComFlush();
    EXPECT_EQ(FakeLineOutput(), Bytes({IAC, WONT, 24, IAC, IAC}) + "!");
}

TEST_F(TelnetLineTest, StepsAsideWhileATransferProgramHasTheLine) {
    gSession.line = LineSettingParse("fd:3,telnet");
    TestComOpen(1);
    ComSendString("menu");
    FakeClearLineOutput();
    LineTelnetPause(true);
    // Nothing had reached the line before the pause, so the pause itself must send the waiting
    // greeting and text before the other program takes over.
    EXPECT_EQ(FakeLineOutput(), Bytes({IAC, WILL, 1, IAC, WILL, 3}) + "menu");
    FakeClearLineOutput();
    FakeLineBytes(Bytes({IAC, IAC, 'z'}));
    EXPECT_EQ(ReadAll(), Bytes({IAC, IAC, 'z'}));
    ComSendString("\xff");
    ComFlush();
    EXPECT_EQ(FakeLineOutput(), "\xff");
    LineTelnetPause(false);
    FakeClearLineOutput();
    ComSendString("\xff");
    ComFlush();
    EXPECT_EQ(FakeLineOutput(), "\xff\xff");
}

// A caller who floods option commands and never reads: the answers wait up to a bound,
// past it the call is dropped (the carrier reads as lost) instead of the door queueing
// answers without end.
TEST_F(TelnetLineTest, ACallerWhoFloodsCommandsAndNeverReadsIsDropped) {
    gSession.line = LineSettingParse("fd:3,telnet");
    TestComOpen(1);
    FakeSetLineBlocked(true);
    std::string flood;
    // A repeated WILL alone would be answered once; the WONT between lets the next one count as
    // new. The rounds make 240,000 bytes.
    for (int i = 0; i < 40000; ++i) flood += Bytes({IAC, WILL, 0, IAC, WONT, 0});
    FakeLineBytes(flood + "x");
    // The limit ends the loop even if the carrier never drops.
    for (int i = 0; i < 1000 && ComCarrier(); ++i) (void)ComCharReady();
    EXPECT_FALSE(ComCarrier());
    EXPECT_GT(FakeLinePendingInput(), 0u) << "the rest of the flood was never read";
}

TEST_F(TelnetLineTest, OffUnlessAskedFor) {
    TestComOpen(1);
    FakeLineBytes(Bytes({IAC, DO, 1}) + "\r\n");
    EXPECT_EQ(ReadAll(), Bytes({IAC, DO, 1}) + "\r\n");
    ComSendString("\xff");
    ComFlush();
    EXPECT_EQ(FakeLineOutput(), "\xff");
    ComClose();
    setenv("DALK_TELNET", "1", 1);
    TestComOpen(1);
    ComFlush();
    // The output was not cleared, so the earlier single 0xFF comes before the greeting of the
    // second open.
    EXPECT_EQ(FakeLineOutput(), "\xff" + Bytes({IAC, WILL, 1, IAC, WILL, 3}));
    unsetenv("DALK_TELNET");
}

}  // namespace
