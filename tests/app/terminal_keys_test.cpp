// Every key of the terminals of terminfo and every terminal reply, sent by the caller at
// every prompt of the listing door, whole and split at every byte: none of them acts,
// answers or is stored; the key that follows them does what it always does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_session.h"
#include "terminal_keys.h"

namespace {

using app_test::AppSession;
using app_test::Board;
using app_test::CountOf;

// Each test hands one script to Caller, which arms the input and runs the door; the test then
// checks how often prompts appear in the transcript and what the table holds. The bool parameter
// picks how the bytes arrive: false sends them in one piece, true one at a time.
class TerminalKeysTest : public AppSession, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        AppSession::SetUp();
        Level("LEVEL=20\r\n");
        batch = TerminalKeysWithoutMeaning();
    }
    // The caller's script from the first menu on (after the terminal probes): the text
    // with every "`" replaced by all the meaningless keys; whole, or split at every byte.
    int Caller(const std::string& script) {
        // The script "`Q" becomes the whole batch followed by Q, so a backquote cannot itself be
        // typed in a script.
        std::string bytes;
        for (const char c : script) bytes += c == '`' ? batch : std::string(1, c);
        const bool split = GetParam();
        WhenShown("left]:=->", [bytes, split] {
            if (!split) {
                FakeLineBytes(bytes);
                return;
            }
            // Byte i is due i milliseconds after the menu appears, so a four-byte key such as ESC
            // [ 6 ~ is spread over now to now + 3 and the door sees its start before its end.
            const int64_t now = FakeNowMs();
            for (size_t i = 0; i < bytes.size(); ++i) {
                FakeLineBytes(bytes.substr(i, 1), now + static_cast<int64_t>(i));
            }
        });
        // Run gets no keys of its own: the hook set above supplies the input, so it has to be in
        // place first.
        return Run();
    }
    std::string batch;
};

// A key taken as a command or as a wrong choice would draw the prompt a second time.
TEST_P(TerminalKeysTest, AtTheMenuNoKeyActsAndTheMenuIsNotDrawnAgain) {
    EXPECT_EQ(Caller("`Q"), 0);
    const std::string t = Transcript();
    EXPECT_EQ(CountOf(t, "left]:=->"), 1u);
    EXPECT_NE(t.find("Returning to BBS..."), std::string::npos);
    EXPECT_TRUE(Boards().empty());
}

// The "-" leaves the download screen for the menu, where Q ends the door.
TEST_P(TerminalKeysTest, AtTheDownloadScreenNoKeyRunsATransfer) {
    EXPECT_EQ(Caller("W`-Q"), 0);
    EXPECT_TRUE(FakeRuns().empty());
    const std::string t = Transcript();
    EXPECT_EQ(CountOf(t, "Start your download now"), 0u);
    EXPECT_EQ(CountOf(t, "left]:=->"), 3u) << "the menu, the download screen, the menu";
}

// A batch stands before each answer, before the Y and before the Q. Stored fields are filled to
// their column width, so a single stray byte in the name, location or address breaks the
// comparison. The empty third member has no answer in the script.
TEST_P(TerminalKeysTest, TheFormStoresOnlyWhatWasTypedAndTheQuestionWaitsForItsKey) {
    const BbsEntry typed{"Name", "Town", "", "2400", "Modem", "555", "Info", "2:1/1"};
    EXPECT_EQ(Caller("A`Name\r`Town\r`2400\r`Modem\r`555\r`Info\r`2:1/1\r`Y`Q"), 0);
    const std::vector<BbsEntry> boards = Boards();
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].name, app_test::Padded(typed.name, 35));
    EXPECT_EQ(boards[0].location, app_test::Padded(typed.location, 28));
    EXPECT_EQ(boards[0].fidoAddr, app_test::Padded(typed.fidoAddr, 12));
    EXPECT_EQ(CountOf(Transcript(), "Is this correct (Y/n):"), 1u);
}

// Sixty boards need more than one page. Were a key of the batch taken as yes, a second page prompt
// would follow; N must be what ends the list.
TEST_P(TerminalKeysTest, TheListsMoreAndThePauseWaitForTheirKeys) {
    std::vector<BbsEntry> boards;
    for (int i = 1; i <= 60; ++i) boards.push_back(Board(i, "Joe Caller"));
    AddBoards(boards);
    EXPECT_EQ(Caller("B`N`\rQ"), 0);
    const std::string t = Transcript();
    EXPECT_EQ(CountOf(t, "More (Y/n):"), 1u);
    EXPECT_EQ(CountOf(t, "Press (Enter) to continue:"), 1u);
    EXPECT_EQ(CountOf(t, "left]:=->"), 2u);
}

// This key is written out in the script because it does have a meaning: it answers the first page
// prompt, and N the second, hence two.
TEST_P(TerminalKeysTest, PgDnContinuesTheListAsEnterDoes) {
    std::vector<BbsEntry> boards;
    for (int i = 1; i <= 60; ++i) boards.push_back(Board(i, "Joe Caller"));
    AddBoards(boards);
    EXPECT_EQ(Caller("B\x1b[6~N\rQ"), 0);
    EXPECT_EQ(CountOf(Transcript(), "More (Y/n):"), 2u);
}

// The sysop's own PgDn continues the list as the caller's does.
TEST_F(AppSession, TheSysopsPgDnContinuesTheList) {
    std::vector<BbsEntry> boards;
    for (int i = 1; i <= 60; ++i) boards.push_back(Board(i, "Joe Caller"));
    AddBoards(boards);
    FakeKeys("B");
    // Queued behind the B, so it meets the first page prompt and the N given to Run is left for
    // the second.
    FakeExtendedKey(kScanPgDn);
    EXPECT_EQ(Run("N\rQ"), 0);
    EXPECT_EQ(CountOf(Transcript(), "More (Y/n):"), 2u);
}

// The first N picks the name as the field to search, the second answers the page prompt. "Board"
// matches all sixty names, so the found list is long enough to stop.
TEST_P(TerminalKeysTest, TheFindsFieldKeyAndItsMoreWaitForTheirKeys) {
    std::vector<BbsEntry> boards;
    for (int i = 1; i <= 60; ++i) boards.push_back(Board(i, "Joe Caller"));
    AddBoards(boards);
    EXPECT_EQ(Caller("F`N`Board\r`N`\rQ"), 0);
    const std::string t = Transcript();
    EXPECT_EQ(CountOf(t, "Start of the name: "), 1u);
    EXPECT_EQ(CountOf(t, "More (Y/n):"), 1u);
    EXPECT_EQ(CountOf(t, "Press (Enter) to continue:"), 1u);
}

// Ten boards overflow one screen of text. S stops at the first prompt; a key read as "continue"
// would bring up another.
TEST_P(TerminalKeysTest, TheExportsPagePromptWaitsForItsKey) {
    std::vector<BbsEntry> boards;
    for (int i = 1; i <= 10; ++i) boards.push_back(Board(i, "Joe Caller"));
    AddBoards(boards);
    EXPECT_EQ(Caller("L`S`\rQ"), 0);
    const std::string t = Transcript();
    EXPECT_EQ(CountOf(t, "<S>top, <N>onstop, <ENTER> to continue"), 1u);
    EXPECT_EQ(CountOf(t, "Press (Enter) to continue:"), 1u);
}

// A digit leaking from a key into the number would select another record, so the test checks that
// board 2 is the one left.
TEST_P(TerminalKeysTest, TheDeleteQuestionWaitsForItsKey) {
    AddBoards({Board(1, "Joe Caller"), Board(2, "Joe Caller")});
    EXPECT_EQ(Caller("D`1\r`Y`\rQ"), 0);
    const std::vector<BbsEntry> left = Boards();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, app_test::Padded("Board 2", 35));
}

// Bool() runs each TEST_P once with false and once with true; the lambda's names must differ and
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(WholeOrSplit, TerminalKeysTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("SplitAtEveryByte")
                                                : std::string("Whole");
                         });

}  // namespace
