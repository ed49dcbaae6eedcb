// Editing a board: the number prompt, the owner test, the form with the old values, the
// update, and a second node changing the table while the caller types.
#include "app/entry_actions.h"

#include "app_session.h"

using namespace app_test;

namespace {

// The tests search for these texts byte for byte in what the caller was sent, so a change of
// wording in the program has to be made here too.
constexpr std::string_view kNumberPrompt = "Enter the number of your BBS. (ENTER=QUIT):";
constexpr std::string_view kNotYours = "This is not your BBS!";
constexpr std::string_view kListChanged = "The list changed; nothing was saved.";
constexpr std::string_view kPause = "Press (Enter) to continue:";

// Types the seven rows in the order the form asks for them, each ended by Enter. The sysop is not
// among them, because the form does not ask for it. An empty field here would type a bare Enter,
// which leaves the form, so a caller who wants to reach the question must fill all seven.
std::string Answers(const BbsEntry& e) {
    return e.name + "\r" + e.location + "\r" + e.maxBaud + "\r" + e.mdmEquip + "\r" + e.phoneNr +
           "\r" + e.otherInfo + "\r" + e.fidoAddr + "\r";
}

// The third value, the sysop, is empty because it is never typed; the tests check that the stored
// owner stays.
const BbsEntry kNew{"New name",  "New town", "",         "9600",
                    "New modem", "555-9999", "New info", "2:999/9"};

class EditTest : public AppSession {
  protected:
    // GoogleTest calls only the overriding SetUp, so the base one has to be called by hand.
    void SetUp() override {
        AppSession::SetUp();
        Level("LEVEL=20\r\n");
    }
};

TEST_F(EditTest, TheUpdateWritesTheSevenNewFieldsAndKeepsOwnerAndNumber) {
    AddBoards({Board(1, "Other"), Board(2, "Joe Caller"), Board(3, "Other")});
    // E opens the action, 2 and Enter pick the board, Y confirms the form, the blank answers the
    // pause and Q quits.
    EXPECT_EQ(Run("E2\r" + Answers(kNew) + "Y Q"), 0);
    const std::vector<BbsEntry> boards = Boards();
    // ASSERT ends the test here, since the lines below would index past a shorter list.
    ASSERT_EQ(boards.size(), 3u);
    EXPECT_EQ(boards[0].name, Padded("Board 1", 35));
    EXPECT_EQ(boards[2].name, Padded("Board 3", 35));
    const BbsEntry& b = boards[1];
    EXPECT_EQ(b.name, Padded("New name", 35));
    EXPECT_EQ(b.location, Padded("New town", 28));
    EXPECT_EQ(b.sysop, Padded("Joe Caller", 30));
    // MAXBAUD is five characters wide, so "9600" comes back with one blank.
    EXPECT_EQ(b.maxBaud, "9600 ");
    EXPECT_EQ(b.mdmEquip, Padded("New modem", 40));
    EXPECT_EQ(b.phoneNr, Padded("555-9999", 15));
    EXPECT_EQ(b.otherInfo, Padded("New info", 40));
    EXPECT_EQ(b.fidoAddr, Padded("2:999/9", 12));
    const std::string shown = FromTheList();
    EXPECT_NE(shown.find("Updating your information...\r\n" + std::string(kPause)),
              std::string::npos);
}

TEST_F(EditTest, TheFormShowsEachOldValueAtFullWidthOverItsNewRow) {
    AddBoards({Board(1, "Joe Caller")});
    EXPECT_EQ(Run("E1\r" + Answers(kNew) + "Y Q"), 0);
    // One unbroken text, so that anything sent between two rows fails too. The form feed needs a
    // literal of its own: a hex escape takes every hex digit that follows, and would swallow the
    // "Ed" of "Edit".
    const std::string expected =
        "\x0c"
        "Edit a BBS on the list                                        ID nr. 1\r\n" +
        std::string(75, '-') + "\r\n\r\n" + std::string(21, ' ') +
        "PRESS <ENTER> ON A BLANK LINE TO QUIT!\r\n\r\n"
        "     Old name of BBS.........: " +
        Padded("Board 1", 35) + "\r\n" +
        "     New name of BBS.........: New name\r\n"
        "     Old location............: " +
        Padded("Town 1", 28) + "\r\n" +
        "     New location........: New town\r\n"
        "     Old baudrate............: 2400 \r\n"
        "     New baudrate........: 9600\r\n"
        "     Old modem...............: " +
        Padded("Modem 1", 40) + "\r\n" +
        "     New modem...........: New modem\r\n"
        "     Old phone number........: " +
        Padded("555-1", 15) + "\r\n" +
        "     New phone number....: 555-9999\r\n"
        "     Old other info..........: " +
        Padded("Info 1", 40) + "\r\n" +
        "     New other info......: New info\r\n"
        "     Old fido address........: " +
        Padded("2:1/1", 12) + "\r\n" +
        "     New fido address....: 2:999/9\r\n"
        "\r\n     Is this correct (Y/n):";
    EXPECT_NE(Transcript().find(expected), std::string::npos);
}

TEST_F(EditTest, NoAtTheQuestionAsksAgainWithTheSameOldValues) {
    AddBoards({Board(1, "Joe Caller")});
    BbsEntry first = kNew;
    first.name = "First try";
    // After N the form starts over without a pause, so the second answers follow directly. The
    // second time Enter answers the question and counts as yes.
    EXPECT_EQ(Run("E1\r" + Answers(first) + "N" + Answers(kNew) + "\r Q"), 0);
    // Seeing "Board 1" twice shows that the rejected "First try" was not taken over as the old
    // value.
    EXPECT_EQ(CountOf(Transcript(), "     Old name of BBS.........: " + Padded("Board 1", 35)), 2u);
    EXPECT_EQ(Boards()[0].name, Padded("New name", 35));
}

TEST_F(EditTest, AnEmptyRowLeavesWithoutSavingAndWithoutThePause) {
    AddBoards({Board(1, "Joe Caller")});
    // Two rows are filled and the third gets a bare Enter. No blank stands before Q, because no
    // pause has to be answered.
    EXPECT_EQ(Run("E1\rKept name\rTown\r\rQ"), 0);
    EXPECT_EQ(Boards()[0].name, Padded("Board 1", 35));
    const std::string shown = FromTheList();
    EXPECT_EQ(shown.find("Updating"), std::string::npos);
    EXPECT_EQ(shown.find(kPause), std::string::npos);
}

struct NumberCase {
    const char* typed;  // answers at the number prompt, the last one accepted
    // One prompt for each answer read: 6, -1 and 5 give three.
    size_t prompts;
    bool reachesForm;
};
// With five boards, 5 is the highest number taken. "$5" and " 5" are read as 5, while "5x" counts
// as 0 and quits.
const NumberCase kNumbers[] = {
    {"\r", 1, false},                              // Enter alone quits
    {"abc\r", 1, false},                           // letters count as 0
    {"0\r", 1, false},   {"6\r-1\r5\r", 3, true},  // above the count and negative are asked again
    {"$5\r", 1, true},   {" 5\r", 1, true},       {"5x\r", 1, false},
};

TEST_F(EditTest, TheNumberPromptTakesZeroToTheCountAndAsksAgainOtherwise) {
    std::vector<BbsEntry> five;
    // The caller owns all five, so a refusal cannot be mistaken for a wrong number.
    for (int i = 1; i <= 5; ++i) five.push_back(Board(i, "Joe Caller"));
    AddBoards(five);
    for (const NumberCase& c : kNumbers) {
        SCOPED_TRACE(c.typed);
        FakeClearLineOutput();
        // The same ending serves both outcomes: the Enter leaves the form at its empty first row,
        // or answers the pause after quitting.
        EXPECT_EQ(Run(std::string("E") + c.typed + "\r Q"), 0);
        const std::string shown = FromTheList();
        EXPECT_EQ(CountOf(shown, kNumberPrompt), c.prompts);
        EXPECT_EQ(shown.find("ID nr. 5") != std::string::npos, c.reachesForm);
        EXPECT_EQ(shown.find(kNotYours), std::string::npos);
        if (!c.reachesForm) {
            EXPECT_NE(shown.find(std::string(kNumberPrompt)), std::string::npos);
            EXPECT_NE(shown.find("\r\n" + std::string(kPause)), std::string::npos);
        }
    }
}

struct OwnerCase {
    const char* stored;
    const char* caller;
    bool owner;
};
// The long stored name has exactly 30 characters. The caller's five "!" lie beyond them and are
// cut off, so the names match; "lon" is one character short and does not. Letter case counts, and
// a tab is not taken for a blank.
const OwnerCase kOwners[] = {
    {"Joe Caller", "Joe Caller", true},
    {"  Joe Caller", "Joe Caller", true},  // the stored name is trimmed at both ends
    {"Joe Caller", "JOE CALLER", false},
    {"Joe Caller", "joe caller", false},
    // The caller's name is compared as it is stored: its first 30 characters, trimmed.
    {"Joe Caller", "Joe Caller ", true},
    {"HAMMY", "HAMMY ", true},  // a drop file's alias with an empty last name
    {"Joe Caller", " Joe Caller", true},
    {"A caller whose name is 35 long", "A caller whose name is 35 long!!!!!", true},
    {"A caller whose name is 35 long", "A caller whose name is 35 lon", false},
    {"A caller whose name is 35 long", "a caller whose name is 35 long!!!!!", false},
    {"Joe\tCaller", "Joe Caller", false},
    {"Joe", "Joe Caller", false},
};

TEST_F(EditTest, OnlyTheOwnerGetsTheFormOthersSeeTheRefusalAndThePause) {
    for (const OwnerCase& c : kOwners) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.caller);
        // Without a new table, Boards()[0] would still be the board of an earlier case.
        unlink("DALK.DBF");
        AddBoards({Board(1, c.stored)});
        Caller(c.caller, 20);
        FakeClearLineOutput();
        EXPECT_EQ(Run("E1\r" + Answers(kNew) + "Y Q"), 0);
        const std::string shown = FromTheList();
        EXPECT_EQ(shown.find("ID nr. 1") != std::string::npos, c.owner);
        // Refused callers send the same keys, so this also shows that their answers do not end up
        // in the record.
        EXPECT_EQ(Boards()[0].name == Padded("New name", 35), c.owner);
        if (!c.owner) {
            EXPECT_NE(shown.find(std::string(kNumberPrompt) + "1\r\n\r\n" + std::string(kNotYours) +
                                 "\r\n\r\n" + std::string(kPause)),
                      std::string::npos);
        }
    }
}

TEST_F(EditTest, TheNumberShownInALargeListIsTheNumberThePromptTakes) {
    std::vector<BbsEntry> boards;
    // Only the last board is the caller's, so a number read wrongly would end in the refusal.
    for (int i = 1; i <= 1000; ++i) boards.push_back(Board(i, i == 1000 ? "Joe Caller" : "Other"));
    AddBoards(boards);
    // 41 page prompts: before entries 23, 47, ... 983.
    EXPECT_EQ(Run("E" + std::string(41, 'Y') + "1000\r" + Answers(kNew) + "Y Q"), 0);
    // The page prompts follow from 23 + 24 * 40 = 983; the next would come before 1007, past the
    // end. A number of four digits widens the column, which is three wide for smaller ones.
    EXPECT_NE(FromTheList().find("\r\n1000 Board 1000 "), std::string::npos);
    const std::vector<BbsEntry> after = Boards();
    EXPECT_EQ(after[999].name, Padded("New name", 35));
    // Board 100 is what a number cut to three digits would have hit.
    EXPECT_EQ(after[99].name, Padded("Board 100", 35));
}

// A second node deletes the first board while the caller fills in the form for his
// board 2; the board is then record 1, and the update goes there, not to his board 3
// that became record 2.
TEST_F(EditTest, ABoardMovedByASecondNodeMeanwhileIsUpdatedAtItsNewNumber) {
    AddBoards({Board(1, "Other"), Board(2, "Joe Caller"), Board(3, "Joe Caller")});
    // Only the keys up to the number are given now. The answers follow from the callback, so the
    // table changes while the form is already open.
    FakeKeys("E2\r");
    WhenShown("New name of BBS", [] {
        BbsTable other;
        ASSERT_TRUE(OpenBbsTable(other, DbfAccess::Write));
        EXPECT_EQ(GetRec(other, 1), DbfStatus::Ok);
        EXPECT_EQ(DeleteRec(other), DbfStatus::Ok);
        // Packing closes the gap: board 2 becomes record 1 and board 3 becomes record 2.
        EXPECT_EQ(Pack(other), DbfStatus::Ok);
        EXPECT_EQ(RebuildIndexes(other), DbfStatus::Ok);
        EXPECT_EQ(CloseBbsTable(other), DbfStatus::Ok);
        FakeKeys(Answers(kNew) + "Y Q");
    });
    EXPECT_EQ(Run(), 0);
    const std::vector<BbsEntry> boards = Boards();
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[0].name, Padded("New name", 35));
    EXPECT_EQ(boards[0].sysop, Padded("Joe Caller", 30));
    // Board 3 has the same owner, so the owner test alone would let an update of record 2 pass;
    // only the name shows the mistake.
    EXPECT_EQ(boards[1].name, Padded("Board 3", 35));
    EXPECT_NE(FromTheList().find("Updating your information...\r\n" + std::string(kPause)),
              std::string::npos);
    EXPECT_EQ(FromTheList().find(kNotYours), std::string::npos);
}

struct SecondNodeCase {
    const char* what;
    void (*change)();
};
// The first change leaves the number valid but alters the contents; the second leaves one record,
// so number 2 no longer exists.
const SecondNodeCase kChanges[] = {
    {"renames the board",
     [] {
         BbsTable other;
         ASSERT_TRUE(OpenBbsTable(other, DbfAccess::Write));
         EXPECT_EQ(GetRec(other, 2), DbfStatus::Ok);
         EXPECT_EQ(FieldPut(other, kFieldName, "Renamed elsewhere"), DbfStatus::Ok);
         EXPECT_EQ(PutRec(other, 2), DbfStatus::Ok);
         EXPECT_EQ(CloseBbsTable(other), DbfStatus::Ok);
     }},
    {"deletes the last two boards",
     [] {
         BbsTable other;
         ASSERT_TRUE(OpenBbsTable(other, DbfAccess::Write));
         // Both are marked before the pack, because packing renumbers the records.
         for (int32_t n : {2, 3}) {
             EXPECT_EQ(GetRec(other, n), DbfStatus::Ok);
             EXPECT_EQ(DeleteRec(other), DbfStatus::Ok);
         }
         EXPECT_EQ(Pack(other), DbfStatus::Ok);
         EXPECT_EQ(CloseBbsTable(other), DbfStatus::Ok);
     }},
};

TEST_F(EditTest, AnyChangeOfTheChosenRecordMeanwhileStopsTheUpdate) {
    for (const SecondNodeCase& c : kChanges) {
        SCOPED_TRACE(c.what);
        unlink("DALK.DBF");
        AddBoards({Board(1, "Other"), Board(2, "Joe Caller"), Board(3, "Other")});
        const std::vector<BbsEntry> before = Boards();
        FakeClearLineOutput();
        FakeKeys("E2\r");
        // The case is captured by reference, so the callback has to run within this round, during
        // the Run below.
        WhenShown("New name of BBS", [&] {
            c.change();
            FakeKeys(Answers(kNew) + "Y Q");
        });
        EXPECT_EQ(Run(), 0);
        for (const BbsEntry& b : Boards()) EXPECT_NE(b.name, Padded("New name", 35));
        EXPECT_NE(FromTheList().find("Updating your information...\r\n" +
                                     std::string(kListChanged) + "\r\n\r\n" + std::string(kPause)),
                  std::string::npos);
        EXPECT_EQ(FromTheList().find(kNotYours), std::string::npos);
        // Looking for record 2 in a table of one must end in the message to the caller, not in a
        // range error on the console.
        EXPECT_EQ(ConsoleAfterEndNotes().find("Out of Range"), std::string::npos);
    }
}

}  // namespace
