// The download screen: protocol keys, the command tail, the run of DSZ.COM on the
// caller's line, and the ways the screen is left.
#include "app/download_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/export_list.h"
#include "door/interact/key_input.h"
#include "door/line/serial_port.h"
#include "door/line/telnet.h"
#include "door/session/door_session.h"
#include "door_test_env.h"
#include "fake_platform.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/line_device.h"
#include "tests/dbase/dbase_test_files.h"

namespace {

using Args = std::vector<std::string>;

constexpr const char* kStartMessage =
    "Start your download now or press Ctrl-X several times to abort!";

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

void MakeProgram(const std::string& path) {
    WriteBytes(path, Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// A caller on port 1 at 2400 bit/s with plain screens and 60 minutes from 10:00:00; the
// table holds one board and DSZ.COM lies in the current directory.
class DownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        oldPath = path != nullptr ? path : "";
        Start();
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        TelnetResetState();
    }

    // A fresh session in the current directory.
    void Start() {
        DoorTestStart();
        app = AppState{};
        gSession.minutesAllowed = 60;
        FakeLineEnabled(true);
        gSession.baudRate = 2400;
        gSession.comPort = 1;
        gSession.ansiGraphics = false;
        TestComOpen(1);
        EXPECT_EQ(CreateBbsTable(table), DbfStatus::Ok);
        ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
        EXPECT_EQ(FieldPut(table, kFieldName, "The Dalk Board"), DbfStatus::Ok);
        EXPECT_EQ(AppendRec(table), DbfStatus::Ok);
        EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);
        MakeProgram("DSZ.COM");
    }

    // Runs the download screen with these caller keys; returns the exit code or -1.
    int Download(const std::string& keys) {
        FakeLineBytes(keys);
        const int code = FakeRunUntilExit([&] { DownloadList(table, app); });
        ComFlush();
        return code;
    }
    std::vector<Args> RunArgs() const {
        std::vector<Args> all;
        for (const FakeRun& r : FakeRuns()) all.push_back(r.args);
        return all;
    }

    ScratchDir dir;
    BbsTable table;
    AppState app;
    std::string oldPath;
};

TEST_F(DownloadTest, EachProtocolKeyRunsDszWithItsCommandInEitherCase) {
    struct Case {
        const char* key;
        const char* command;
    };
    const Case kCases[] = {
        {"1", "sx"}, {"X", "sx"}, {"x", "sx"}, {"2", "sb"}, {"Y", "sb"},
        {"y", "sb"}, {"3", "sz"}, {"Z", "sz"}, {"z", "sz"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        ScratchDir caseDir;
        Start();
        ASSERT_EQ(Download(std::string(c.key) + "-"), -1);
        ASSERT_EQ(FakeRuns().size(), 1u);
        EXPECT_EQ(FakeRuns()[0].path, caseDir.path() + "/DSZ.COM");
        EXPECT_EQ(FakeRuns()[0].args, (Args{"port", "1", "speed", "2400", c.command, "dalk.txt"}));
        EXPECT_FALSE(app.quitRequested);
    }
}

TEST_F(DownloadTest, TheTailNamesThePortAndTheLockedRateBeforeTheConnectSpeed) {
    EXPECT_EQ(TransferTail('Y'), "port 1 speed 2400 sb dalk.txt");
    gSession.comPort = 2;
    gSession.baudRate = 9600;
    gSession.lockedRate = 38400;
    EXPECT_EQ(TransferTail('Z'), "port 2 speed 38400 sz dalk.txt");
    EXPECT_EQ(TransferTail('Q'), "port 2 speed 38400 ");
    ASSERT_EQ(Download("Z-"), -1);
    ASSERT_EQ(FakeRuns().size(), 1u);
    EXPECT_EQ(FakeRuns()[0].args, (Args{"port", "2", "speed", "38400", "sz", "dalk.txt"}));
}

// The screen acts only on its keys: every other key, a named key, a lone Esc and a
// terminal's report do nothing (no run, no start message, no new screen); "-" leaves
// without the start message.
TEST_F(DownloadTest, OnlyTheProtocolKeysAndMinusAct) {
    FakeLineBytes("-", 1000);  // after the lone ESC's pause
    ASSERT_EQ(Download("Q\r\x1b[A\x1b[2~\x1b[6~[~\x1b[?64;1;2;6c\x1b[24;80R\x7f\x1b"), -1);
    EXPECT_TRUE(FakeRuns().empty());
    EXPECT_FALSE(app.quitRequested);
    const std::string out = FakeLineOutput();
    EXPECT_EQ(Count(out, kStartMessage), 0u);
    EXPECT_EQ(Count(out, "          [60 left]:=->"), 1u) << "the screen is drawn once";
}

TEST_F(DownloadTest, TheRunGetsTheCallersLineTheFlushedOutputAndAHandedOverConsole) {
    static std::vector<std::string> events;
    static bool telnet;
    for (const bool withTelnet : {false, true}) {
        SCOPED_TRACE(withTelnet ? "telnet line" : "clean line");
        ScratchDir caseDir;
        Start();
        events.clear();
        telnet = withTelnet;
        gConsole.suspend = [] { events.push_back("suspend"); };
        gConsole.resume = [] { events.push_back("resume"); };
        gConsole.present = [] {
            if (events.empty() || events.back() != "present") events.push_back("present");
        };
        if (withTelnet) {
            std::string offer;
            TelnetStart(offer);
        }
        FakeOnRun([](const FakeRun& run) {
            events.push_back("run");
            if (telnet) {
                // A telnet line is relayed: the program gets pipes, and the relay
                // doubles 0xFF towards the caller and undoes IAC IAC from him.
                EXPECT_EQ(run.stdinFd, -1);
                EXPECT_NE(run.relay, nullptr);
                if (run.relay != nullptr) {
                    std::string out;
                    const uint8_t block[] = {0x01, 0xFF, 0x0D, 0x0A};
                    run.relay->toCaller(block, 4, out);
                    EXPECT_EQ(out, std::string("\x01\xFF\xFF\x0D\x00\x0A", 6));
                    uint8_t in[] = {0xFF, 0xFF, 0x06, 0xFF, 0xF1, 0x0D, 0x00};
                    std::string replies;
                    EXPECT_EQ(run.relay->fromCaller(in, 7, replies), 3);
                    EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 3), "\xFF\x06\x0D");
                }
            } else {
                EXPECT_EQ(run.relay, nullptr);
                EXPECT_EQ(run.stdinFd, gLineDevice->inputFd());
                EXPECT_EQ(run.stdoutFd, gLineDevice->outputFd());
            }
            // Everything the caller was sent before the transfer is on the line already.
            EXPECT_NE(FakeLineOutput().find(kStartMessage), std::string::npos);
            // The export was written before the download screen let a transfer start.
            EXPECT_NE(ReadBytes("DALK.TXT").size(), 0u);
            return 0;
        });
        ASSERT_EQ(Download("Z-"), -1);
        // The local screen is brought up to date (the start message) before it is handed
        // over.
        const auto suspend = std::find(events.begin(), events.end(), "suspend");
        ASSERT_NE(suspend, events.begin());
        ASSERT_GE(events.end() - suspend, 3);
        EXPECT_EQ(std::vector<std::string>(suspend - 1, suspend + 3),
                  (std::vector<std::string>{"present", "suspend", "run", "resume"}));
        EXPECT_EQ(TelnetActive(), withTelnet) << "the telnet layer is on for the door's keys";
        TelnetResetState();
    }
}

TEST_F(DownloadTest, ALocalSessionLetsTheProgramInheritTheTerminal) {
    ComClose();
    gSession.baudRate = 0;
    FakeKeys("z-");
    ASSERT_EQ(FakeRunUntilExit([&] { DownloadList(table, app); }), -1);
    ASSERT_EQ(FakeRuns().size(), 1u);
    EXPECT_EQ(FakeRuns()[0].stdinFd, -1);
    EXPECT_EQ(FakeRuns()[0].stdoutFd, -1);
    EXPECT_EQ(FakeRuns()[0].args, (Args{"port", "1", "speed", "0", "sz", "dalk.txt"}));
}

TEST_F(DownloadTest, DszIsSearchedInTheCurrentDirectoryThenAlongPath) {
    struct Case {
        const char* what;
        bool here;
        const char* hereName;
        bool onPath;
        std::string expected;  // below the scratch directory; empty: nothing runs
    };
    const Case kCases[] = {
        {"here and on PATH", true, "DSZ.COM", true, "/DSZ.COM"},
        {"here in lower case", true, "dsz.com", false, "/dsz.com"},
        {"only on PATH", false, "", true, "/bin2/DSZ.COM"},
        {"nowhere", false, "", false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ScratchDir caseDir;
        Start();
        ASSERT_EQ(unlink("DSZ.COM"), 0);
        if (c.here) MakeProgram(c.hereName);
        ASSERT_EQ(mkdir("bin1", 0755), 0);
        ASSERT_EQ(mkdir("bin2", 0755), 0);
        if (c.onPath) MakeProgram("bin2/DSZ.COM");
        setenv("PATH", (caseDir.path() + "/bin1:" + caseDir.path() + "/bin2").c_str(), 1);
        ASSERT_EQ(Download("Z-"), -1);
        if (c.expected.empty()) {
            EXPECT_TRUE(FakeRuns().empty());
        } else {
            ASSERT_EQ(FakeRuns().size(), 1u);
            EXPECT_EQ(FakeRuns()[0].path, caseDir.path() + c.expected);
        }
        // Found or not, the key gives the start message and the screen comes back.
        EXPECT_EQ(Count(FakeLineOutput(), kStartMessage), 1u);
        EXPECT_EQ(Count(FakeLineOutput(), "[60 left]:=->"), 2u);
    }
}

// What the receiver sent last (a Zmodem header's digits and letters) is no key for the
// screen that comes back: only the caller's next key acts.
TEST_F(DownloadTest, TheReceiversLastBytesAreNoKeys) {
    FakeOnRun([](const FakeRun&) {
        FakeLineBytes(
            "**\x18"
            "B0800000000022d\r\x8a"
            "OO2z");
        return 0;
    });
    FakeLineBytes("-", 5000);
    ASSERT_EQ(Download("Z"), -1);
    EXPECT_EQ(FakeRuns().size(), 1u);
}

// The program runs within the caller's time: it gets what is left of it as its limit.
TEST_F(DownloadTest, TheTransferRunsWithinWhatIsLeftOfTheCallersTime) {
    gSession.minutesAllowed = 2;
    FakeAdvanceMs(30000);
    ASSERT_EQ(Download("Z-"), -1);
    ASSERT_EQ(FakeRuns().size(), 1u);
    EXPECT_LE(FakeRuns()[0].timeLimitMs, 90000);
    EXPECT_GT(FakeRuns()[0].timeLimitMs, 80000);
}

TEST_F(DownloadTest, AFailingTransferProgramLeadsBackToTheScreen) {
    FakeOnRun([](const FakeRun&) { return -1; });
    ASSERT_EQ(Download("XZ-"), -1);
    EXPECT_EQ(FakeRuns().size(), 2u);
    EXPECT_EQ(Count(FakeLineOutput(), "[60 left]:=->"), 3u);
}

TEST_F(DownloadTest, TheScreenFileFollowsTheCallersAnsiChoice) {
    WriteBytes("DALKFTP.ANS", Bytes{'A', 'N', 'S', 'I', '!', '\r', '\n'});
    WriteBytes("DALKFTP.ASC", Bytes{'P', 'L', 'A', 'I', 'N', '!', '\r', '\n'});
    for (bool ansi : {true, false}) {
        SCOPED_TRACE(ansi);
        gSession.ansiGraphics = ansi;
        FakeClearLineOutput();
        ASSERT_EQ(Download("-"), -1);
        const std::string out = FakeLineOutput();
        EXPECT_EQ(out.find(ansi ? "PLAIN!" : "ANSI!"), std::string::npos);
        EXPECT_LT(out.find(ansi ? "ANSI!" : "PLAIN!"), out.find("left]:=->"));
    }
}

TEST_F(DownloadTest, TheScreenWritesTheExportFirstAndOnlyOncePerRun) {
    ASSERT_EQ(Download("-"), -1);
    const Bytes first = ReadBytes("DALK.TXT");
    EXPECT_NE(std::string(first.begin(), first.end()).find("The Dalk Board"), std::string::npos);
    EXPECT_TRUE(app.exportWritten);
    EXPECT_TRUE(FakeRuns().empty()) << "\"-\" runs nothing";

    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
    EXPECT_EQ(FieldPut(table, kFieldName, "Added later"), DbfStatus::Ok);
    EXPECT_EQ(AppendRec(table), DbfStatus::Ok);
    EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);
    ASSERT_EQ(Download("-"), -1);
    EXPECT_EQ(ReadBytes("DALK.TXT"), first);
}

TEST_F(DownloadTest, TimeRunningOutEndsTheScreenWithoutAKeyAndAsksToQuit) {
    gSession.minutesAllowed = 2;
    ASSERT_EQ(Download(""), -1);
    EXPECT_TRUE(app.quitRequested);
    EXPECT_TRUE(FakeRuns().empty());
    EXPECT_EQ(Count(FakeLineOutput(), kStartMessage), 0u);
    EXPECT_GE(FakeNowMs(), 120'000);
    EXPECT_LT(FakeNowMs(), 121'000) << "the screen leaves as the last minute starts";
}

TEST_F(DownloadTest, AfterALongTransferOnlyExactlyNoMinutesLeftEndTheScreen) {
    struct Case {
        const char* what;
        int transferMinutes;
        const char* keys;
        const char* laterKey;  // arrives a minute after the transfer ended
        const char* prompt;
        bool quit;
    };
    // Below 0 (the sysop took time away) the screen waits for a key as the menu does;
    // the time limit is then DoorGetKey's to enforce.
    const Case kCases[] = {
        {"used up", 5, "Z", "", "          [0 left]:=->", true},
        {"overdrawn", 6, "Z", "-", "          [-1 left]:=->", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ScratchDir caseDir;
        Start();
        gSession.minutesAllowed = 5;
        static int minutes;
        minutes = c.transferMinutes;
        FakeOnRun([](const FakeRun&) {
            FakeAdvanceMs(minutes * 60'000);
            return 0;
        });
        if (*c.laterKey != 0) FakeLineBytes(c.laterKey, (c.transferMinutes + 1) * 60'000);
        ASSERT_EQ(Download(c.keys), -1);
        EXPECT_EQ(FakeLinePendingInput(), 0u);
        EXPECT_EQ(app.quitRequested, c.quit);
        EXPECT_EQ(FakeRuns().size(), 1u);
        EXPECT_EQ(Count(FakeLineOutput(), c.prompt), 1u);
    }
}

}  // namespace
