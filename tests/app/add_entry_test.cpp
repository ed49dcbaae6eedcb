// Adding a board: the form, leaving it, answering the question, and what is stored.
#include "app/entry_actions.h"

#include <fstream>
#include <iterator>

#include "app/journal.h"
#include "app/rights.h"
#include "app_session.h"
#include "tests/dbase/ndx_test_reader.h"

using namespace app_test;

namespace {

// Types the add form into whole program sessions and compares what the caller saw with what was
// left on disk. Answers turns a BbsEntry into keystrokes, Stored turns the same entry into the
// padded values the table gives back, and ExpectBoard compares the two. The owner is not typed but
// comes from the session's caller. These labels and the question are matched exactly, blanks
// included, so a change to the form's wording or columns has to be made here too.
constexpr std::string_view kLabels[] = {
    "     Name of BBS.........: ", "     Location............: ", "     Maximum baudrate....: ",
    "     Modem equipment.....: ", "     Phone number........: ", "     Other info..........: ",
    "     Fidonet address.....: ",
};
constexpr std::string_view kQuestion = "     Is this correct (Y/n):";

// The seven answers of a form, each ended by Enter.
std::string Answers(const BbsEntry& e) {
    // The sysop is left out because the form does not ask for it, and an extra Enter here would
    // shift every later answer by one row.
    return e.name + "\r" + e.location + "\r" + e.maxBaud + "\r" + e.mdmEquip + "\r" + e.phoneNr +
           "\r" + e.otherInfo + "\r" + e.fidoAddr + "\r";
}

// The widths must agree with the table's fields. Padded also cuts: a maxBaud of "115200" would
// become "11520".
BbsEntry Stored(const BbsEntry& e) {
    return BbsEntry{Padded(e.name, 35),      Padded(e.location, 28), Padded(e.sysop, 30),
                    Padded(e.maxBaud, 5),    Padded(e.mdmEquip, 40), Padded(e.phoneNr, 15),
                    Padded(e.otherInfo, 40), Padded(e.fidoAddr, 12)};
}

// Compares field by field, so a failure names the field that differs.
void ExpectBoard(const BbsEntry& got, const BbsEntry& want) {
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.location, want.location);
    EXPECT_EQ(got.sysop, want.sysop);
    EXPECT_EQ(got.maxBaud, want.maxBaud);
    EXPECT_EQ(got.mdmEquip, want.mdmEquip);
    EXPECT_EQ(got.phoneNr, want.phoneNr);
    EXPECT_EQ(got.otherInfo, want.otherInfo);
    EXPECT_EQ(got.fidoAddr, want.fidoAddr);
}

class AddTest : public AppSession {
  protected:
    // The base setup goes first because it installs the fakes and the caller. That caller has
    // level 20, just enough for the level written here.
    void SetUp() override {
        AppSession::SetUp();
        Level("LEVEL=20\r\n");
    }
};

TEST_F(AddTest, TheFormStoresTheAnswersAsTypedWithTheCallerAsOwner) {
    // Blanks in front and behind must survive, and three blanks count as an answer: only a truly
    // empty row leaves the form.
    const BbsEntry typed{" Spaced name ", "x", "", "14400", "lower and UPPER", "1", "   ", "9:9/9"};
    EXPECT_EQ(Run("A" + Answers(typed) + "YQ"), 0);
    const std::vector<BbsEntry> boards = Boards();
    ASSERT_EQ(boards.size(), 1u);
    BbsEntry want = typed;
    want.sysop = "Joe Caller";
    ExpectBoard(boards[0], Stored(want));

    const std::string t = Transcript();
    // The form feed stands in a literal of its own because a hex escape takes every hex digit
    // after it, and the A and both d's of "Add" are hex digits.
    const std::string head =
        "\x0c"
        "Add a BBS to the list                                         ID nr. 1\r\n" +
        std::string(75, '-') + "\r\n\r\n" + std::string(21, ' ') +
        "PRESS <ENTER> ON A BLANK LINE TO QUIT!\r\n\r\n";
    ASSERT_NE(t.find(head), std::string::npos);
    // From here the position moves on row by row, so anything written between two rows fails the
    // comparison.
    size_t at = t.find(head) + head.size();
    const std::string* answers[] = {&typed.name,     &typed.location, &typed.maxBaud,
                                    &typed.mdmEquip, &typed.phoneNr,  &typed.otherInfo,
                                    &typed.fidoAddr};
    for (size_t i = 0; i < 7; ++i) {
        const std::string row = std::string(kLabels[i]) + *answers[i] + "\r\n";
        EXPECT_EQ(t.compare(at, row.size(), row), 0) << i;
        at += row.size();
    }
    // The Y typed at the question is not echoed: the line ends follow the question directly.
    const std::string end = "\r\n" + std::string(kQuestion) + "\r\n\r\nSaving your information...";
    EXPECT_EQ(t.compare(at, end.size(), end), 0);
}

TEST_F(AddTest, TheIdNumberIsTheNextRecordNumber) {
    // Y saves the first board, A opens a second form, and Enter on its empty first row leaves it
    // again.
    EXPECT_EQ(Run("A" + Answers(Board(1, "")) + "YA\rQ"), 0);
    const std::string t = Transcript();
    const size_t first = t.find("ID nr. 1\r\n");
    ASSERT_NE(first, std::string::npos);
    // Searched from the first heading on, so the order of the two numbers is checked as well.
    EXPECT_NE(t.find("ID nr. 2\r\n", first), std::string::npos);
    EXPECT_EQ(Boards().size(), 1u);
}

TEST_F(AddTest, AnEmptyAnswerAtAnyRowLeavesWithoutSavingOrPausing) {
    const BbsEntry b = Board(1, "");
    const std::string all = Answers(b);
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        // The output gathers over the passes, and a label from an earlier one would be found
        // again.
        FakeClearLineOutput();
        // The rows before answered, then Enter alone.
        size_t at = 0;
        // For row 2 the position goes 0, 8, 15, which is the length of "Board 1" and "Town 1" with
        // their Enters.
        for (int i = 0; i < row; ++i) at = all.find('\r', at) + 1;
        EXPECT_EQ(Run("A" + all.substr(0, at) + "\rQ"), 0);
        const std::string t = Transcript();
        EXPECT_NE(t.find(kLabels[row]), std::string::npos);
        // The last row has no label after it, and kLabels[7] would be past the end.
        if (row < 6) {
            EXPECT_EQ(t.find(kLabels[row + 1]), std::string::npos) << "a row after the empty one";
        }
        EXPECT_EQ(t.find(kQuestion), std::string::npos);
        EXPECT_EQ(t.find("Saving"), std::string::npos);
        EXPECT_EQ(t.find("Press (Enter)"), std::string::npos);
        EXPECT_EQ(Boards().size(), 0u);
    }
}

TEST_F(AddTest, NoAtTheQuestionShowsAnEmptyFormAndEnterSaves) {
    const BbsEntry first = Board(1, ""), second = Board(2, "");
    // The n stores nothing, so the second form shows ID nr. 1 again. The Enter after the second
    // set of answers counts as yes.
    EXPECT_EQ(Run("A" + Answers(first) + "n" + Answers(second) + "\rQ"), 0);
    const std::vector<BbsEntry> boards = Boards();
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].name, Padded("Board 2", 35));
    EXPECT_EQ(CountOf(Transcript(), "ID nr. 1\r\n"), 2u);
}

TEST_F(AddTest, AnswersAreCutToTheirWidthAndALongCallerNameToThirty) {
    Caller("A caller whose name is 35 long!!!!!", 20);
    BbsEntry typed = Board(1, "");
    typed.maxBaud = "115200";
    EXPECT_EQ(Run("A" + Answers(typed) + "YQ"), 0);
    const std::vector<BbsEntry> boards = Boards();
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].maxBaud, "11520") << "the sixth digit was refused by the line input";
    EXPECT_EQ(boards[0].sysop, "A caller whose name is 35 long");
    // The session's name has 35 characters and the record's 30, so the right is only found if the
    // name is cut before it is compared.
    EXPECT_EQ(SessionBoardRight(BoardAction::kEdit, boards[0].sysop), BoardRight::kOwner)
        << "he owns the board he added";
    std::ifstream journal(kJournalFile);
    const std::string line((std::istreambuf_iterator<char>(journal)), {});
    EXPECT_NE(line.find("action=add"), std::string::npos) << line;
    // The blank in front keeps the search from matching the end of a longer key.
    EXPECT_EQ(line.find(" as="), std::string::npos) << "the owner, not a moderator: " << line;
}

TEST_F(AddTest, EachIndexHoldsOneKeyMoreAfterTheAddition) {
    // These become records 1 and 2. The new board is record 3, but its keys sort between theirs,
    // so the index entry cannot simply go to the end.
    AddBoards({Board(5, "Other"), Board(3, "Other")});
    EXPECT_EQ(Run("A" + Answers(Board(4, "")) + "YQ"), 0);
    const struct {
        const char* file;
        std::string key;
    } kIndexes[] = {{"NAME.NDX", Padded("Board 4", 35)},
                    {"PHONE.NDX", Padded("555-4", 15)},
                    {"FIDO.NDX", Padded("2:4/1", 12)}};
    for (const auto& index : kIndexes) {
        SCOPED_TRACE(index.file);
        const NdxTestFile f = NdxTestRead(index.file);
        EXPECT_EQ(f.error, "");
        EXPECT_EQ(f.entries.size(), 3u);
        // Exactly one hit is expected, and it must point to record 3.
        EXPECT_EQ(NdxTestSeek(f, index.key), std::vector<uint32_t>{3});
    }
}

}  // namespace
