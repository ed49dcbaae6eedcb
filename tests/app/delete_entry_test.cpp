// Deleting a board: the owner test, the question, the packed table and its indexes, and a
// second node changing the table while the caller answers.
#include "app/entry_actions.h"

#include "app_session.h"
#include "tests/dbase/ndx_test_reader.h"

using namespace app_test;

namespace {

// The tests compare these texts byte for byte, and two tests wait for the tail "(y/N)?:" to time a
// change by a second node, so a new wording must be matched in both places.
constexpr std::string_view kQuestion = "Are you sure you want to delete this BBS. (y/N)?:";
constexpr std::string_view kNotYours = "This is not your BBS!";
constexpr std::string_view kListChanged = "The list changed; nothing was saved.";
constexpr std::string_view kPause = "Press (Enter) to continue:";

class DeleteTest : public AppSession {
  protected:
    void SetUp() override {
        AppSession::SetUp();
        Level("LEVEL=20\r\n");
    }
};

TEST_F(DeleteTest, DeletingTheOnlyBoardCutsTheFileToItsHeaderAndTheEndMark) {
    AddBoards({Board(1, "Joe Caller")});
    // D starts the deletion, "1" and Enter pick the board, Y confirms, a space ends the pause, B
    // shows the list, a space ends its pause and Q quits.
    EXPECT_EQ(Run("D1\rY B Q"), 0);
    const Bytes dbf = ReadBytes("DALK.DBF");
    // 289 bytes of header plus one end mark make 290, so the mark is at index 289.
    ASSERT_EQ(dbf.size(), 290u);
    EXPECT_EQ(dbf[289], 0x1A);
    // A dBASE header keeps its record count as a little-endian 32-bit number at offset 4.
    EXPECT_EQ(Le32(dbf, 4), 0u);
    // Byte 1 of the header is the year of the last update, counted from 1900.
    EXPECT_EQ(dbf[1], 126) << "dated today";
    const std::string t = Transcript();
    // The leading "1" is the echo of the typed number. The Y is not echoed: the line end follows
    // the question directly.
    EXPECT_NE(t.find("1\r\n\r\nID nr. 1: Board 1\r\n" + std::string(kQuestion) +
                     "\r\nDeleting BBS from list, please wait...\r\n\r\n" + std::string(kPause)),
              std::string::npos);
    // The hex escape ends at "N" because that is no hex digit; a heading starting with A to F
    // would be swallowed by it.
    const std::string heading =
        "\x0cNo  Name                    Phone Nr.      Baud   SysOp             Fido\r\n" +
        std::string(79, '-') + "\r\n\r\n" + std::string(kPause);
    EXPECT_NE(t.find(heading), std::string::npos) << "the list shows its heading only";
}

TEST_F(DeleteTest, DeletingTheSecondOfThreeMovesTheThirdUpInTableAndIndexes) {
    AddBoards({Board(1, "Other"), Board(2, "Joe Caller"), Board(3, "Other")});
    // The small y must confirm just as the capital one does in the test above.
    EXPECT_EQ(Run("D2\ry B Q"), 0);
    const std::vector<BbsEntry> boards = Boards();
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[0].name, Padded("Board 1", 35));
    EXPECT_EQ(boards[1].name, Padded("Board 3", 35));
    EXPECT_NE(Transcript().rfind("\r\n  2 Board 3 "), std::string::npos);
    const Bytes dbf = ReadBytes("DALK.DBF");
    // Two records of 206 bytes after the 289-byte header, plus the end mark, give 702 bytes.
    EXPECT_EQ(dbf.size(), 289u + 2 * 206 + 1);
    EXPECT_EQ(dbf.back(), 0x1A);
    for (const char* ndx : {"NAME.NDX", "PHONE.NDX", "FIDO.NDX"}) {
        SCOPED_TRACE(ndx);
        const NdxTestFile f = NdxTestRead(ndx);
        EXPECT_EQ(f.error, "");
        ASSERT_EQ(f.entries.size(), 2u);
        // With the gap closed, no index may still point at record 3.
        EXPECT_EQ(f.entries[1].recNo, 2u);
    }
    EXPECT_EQ(NdxTestSeek(NdxTestRead("NAME.NDX"), Padded("Board 3", 35)),
              std::vector<uint32_t>{2});
}

TEST_F(DeleteTest, AnyAnswerButYesKeepsTheBoard) {
    AddBoards({Board(1, "Joe Caller")});
    const Bytes before = ReadBytes("DALK.DBF");
    for (const char* answer : {"\r", "N", "n", " ", "x"}) {
        // The trace shows the character code, since Enter and space would be invisible in it.
        SCOPED_TRACE(int(answer[0]));
        FakeClearLineOutput();
        EXPECT_EQ(Run(std::string("D1\r") + answer + " Q"), 0);
        EXPECT_EQ(ReadBytes("DALK.DBF"), before) << "not even the date changes";
        const std::string shown = FromTheList();
        EXPECT_NE(shown.find(std::string(kQuestion) + "\r\n" + std::string(kPause)),
                  std::string::npos);
        EXPECT_EQ(shown.find("Deleting"), std::string::npos);
    }
}

TEST_F(DeleteTest, ABoardOfSomeoneElseIsRefusedWithoutTheQuestion) {
    // Both boards must be refused: the second owner differs from the caller's name only in case,
    // so the owner test is case-sensitive.
    AddBoards({Board(1, "Other"), Board(2, "JOE CALLER")});
    for (const char* number : {"1\r", "2\r"}) {
        FakeClearLineOutput();
        // The Y is sent although no question should come; if one did, it would be confirmed and
        // the count below would drop.
        EXPECT_EQ(Run(std::string("D") + number + "Y Q"), 0);
        const std::string shown = FromTheList();
        EXPECT_NE(
            shown.find("\r\n\r\n" + std::string(kNotYours) + "\r\n\r\n" + std::string(kPause)),
            std::string::npos);
        EXPECT_EQ(shown.find(kQuestion), std::string::npos);
        EXPECT_EQ(Boards().size(), 2u);
    }
}

TEST_F(DeleteTest, ZeroOrEnterAtTheNumberDeletesNothingAndPauses) {
    AddBoards({Board(1, "Joe Caller")});
    // In the last entry 2 lies beyond the only board, so the number is asked for again and the 0
    // then leaves.
    for (const char* number : {"\r", "0\r", "x\r", "2\r0\r"}) {
        SCOPED_TRACE(number);
        FakeClearLineOutput();
        EXPECT_EQ(Run(std::string("D") + number + " Q"), 0);
        const std::string shown = FromTheList();
        EXPECT_NE(shown.find("\r\n\r\n" + std::string(kPause)), std::string::npos);
        EXPECT_EQ(shown.find(kQuestion), std::string::npos);
        EXPECT_EQ(Boards().size(), 1u);
    }
}

// A second node deletes the first board while the caller is asked; the board he confirmed
// is then record 1 and goes, while his other board, now record 2, stays.
TEST_F(DeleteTest, ABoardMovedByASecondNodeMeanwhileIsDeletedAtItsNewNumber) {
    AddBoards({Board(1, "Other"), Board(2, "Joe Caller"), Board(3, "Joe Caller")});
    FakeKeys("D2\r");
    // The answer is queued inside the action, after the other node's work, so it cannot arrive
    // before the table has moved.
    WhenShown("(y/N)?:", [] {
        BbsTable other;
        ASSERT_TRUE(OpenBbsTable(other, DbfAccess::Write));
        EXPECT_EQ(GetRec(other, 1), DbfStatus::Ok);
        EXPECT_EQ(DeleteRec(other), DbfStatus::Ok);
        // Deleting only marks a dBASE record; packing removes it and moves the later ones down,
        // which makes the index rebuild necessary.
        EXPECT_EQ(Pack(other), DbfStatus::Ok);
        EXPECT_EQ(RebuildIndexes(other), DbfStatus::Ok);
        EXPECT_EQ(CloseBbsTable(other), DbfStatus::Ok);
        FakeKeys("Y Q");
    });
    EXPECT_EQ(Run(), 0);
    const std::vector<BbsEntry> boards = Boards();
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].name, Padded("Board 3", 35));
    const std::string shown = FromTheList();
    EXPECT_NE(shown.find("ID nr. 2: Board 2\r\n" + std::string(kQuestion) +
                         "\r\nDeleting BBS from list, please wait..."),
              std::string::npos);
    // Board 3 moved twice, from record 3 to 2 by the other node and from 2 to 1 by the caller's
    // own deletion.
    EXPECT_EQ(NdxTestSeek(NdxTestRead("NAME.NDX"), Padded("Board 3", 35)),
              std::vector<uint32_t>{1});
}

// The list the caller saw is what he picks from: after another node deleted record 1
// before he typed "2", the number still means the board listed as 2, not the one that
// became record 2.
TEST_F(DeleteTest, TheNumberMeansTheBoardTheListShowedEvenWhenTheTableMovedBeforeTheAnswer) {
    // Boards 2 and 3 share an owner on purpose: if the number were taken as a record, Board 3
    // would pass the owner test and be deleted.
    AddBoards({Board(1, "Other"), Board(2, "Joe Caller"), Board(3, "Joe Caller")});
    FakeKeys("D");
    WhenShown("(ENTER=QUIT):", [] {
        BbsTable other;
        ASSERT_TRUE(OpenBbsTable(other, DbfAccess::Write));
        EXPECT_EQ(GetRec(other, 1), DbfStatus::Ok);
        EXPECT_EQ(DeleteBbsEntry(other), DbfStatus::Ok);
        EXPECT_EQ(CloseBbsTable(other), DbfStatus::Ok);
        FakeKeys("2\rY Q");
    });
    EXPECT_EQ(Run(), 0);
    const std::vector<BbsEntry> boards = Boards();
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].name, Padded("Board 3", 35));
    // The question still shows the list's number 2, although the board is record 1 by then.
    EXPECT_NE(FromTheList().find("ID nr. 2: Board 2\r\n"), std::string::npos);
}

// The board is gone, or changed, by the time the caller says yes: nothing goes.
TEST_F(DeleteTest, ABoardGoneOrChangedMeanwhileStopsTheDeletion) {
    const struct {
        const char* what;
        void (*change)(BbsTable&);
    } kGone[] = {
        {"deleted", [](BbsTable& t) { EXPECT_EQ(DeleteBbsEntry(t), DbfStatus::Ok); }},
        {"renamed",
         [](BbsTable& t) {
             EXPECT_EQ(FieldPut(t, kFieldName, "Renamed elsewhere"), DbfStatus::Ok);
             // Record 2 still exists with the same owner, so only its changed content can stop the
             // deletion.
             EXPECT_EQ(PutBbsEntry(t, 2), DbfStatus::Ok);
         }},
    };
    for (const auto& c : kGone) {
        SCOPED_TRACE(c.what);
        // Without the last round's table, the counts expected below start from two boards.
        unlink("DALK.DBF");
        AddBoards({Board(1, "Other"), Board(2, "Joe Caller")});
        FakeClearLineOutput();
        FakeKeys("D2\r");
        WhenShown("(y/N)?:", [&] {
            BbsTable other;
            ASSERT_TRUE(OpenBbsTable(other, DbfAccess::Write));
            // Both changes act on the record made current here.
            EXPECT_EQ(GetRec(other, 2), DbfStatus::Ok);
            c.change(other);
            EXPECT_EQ(CloseBbsTable(other), DbfStatus::Ok);
            FakeKeys("Y Q");
        });
        EXPECT_EQ(Run(), 0);
        // An action left over must not fire in the next round, as it refers to this round's case.
        TimedActions().clear();
        // In the "deleted" case the missing board was taken by the other node, not by the caller's
        // yes.
        EXPECT_EQ(Boards().size(), std::string(c.what) == "deleted" ? 1u : 2u);
        const std::string shown = FromTheList();
        EXPECT_NE(shown.find(std::string(kQuestion) + "\r\n" + std::string(kListChanged) +
                             "\r\n\r\n" + std::string(kPause)),
                  std::string::npos);
        EXPECT_EQ(shown.find("Deleting"), std::string::npos);
        EXPECT_EQ(shown.find(kNotYours), std::string::npos);
        // In the "deleted" case record 2 lies past the end of the table; reading it must not leave
        // an error on the local screen.
        for (int y = 1; y <= 25; ++y)
            EXPECT_EQ(FakeScreenRow(y).find("Out of Range"), std::string::npos);
    }
}

}  // namespace
