// The whole program in-process: command-line extras, the door start-up with a local
// logon, and the body up to the end.
#include "app/program_body.h"

#include "app/app_state.h"
#include "app_session.h"

using namespace app_test;

namespace {

class DalkMainTest : public AppSession {
  protected:
    // Runs DalkMain, or DalkStart on the fake console (DalkMain would choose a real one).
    int Main(std::vector<std::string> args, bool onFakeConsole) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int argc = static_cast<int>(args.size());
        return FakeRunUntilExit([&] {
            if (onFakeConsole) DalkStart(argc, argv.data());
            exitReturned = DalkMain(argc, argv.data());
        });
    }
    int exitReturned = -1;
};

TEST_F(DalkMainTest, ALocalLogonRunsTheMenuAndEndsWithExitCodeZero) {
    FakeInstall();
    const std::string config = "GAP\r\n" + dir.path() + "/\r\n\r\n\r\n0\r\n";
    WriteBytes("DALK.CFG", Bytes(config.begin(), config.end()));
    FakeKeys("Local Sysop\r");
    FakeKeys("V Q", 2000);
    EXPECT_EQ(Main({"dalk", "DALK.CFG", "/L"}, true), 0);
    EXPECT_EQ(gSession.callerName, "Local Sysop");
    EXPECT_EQ(gSession.doorName, "Dalk v1.0");
    EXPECT_TRUE(gSession.ansiGraphics) << "a local logon shows colour";
    EXPECT_EQ(ReadBytes("DALK.DBF").size(), 496u);
    std::string screen;
    for (int y = 1; y <= 23; ++y) screen += FakeScreenRow(y) + "\n";
    EXPECT_NE(screen.find("Returning to BBS..."), std::string::npos) << screen;
}

TEST_F(DalkMainTest, TheVersionIsPrintedWithoutStartingTheDoor) {
    FakeInstall();
    EXPECT_EQ(Main({"dalk", "--version"}, false), -1) << "returned instead of ending";
    EXPECT_EQ(exitReturned, 0);
    EXPECT_NE(access("DALK.DBF", F_OK), 0);
}

}  // namespace
