// The caller's character set: what a UTF-8 caller is sent and what his typing becomes, the
// probe that tells the two kinds of terminal apart, and the setting that overrides it.
#include "door/line/charset.h"
#include "door_test_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "door/interact/charset_probe.h"
#include "door/line/serial_port.h"
#include "door/screen/door_console.h"
#include "door/session/door_session.h"
#include "fake_platform.h"
#include "platform/console.h"

namespace {

// Runs the translation and the probe against a fake line and a fake clock and looks at both ends
// of the path. Door text goes through DoorWrite, the translation and the gathered output to
// Sent(); scripted caller bytes come back through the receive ring and the translation as Keys().
// The probe tests queue terminal reports on the same line before DoorDetectCharset runs, then
// compare the character set chosen, the bytes sent and the keys left over. The environment and
// gSession are shared state, so SetUp prepares both before it opens the port.
constexpr double kMsPerTick = 1000.0 / 18.2065;
// Asks for the cursor position before and after the bytes C3 A9. A UTF-8 terminal draws one
// character and moves one column, a PC terminal draws two glyphs and moves two.
const std::string kProbe = "\x1b[6n\xC3\xA9\x1b[6n";

class CharsetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeInstall();
        unsetenv("DALK_CHARSET");
        unsetenv("DALK_TELNET");
        FakeLineEnabled(true);
        ConsoleSetWindow(1, 1, kScreenColumns, 23);
        gSession.baudRate = 38400;
        gSession.comPort = 1;
        gSession.ansiGraphics = true;
        TestComOpen(1);
    }
    void TearDown() override { unsetenv("DALK_CHARSET"); }

    // Output is gathered in the driver, so it has to be flushed before the fake line can show it.
    static std::string Sent() {
        ComFlush();
        return FakeLineOutput();
    }
    // Everything the caller's bytes become as keys.
    static std::string Keys() {
        std::string keys;
        while (ComCharReady()) keys.push_back(static_cast<char>(ComReadChar()));
        return keys;
    }
};

TEST_F(CharsetTest, AUtf8CallerIsSentUnicodeAndTheLocalScreenKeepsThePcGlyphs) {
    CharsetUse(LineCharset::kUtf8);
    DoorWrite("\xC9\xCD\xBB \x1b[0;1;33;40mcaf\x82\r\n\xFF");
    EXPECT_EQ(Sent(),
              "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \x1b[0;1;33;40mcaf\xC3\xA9\r\n\xC2\xA0");
    // The eight cells are the three box glyphs, a space and the four letters: the colour sequence
    // takes no cell, and the glyphs keep their one-byte PC codes.
    EXPECT_EQ(FakeScreenRow(1).substr(0, 8), "\xC9\xCD\xBB caf\x82");
    FakeClearLineOutput();
    CharsetUse(LineCharset::kCp437);
    DoorWrite("\xC9\x82");
    EXPECT_EQ(Sent(), "\xC9\x82");
}

TEST_F(CharsetTest, TelnetDoublesFFBelowTheTranslation) {
    ComClose();
    setenv("DALK_TELNET", "1", 1);
    // The telnet setting takes effect when the port opens, so it is set just before this call and
    // removed just after. The flush and clear that follow keep bytes sent at opening out of the
    // comparison.
    TestComOpen(1);
    unsetenv("DALK_TELNET");
    ComFlush();
    FakeClearLineOutput();
    DoorWrite("\xFF");
    EXPECT_EQ(Sent(), "\xFF\xFF");
    FakeClearLineOutput();
    CharsetUse(LineCharset::kUtf8);
    DoorWrite("\xFF");
    // FF has already become C2 A0 when the doubling looks at it, so nothing is doubled. The other
    // order would have sent the no-break space twice.
    EXPECT_EQ(Sent(), "\xC2\xA0");
}

// The smiley and the house would map to PC codes 01 and 7F, which as keys mean a control character
// and delete, so they are dropped. In the broken input the first C3 is given up when a second lead
// byte follows, C3 A9 gives 82, and the stray A9, the FF and the unfinished E2 95 give nothing.
TEST_F(CharsetTest, AUtf8CallersTypingBecomesPcCharacters) {
    const struct {
        const char* what;
        std::string typed;
        std::string keys;
    } kCases[] = {
        {"ASCII, controls and escape sequences as they are", "a\x1b[A\r\x7f", "a\x1b[A\r\x7f"},
        {"e acute and a box corner", "\xC3\xA9\xE2\x95\x94", "\x82\xC9"},
        {"no PC form: refused", "a\xE2\x82\xAC\xF0\x9F\x98\x80z", "az"},
        {"a control picture or the house is no key", "\xE2\x98\xBA\xE2\x8C\x82", ""},
        {"broken UTF-8", "\xC3\xC3\xA9\xA9\xFF\xE2\x95", "\x82"},
    };
    CharsetUse(LineCharset::kUtf8);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FakeLineBytes(c.typed);
        EXPECT_EQ(Keys(), c.keys);
        CharsetUse(LineCharset::kUtf8);  // a cut-off character is not carried to the next case
    }
}

TEST_F(CharsetTest, ACharacterSplitAcrossReadsArrivesWhole) {
    CharsetUse(LineCharset::kUtf8);
    FakeLineBytes("\xE2");
    // The lead byte is taken off the line but yields no key yet; the decoder has to remember it
    // between reads until 95 and 94 arrive at 10 and 20 ms.
    EXPECT_EQ(Keys(), "");
    FakeLineBytes("\x95", 10);
    FakeLineBytes("\x94", 20);
    FakeAdvanceMs(20);
    EXPECT_EQ(Keys(), "\xC9");
}

// Without a CharsetUse call the line is in PC mode. C3 A9 stays two keys here, where a UTF-8
// caller would get the single key 82.
TEST_F(CharsetTest, APcCallersBytesPassUntouched) {
    FakeLineBytes("\x82\xC3\xA9");
    EXPECT_EQ(Keys(), "\x82\xC3\xA9");
}

TEST_F(CharsetTest, TheSettingIsReadInAnyLetterCase) {
    EXPECT_EQ(CharsetSettingFromText("cp437"), CharsetSetting::kCp437);
    EXPECT_EQ(CharsetSettingFromText("UTF8"), CharsetSetting::kUtf8);
    EXPECT_EQ(CharsetSettingFromText("utf-8"), CharsetSetting::kUtf8);
    EXPECT_EQ(CharsetSettingFromText("auto"), CharsetSetting::kAuto);
    // An unknown name counts as auto, so a mistyped setting still leaves the choice to the probe.
    EXPECT_EQ(CharsetSettingFromText("latin1"), CharsetSetting::kAuto);
}

// The probe on terminals that answer as they would, on terminals that do not, and with
// the setting naming the character set.
TEST_F(CharsetTest, TheProbeTellsUtf8FromPcTerminals) {
    // The column difference decides: 1 to 2 is UTF-8, 1 to 3 is PC, and a change of row counts as
    // PC. The trailing backspaces wipe the test character, one column for UTF-8 and two otherwise.
    // A named character set sends no probe and holds even without ANSI.
    const struct {
        const char* what;
        const char* setting;  // DALK_CHARSET, nullptr for none
        bool ansi;
        const char* answer;  // the terminal's reports, nullptr for none
        std::string sent;
        LineCharset charset;
    } kCases[] = {
        {"UTF-8: one column", nullptr, true, "\x1b[5;1R\x1b[5;2R", kProbe + "\b \b",
         LineCharset::kUtf8},
        {"PC: two columns", nullptr, true, "\x1b[5;1R\x1b[5;3R", kProbe + "\b \b\b \b",
         LineCharset::kCp437},
        {"a wrap to the next row", nullptr, true, "\x1b[5;80R\x1b[6;1R", kProbe + "\b \b\b \b",
         LineCharset::kCp437},
        {"one report only", nullptr, true, "\x1b[5;1R", kProbe + "\b \b\b \b", LineCharset::kCp437},
        {"no answer", nullptr, true, nullptr, kProbe + "\b \b\b \b", LineCharset::kCp437},
        {"no ANSI", nullptr, false, nullptr, "", LineCharset::kCp437},
        {"auto", "auto", true, "\x1b[5;1R\x1b[5;2R", kProbe + "\b \b", LineCharset::kUtf8},
        {"set to utf8", "utf8", true, nullptr, "", LineCharset::kUtf8},
        {"set to utf8 without ANSI", "utf8", false, nullptr, "", LineCharset::kUtf8},
        {"set to cp437", "cp437", true, nullptr, "", LineCharset::kCp437},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh line and a clock back at zero, since the time limit below is
        // measured from there.
        SetUp();
        if (c.setting != nullptr) setenv("DALK_CHARSET", c.setting, 1);
        gSession.settings = DoorSettingsRead();
        gSession.ansiGraphics = c.ansi;
        if (c.answer != nullptr) FakeLineBytes(c.answer, 40);
        DoorDetectCharset();
        EXPECT_EQ(gCallerLine.charset.charset, c.charset);
        EXPECT_EQ(Sent(), c.sent);
        // The reports were taken by the probe and must not turn up as keystrokes.
        EXPECT_EQ(Keys(), "");
        // Two reports end the probe at once; a missing one is waited for.
        if (c.answer != nullptr && std::string_view(c.answer).rfind('R') > 6) {
            // The R of a lone report is at index 5, that of a second one at 11. With both answers
            // in at 40 ms, the probe has to be over before about 150 ms.
            EXPECT_LT(FakeNowMs(), 40 + 2 * kMsPerTick);
        }
        unsetenv("DALK_CHARSET");
    }
}

TEST_F(CharsetTest, AReportAnsweredLateIsNoKey) {
    FakeLineBytes("\x1b[5;1R", 10);
    DoorDetectCharset();
    EXPECT_EQ(gCallerLine.charset.charset, LineCharset::kCp437);
    // After the one report at 10 ms the probe waits 54 more ticks, about 2966 ms, before it
    // settles for PC.
    EXPECT_NEAR(static_cast<double>(FakeNowMs()), 10 + 54 * kMsPerTick, 2 * kMsPerTick);
    // The missing second report is still expected, so it is cut out from between the two typed
    // keys.
    FakeLineBytes("1\x1b[5;3R2", FakeNowMs() + 1000);
    FakeAdvanceMs(1000);
    EXPECT_EQ(Keys(), "12");
    FakeLineBytes("\x1b[5;3R", FakeNowMs() + 10);  // owed once only
    FakeAdvanceMs(10);
    EXPECT_EQ(Keys(), "\x1b[5;3R");
}

TEST_F(CharsetTest, KeysTypedDuringTheProbeAreKept) {
    // Keys stand before, between and after the reports; the probe has to pick out the reports and
    // hand back the rest in typing order.
    FakeLineBytes("ab\x1b[5;1Rc\x1b[5;2Rd", 10);
    DoorDetectCharset();
    EXPECT_EQ(gCallerLine.charset.charset, LineCharset::kUtf8);
    EXPECT_EQ(Keys(), "abcd");
}

TEST_F(CharsetTest, NoCallerNoProbe) {
    // A baud rate of 0 means a local session, so nothing is asked even though the port is open and
    // ANSI is on.
    gSession.baudRate = 0;
    DoorDetectCharset();
    EXPECT_EQ(gCallerLine.charset.charset, LineCharset::kCp437);
    EXPECT_EQ(Sent(), "");
}

}  // namespace
