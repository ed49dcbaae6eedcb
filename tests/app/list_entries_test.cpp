// The on-screen list: its line layout, the page prompt, and the number column of large
// tables.
#include "app/list_entries.h"

#include "app_session.h"

using namespace app_test;

namespace {

// The column starts here are the ones LineOf builds: the name at 4 (three for the number and a
// blank), the phone at 28, the baud rate at 43, the sysop at 50 and the Fido address at 68.
constexpr std::string_view kHeading =
    "No  Name                    Phone Nr.      Baud   SysOp             Fido\r\n";
const std::string kRule = std::string(79, '-') + "\r\n";
constexpr std::string_view kMore = "More (Y/n):";
constexpr std::string_view kPause = "Press (Enter) to continue:";

class ListTest : public AppSession {
  protected:
    // LineOf(i) expects record i to hold "Board i" and "Sysop i", so the boards are made in rising
    // order from 1.
    void AddNumbered(int count) {
        std::vector<BbsEntry> boards;
        for (int i = 1; i <= count; ++i) boards.push_back(Board(i, "Sysop " + std::to_string(i)));
        AddBoards(boards);
    }
    // The list part of the transcript: from the heading to the pause prompt.
    std::string Browse(std::string_view keys) {
        // The keys passed in must answer every More prompt and then the closing pause; the Q
        // behind them leaves the menu.
        EXPECT_EQ(Run(std::string("B") + std::string(keys) + "Q"), 0);
        const std::string t = Transcript();
        // The + 1 steps over the form feed, so the returned text begins with the heading itself.
        const size_t from = t.find("\x0cNo ") + 1;
        const size_t to = t.find(kPause, from);
        EXPECT_NE(from, std::string::npos);
        EXPECT_NE(to, std::string::npos);
        return t.substr(from, to - from);
    }
    // Only for numbers up to 999: a fourth digit would make the unsigned 3 - n.size() wrap. For 7
    // it gives two blanks, "7", a blank and "Board 7" filled up to 23.
    static std::string LineOf(int i) {
        std::string n = std::to_string(i);
        return std::string(3 - n.size(), ' ') + n + " " + Padded("Board " + n, 23) + " " +
               Padded("555-" + n, 14) + " 2400   " + Padded("Sysop " + n, 17) + " " +
               Padded("2:" + n + "/1", 10) + "\r\n";
    }
};

TEST_F(ListTest, TheLineHoldsTheCutFieldsInTheirColumns) {
    AddBoards({
        {"A board with a name of 35 letters!!", "Somewhere", "A sysop with a name of 30 ch.",
         "28800", "USR", "+31-38-4211234", "", "2:280/1001.12"},
        {"Short", "", "Al", "", "", "", "", ""},
    });
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Read));
    EXPECT_EQ(GetRec(table, 1), DbfStatus::Ok);
    EXPECT_EQ(FormatListLine(table, 3),
              "  1 A board with a name of  +31-38-4211234 28800  A sysop with a na 2:280/1001");
    EXPECT_EQ(GetRec(table, 2), DbfStatus::Ok);
    const std::string second = FormatListLine(table, 3);
    EXPECT_EQ(second, "  2 " + Padded("Short", 23) + " " + std::string(14, ' ') + " " +
                          std::string(5, ' ') + "  " + Padded("Al", 17) + " " +
                          std::string(10, ' '));
    // 3 for the number, 23 name, 14 phone, 5 baud, 17 sysop and 10 Fido make 72; four single
    // blanks and the double one after the baud rate bring it to 78. Empty fields keep their full
    // width.
    EXPECT_EQ(second.size(), 78u);
    EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);
}

TEST_F(ListTest, ControlBytesWrittenByAnotherProgramShowAsQuestionMarks) {
    AddBoards({{"Evil\x1b[2J\x1b]0;x\x07", "", "Al\x01\x7f", "", "", "\r\n", "", "\x08"}});
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Read));
    ASSERT_EQ(GetRec(table, 1), DbfStatus::Ok);
    // Each control byte, 0x7F included, turns into exactly one "?", so the columns stay in place
    // and no escape sequence from a record reaches the caller's terminal.
    EXPECT_EQ(FormatListLine(table, 3), "  1 " + Padded("Evil?[2J?]0;x?", 23) + " " +
                                            Padded("??", 14) + " " + std::string(5, ' ') + "  " +
                                            Padded("Al??", 17) + " " + Padded("?", 10));
    EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);
}

TEST_F(ListTest, AnEmptyTableShowsTheHeadingAndThePause) {
    EXPECT_EQ(CreateBbsTable(table), DbfStatus::Ok);
    EXPECT_EQ(Browse(" "), std::string(kHeading) + kRule + "\r\n");
}

TEST_F(ListTest, RecordSevenShowsAsTwoBlanksAndSeven) {
    AddNumbered(7);
    EXPECT_NE(Browse(" ").find("\r\n  7 Board 7  "), std::string::npos);
}

struct PageCase {
    int entries;
    size_t prompts;
};
// A prompt comes only when another entry follows a full page: 22 + 24 = 46 entries still need one
// prompt, and the 47th raises the second.
const PageCase kPages[] = {{22, 0}, {23, 1}, {46, 1}, {47, 2}, {71, 3}};

// The first page holds 22 entries under the heading, every further page 24.
TEST_F(ListTest, TheMorePromptComesBeforeEntries23And47AndEvery24Later) {
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.entries);
        // The entry numbers must start at 1 again, so no board of the round before may be left in
        // the table.
        unlink("DALK.DBF");
        AddNumbered(c.entries);
        FakeClearLineOutput();
        std::string erase;
        // One step back, a blank and a step back for each of the 11 characters of kMore.
        for (int i = 0; i < 11; ++i) erase += "\b \b";
        std::string want = std::string(kHeading) + kRule;
        for (int i = 1; i <= c.entries; ++i) {
            if (i > 22 && (i - 23) % 24 == 0) want += std::string(kMore) + erase;
            want += LineOf(i);
        }
        // Three answers are enough for the 71 entries. In shorter lists the spare keys arrive
        // after the pause prompt, where the part Browse returns has already ended.
        const std::string shown = Browse("YY\r ");
        EXPECT_EQ(CountOf(shown, kMore), c.prompts);
        EXPECT_EQ(shown, want + "\r\n");
    }
}

TEST_F(ListTest, NoAtThePromptStopsWithThePromptLeftStanding) {
    AddNumbered(30);
    for (const char* key : {"n", "N"}) {
        SCOPED_TRACE(key);
        FakeClearLineOutput();
        const std::string shown = Browse(std::string(key) + " ");
        // 13 is the 11 characters of the prompt and the line end; after a No the prompt is not
        // erased.
        EXPECT_EQ(shown.substr(shown.size() - 13), std::string(kMore) + "\r\n");
        EXPECT_NE(shown.find(LineOf(22)), std::string::npos);
        EXPECT_EQ(shown.find("Board 23"), std::string::npos);
    }
}

TEST_F(ListTest, AnyOtherKeyAtThePromptGoesOn) {
    AddNumbered(23);
    for (const char* key : {"y", "\r", "x", " "}) {
        FakeClearLineOutput();
        EXPECT_NE(Browse(std::string(key) + " ").find(LineOf(23)), std::string::npos)
            << int(key[0]);
    }
}

// With a thousand boards and more the number column widens, so that the number shown is
// the number the edit and delete prompts take.
TEST_F(ListTest, LargeTablesWidenTheNumberColumnForEveryLine) {
    EXPECT_EQ(ListNumberWidth(0), 3);
    EXPECT_EQ(ListNumberWidth(999), 3);
    EXPECT_EQ(ListNumberWidth(1000), 4);
    EXPECT_EQ(ListNumberWidth(32767), 5);

    AddNumbered(1001);
    // 1001 boards raise 41 prompts, before entries 23, 47 and so on up to 983. With the pause that
    // takes 42 keys, so 51 blanks are plenty.
    const std::string shown = Browse(std::string(50, ' ') + " ");
    // The heading gains one blank after "No", which keeps its titles above the shifted columns.
    EXPECT_EQ(shown.substr(0, kHeading.size() + 1),
              "No   Name                    Phone Nr.      Baud   "
              "SysOp             Fido\r\n");
    EXPECT_NE(shown.find("\r\n   7 Board 7 "), std::string::npos);
    EXPECT_NE(shown.find("\r\n 999 Board 999 "), std::string::npos);
    EXPECT_NE(shown.find("\r\n1000 Board 1000 "), std::string::npos);
    EXPECT_NE(shown.find("1001 Board 1001 "), std::string::npos);
    const size_t line = shown.find("1000 Board 1000 ");
    // The usual 78 characters and one more for the fourth digit.
    EXPECT_EQ(shown.find("\r\n", line) - line, 79u);
}

}  // namespace
