// The table is closed whenever the door waits for the caller, so that the other nodes of
// the BBS can write it meanwhile.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app_session.h"

using namespace app_test;

namespace {

struct WaitCase {
    const char* shown;      // the door waits once it has sent this
    const char* keysFirst;  // typed at once, to get there
    const char* keysLater;  // typed after the look, to get back to the BBS
};
const WaitCase kWaits[] = {
    {"left]:=->", "", "Q"},               // the menu
    {"More (Y/n):", "B", "n Q"},          // the list's page prompt
    {"Name of BBS", "A", "\rQ"},          // the add form
    {"(ENTER=QUIT):", "E ", "\r Q"},      // the number prompt, past the page prompt
    {"New name of BBS", "E 2\r", "\rQ"},  // the edit form
    {"(y/N)?:", "D 2\r", "n Q"},          // the delete question
    {"<S>top, <N>onstop", "L", "S Q"},    // the text display's page prompt
    {"More (Y/n):", "FNboard\r", "n Q"},  // the found list's page prompt
};

class TableLockTest : public AppSession {};

TEST_F(TableLockTest, NoWaitForTheCallerHoldsTheTable) {
    Level("LEVEL=20\r\n");
    std::vector<BbsEntry> boards;
    for (int i = 1; i <= 30; ++i) boards.push_back(Board(i, "Joe Caller"));
    AddBoards(boards);

    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Read));
    EXPECT_FALSE(AnotherNodeCanWrite()) << "the look sees a lock that is held";
    EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);

    for (const WaitCase& c : kWaits) {
        SCOPED_TRACE(c.shown);
        FakeClearLineOutput();
        bool free = false;
        WhenShown(c.shown, [&] {
            free = AnotherNodeCanWrite();
            FakeKeys(c.keysLater);
        });
        FakeKeys(c.keysFirst);
        EXPECT_EQ(Run(), 0);
        EXPECT_TRUE(free);
        TimedActions().clear();
    }
}

// The list goes on after the page prompt from the record number it stopped at, reading
// the table afresh.
TEST_F(TableLockTest, TheListGoesOnFromTheSameNumberAfterAChangeAtThePagePrompt) {
    std::vector<BbsEntry> boards;
    for (int i = 1; i <= 30; ++i) boards.push_back(Board(i, "Sysop"));
    AddBoards(boards);
    WhenShown("More (Y/n):", [] {
        BbsTable other;
        ASSERT_TRUE(OpenBbsTable(other, DbfAccess::Write));
        EXPECT_EQ(GetRec(other, 1), DbfStatus::Ok);
        EXPECT_EQ(DeleteRec(other), DbfStatus::Ok);
        EXPECT_EQ(Pack(other), DbfStatus::Ok);
        EXPECT_EQ(CloseBbsTable(other), DbfStatus::Ok);
        FakeKeys("  Q");
    });
    FakeKeys("B");
    EXPECT_EQ(Run(), 0);
    const std::string t = Transcript();
    EXPECT_NE(t.find("\r\n 22 Board 22 "), std::string::npos);
    EXPECT_NE(t.find("More (Y/n):"), std::string::npos);
    EXPECT_NE(t.find(" 23 Board 24 "), std::string::npos) << "record 23 is now board 24";
    EXPECT_NE(t.find(" 29 Board 30 "), std::string::npos);
    EXPECT_EQ(t.find("\r\n 30 "), std::string::npos);
}

// The text display reads the table afresh after its page prompt: a board changed meanwhile
// shows as it is now, from the same record on.
TEST_F(TableLockTest, TheTextDisplayShowsAChangeMadeAtThePagePrompt) {
    std::vector<BbsEntry> boards;
    for (int i = 1; i <= 6; ++i) boards.push_back(Board(i, "Sysop"));
    AddBoards(boards);
    // 24 lines: the head and two boards, then six lines of board 3.
    WhenShown("<S>top, <N>onstop", [] {
        BbsTable other;
        ASSERT_TRUE(OpenBbsTable(other, DbfAccess::Write));
        for (int32_t n : {3, 4}) {
            EXPECT_EQ(GetRec(other, n), DbfStatus::Ok);
            EXPECT_EQ(FieldPut(other, kFieldFidoAddr, "9:" + std::to_string(n)), DbfStatus::Ok);
            EXPECT_EQ(PutRec(other, n), DbfStatus::Ok);
        }
        EXPECT_EQ(CloseBbsTable(other), DbfStatus::Ok);
        FakeKeys("\r\r Q");
    });
    FakeKeys("L");
    EXPECT_EQ(Run(), 0);
    const std::string t = Transcript();
    const size_t prompt = t.find("<S>top");
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_NE(t.find("Info 3", prompt), std::string::npos) << "board 3 goes on where it was";
    EXPECT_NE(t.find("9:3", prompt), std::string::npos);
    EXPECT_NE(t.find("9:4", prompt), std::string::npos);
    EXPECT_EQ(t.find("Board 3", prompt), std::string::npos);
    EXPECT_NE(t.find("End of info", prompt), std::string::npos);
}

}  // namespace
