// Who may add, edit and delete: RURIDOZ.CFG's levels and moderators, and the journal of
// the changes they make.
#include "app/access_rules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/journal.h"
#include "app/rights.h"
#include "app_session.h"
#include "platform/files.h"
#include "platform/journal_line.h"

using namespace app_test;

namespace {

// Follows an access decision through its stages: configuration text becomes AccessRules, the rules
// and a caller become a BoardRight, and a delete run through the whole program leaves that right
// in the journal. The first two tests walk tables of cases without a session. The later ones write
// boards, configuration and caller first, then feed keys to Run and read back the table and the
// log. Journal and Field do the reading through the journal's own parser, so the checks compare
// values and not raw text.
struct RulesCase {
    const char* file;  // nullptr: no RURIDOZ.CFG
    uint16_t visiting;
    // Having no moderators is written with the same constant as having no visiting-sysop level.
    uint16_t moderator;
    bool localSysop;
    // How many complaints the reader must keep. A missing file or an unusable LEVEL costs one,
    // while a missing MODERATOR line costs none.
    size_t notes;
};
// The lines are judged apart from each other: LEVEL=X gives a note, yet MODERATOR=90 after it
// still counts, and a blank second line does not hide LOCALSYSOP on the third.
const RulesCase kRules[] = {
    {nullptr, kNoVisitingSysop, kNoVisitingSysop, false, 1},
    {"", kNoVisitingSysop, kNoVisitingSysop, false, 1},
    {"LEVEL 20\r\n", kNoVisitingSysop, kNoVisitingSysop, false, 1},
    {"LEVEL=XY\r\n", kNoVisitingSysop, kNoVisitingSysop, false, 1},
    {"LEVEL=0\r\n", 0, kNoVisitingSysop, false, 0},
    {"LEVEL=20\r\n", 20, kNoVisitingSysop, false, 0},  // no second line: no moderators
    {"LEVEL=20\r\nMODERATOR=90\r\n", 20, 90, false, 0},
    {"LEVEL=20\r\nMODERATOR= 9\r\nLOCALSYSOP=YES\r\n", 20, 9, true, 0},
    {"LEVEL=20\r\n\r\nLOCALSYSOP=yes\r\n", 20, kNoVisitingSysop, true, 0},
    {"LEVEL=20\r\nMODERATOR=9X\r\n", 20, kNoVisitingSysop, false, 1},
    {"LEVEL=20\r\nMODERATOR=90\r\nLOCALSYSOP=NO\r\n", 20, 90, false, 0},
    {"LEVEL=X\r\nMODERATOR=90\r\n", kNoVisitingSysop, 90, false, 1},
};

TEST(AccessRules, ReadsTheLevelTheModeratorsAndWhatIsWrong) {
    FakeInstall();
    ScratchDir dir;
    for (const RulesCase& c : kRules) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "(no file)");
        // The rows share one directory, so the file of the row before must go, or a row without a
        // file would read it.
        unlink("RURIDOZ.CFG");
        if (c.file != nullptr) {
            // An empty text still writes a file of no bytes, which keeps that row apart from the
            // one with no file at all.
            const std::string_view text = c.file;
            WriteBytes("RURIDOZ.CFG", Bytes(text.begin(), text.end()));
        }
        const AccessRules rules = ReadAccessRules();
        EXPECT_EQ(rules.visitingSysopLevel, c.visiting);
        EXPECT_EQ(rules.moderatorLevel, c.moderator);
        EXPECT_EQ(rules.localSysopModerates, c.localSysop);
        EXPECT_EQ(rules.notes.size(), c.notes);
    }
}

struct RightCase {
    int16_t level;
    bool localLogon;
    BoardAction action;
    // The owner as a record would hold it, so it may carry blanks around the name.
    const char* owner;  // nullptr: no board picked yet
    BoardRight right;
};

// One decision for the menu, edit, delete and the journal: the owner right first, then the
// moderator's, then the local sysop's; a name over 30 characters owns what was stored of it.
TEST(BoardRights, OneDecisionSaysWhoMayChangeWhichBoardAndWhy) {
    // 35 characters, of which the stored form below keeps the first 30. The five exclamation marks
    // are what the owner field loses.
    constexpr const char* kLong = "A caller whose name is 35 long!!!!!";
    constexpr const char* kLongStored = "A caller whose name is 35 long";
    AccessRules rules;
    rules.visitingSysopLevel = 20;
    rules.moderatorLevel = 90;
    rules.localSysopModerates = true;
    // The owner comparison ignores blanks at both ends but not letter case. The right named is the
    // first that fits: level 90 on the caller's own board gives kOwner, not kModerator. Level 10
    // is below 20, yet at the local keyboard it still owns its own board, while the same level
    // from remote is refused.
    const RightCase kRights[] = {
        {20, false, BoardAction::kAdd, nullptr, BoardRight::kOwner},
        {20, false, BoardAction::kEdit, nullptr, BoardRight::kOwner},
        {20, false, BoardAction::kEdit, kLongStored, BoardRight::kOwner},
        {20, false, BoardAction::kDelete, "  A caller whose name is 35 long ", BoardRight::kOwner},
        {20, false, BoardAction::kDelete, "a caller whose name is 35 long", BoardRight::kRefused},
        {20, false, BoardAction::kEdit, "Someone", BoardRight::kRefused},
        {90, false, BoardAction::kAdd, nullptr, BoardRight::kOwner},
        {90, false, BoardAction::kEdit, "Someone", BoardRight::kModerator},
        {90, false, BoardAction::kDelete, kLongStored, BoardRight::kOwner},
        {10, true, BoardAction::kDelete, "Someone", BoardRight::kLocalSysop},
        {10, true, BoardAction::kEdit, kLongStored, BoardRight::kOwner},
        {10, false, BoardAction::kAdd, nullptr, BoardRight::kRefused},
        {10, false, BoardAction::kEdit, kLongStored, BoardRight::kRefused},
        {-1, false, BoardAction::kAdd, nullptr, BoardRight::kRefused},
    };
    for (const RightCase& c : kRights) {
        SCOPED_TRACE(std::to_string(c.level) + (c.localLogon ? " local " : " ") +
                     (c.owner != nullptr ? c.owner : "(none)"));
        const RightsCaller caller{kLong, c.level, c.localLogon};
        // No owner is passed as nullopt and not as an empty name, because the question is then
        // whether the action is open to the caller at all.
        const auto owner =
            c.owner != nullptr ? std::optional<std::string_view>(c.owner) : std::nullopt;
        EXPECT_EQ(BoardRightOf(rules, caller, c.action, owner), c.right);
    }
    // With the switch off, a local logon adds nothing to level 10, which is below 20, so even
    // adding is refused.
    rules.localSysopModerates = false;
    EXPECT_EQ(BoardRightOf(rules, {kLong, 10, true}, BoardAction::kAdd, std::nullopt),
              BoardRight::kRefused);
    // Level -1 turns into 0xFFFF when converted to uint16_t, so a plain unsigned comparison could
    // take it for a level high enough to moderate.
    rules.moderatorLevel = kNoVisitingSysop;
    EXPECT_EQ(BoardRightOf(rules, {kLong, -1, false}, BoardAction::kEdit, "Someone"),
              BoardRight::kRefused)
        << "no moderators: not even 0xFFFF's bits";
    // The owner's right has an empty name, and the journal then carries no "as" field, which the
    // session tests below see as "(none)".
    EXPECT_EQ(BoardRightName(BoardRight::kOwner), "");
    EXPECT_EQ(BoardRightName(BoardRight::kModerator), "moderator");
    EXPECT_EQ(BoardRightName(BoardRight::kLocalSysop), "local-sysop");
}

// A log that does not exist gives an empty list, the same as one without lines. A line that does
// not parse fails the test but is still counted, so the size is the number of lines in the file.
std::vector<std::vector<JournalField>> Journal() {
    std::ifstream in(kJournalFile);
    std::vector<std::vector<JournalField>> out;
    std::string line, time;
    while (std::getline(in, line)) {
        std::vector<JournalField> fields;
        EXPECT_TRUE(JournalParseLine(line, time, fields)) << line;
        out.push_back(fields);
    }
    return out;
}

std::string Field(const std::vector<JournalField>& f, const char* key) {
    const std::string* v = JournalFind(f, key);
    return v != nullptr ? *v : "(none)";
}

// Whatever the drop file named the caller and whatever a board holds, the journal line the
// door writes holds no raw control byte: one change stays one line of DALK.LOG.
TEST(JournalOfChanges, NoRawControlByteInsideAValue) {
    std::string every;
    // Starts at 1, so NUL is left out. A field takes as many of these as it is wide: five columns
    // get bytes 1 to 5, and 35 columns get bytes 1 to 35, which covers the control bytes 1 to 31.
    for (int b = 1; b < 256; ++b) every.push_back(static_cast<char>(b));
    // gSession is global and outlives the test, and no fixture sets it up here, so the last line
    // puts this copy back.
    const DoorSession saved = gSession;
    BbsEntry before, after;
    for (const BbsField& f : kBbsFields) before.*f.member = every.substr(0, f.width);
    after.name = "line\nbreak\r\x1b[2J";
    gSession.callerName = "Joe\nCaller\x1b]0;x\x07";
    gSession.configFile = "NODE\n1.CFG";
    // A delete records no after values, so the line break and escape in after.name need another
    // action to reach the line.
    for (const JournalAction action :
         {JournalAction::kAdd, JournalAction::kEdit, JournalAction::kDelete}) {
        const std::string line = JournalLine("2024-05-01T21:04:09+02:00", action, 1, before, after);
        for (const char c : line) {
            // A plain char may be signed, and a byte from 0x80 up would then be negative and count
            // as below 0x20.
            const auto b = static_cast<unsigned char>(c);
            ASSERT_FALSE(b < 0x20 || b == 0x7F) << "raw byte " << int{b} << " in " << line;
        }
        std::string time;
        std::vector<JournalField> fields;
        // Escaping must not cost readability: the line still has to go through the parser.
        EXPECT_TRUE(JournalParseLine(line, time, fields)) << line;
    }
    gSession = saved;
}

// Adds no setup to AppSession, so a test here has to call Level itself to have a RURIDOZ.CFG.
class ModeratorTest : public AppSession {};

// A moderator deletes a board that is not his, and the journal says who did it.
TEST_F(ModeratorTest, AModeratorDeletesAnotherOwnersBoardAndTheJournalSaysSo) {
    AddBoards({Board(1, "Other"), Board(2, "Someone")});
    Level("LEVEL=20\r\nMODERATOR=90\r\n");
    gSession.configFile = "NODE7.CFG";
    Caller("Mo Derator", 90);
    // D, 2 and Enter pick record 2 and Y confirms the deletion. The session must then end normally
    // with code 0.
    EXPECT_EQ(Run("D2\rY B Q"), 0);
    ASSERT_EQ(Boards().size(), 1u);
    const auto lines = Journal();
    // Must stop the test when it fails, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Field(lines[0], "node"), "NODE7.CFG");
    EXPECT_EQ(Field(lines[0], "caller"), "Mo Derator");
    EXPECT_EQ(Field(lines[0], "action"), "delete");
    EXPECT_EQ(Field(lines[0], "record"), "2");
    EXPECT_EQ(Field(lines[0], "as"), "moderator");
    // The table pads the owner to 30 columns, but the journal value comes without the padding.
    EXPECT_EQ(Field(lines[0], "before.SYSOP"), "Someone");
    EXPECT_EQ(Field(lines[0], "before.NAME"), "Board 2");
    EXPECT_EQ(Field(lines[0], "after.NAME"), "(none)");
}

// An owner whose name is longer than the stored 30 characters deletes his own board: the
// journal names no right but the owner's. A local sysop who moderates is named as one.
TEST_F(ModeratorTest, TheJournalNamesTheRightTheRightsModuleGranted) {
    struct Case {
        const char* caller;
        int16_t level;
        bool localLogon;
        const char* as;
    };
    // The first caller's 35 characters cut to 30 equal the stored owner, so no right is named. The
    // other two own nothing here and need the moderator's or the local sysop's right.
    const Case cases[] = {
        {"A caller whose name is 35 long!!!!!", 20, false, "(none)"},
        {"Mo Derator", 90, false, "moderator"},
        {"The Sysop", 10, true, "local-sysop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        // The log grows by appending, so a line left from the last case would break the count of
        // one. Removing the table makes AddBoards create a new one, in which the board is record 1
        // again.
        unlink(kJournalFile);
        unlink(kBbsTableFile);
        AddBoards({Board(1, "A caller whose name is 35 long")});
        Level("LEVEL=20\r\nMODERATOR=90\r\nLOCALSYSOP=YES\r\n");
        Caller(c.caller, c.level);
        // Caller leaves localLogon alone, so it is set for every case and a true cannot carry
        // over.
        gSession.localLogon = c.localLogon;
        EXPECT_EQ(Run("D1\rY B Q"), 0);
        EXPECT_TRUE(Boards().empty());
        const auto lines = Journal();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(Field(lines[0], "as"), c.as);
    }
}

// The same caller at the visiting-sysop level only: the board is not his.
TEST_F(ModeratorTest, WithoutTheModeratorLevelOnlyOwnBoardsChange) {
    AddBoards({Board(1, "Other")});
    Level("LEVEL=20\r\nMODERATOR=90\r\n");
    Caller("Joe Caller", 20);
    EXPECT_EQ(Run("D1\rY B Q"), 0);
    EXPECT_EQ(Boards().size(), 1u);
    EXPECT_NE(Transcript().find("This is not your BBS!"), std::string::npos);
    // A refused change leaves no line in the journal.
    EXPECT_TRUE(Journal().empty());
}

// A journal that cannot be written keeps the change and tells the sysop.
TEST_F(ModeratorTest, AJournalThatIsALinkOrADirectoryIsRefusedAndTheDeleteStands) {
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "directory");
        // One pass leaves a link and the other a directory. unlink does not remove a directory and
        // rmdir does not remove a link, so both are called and the one that does not fit simply
        // fails.
        unlink(kJournalFile);
        rmdir(kJournalFile);
        if (link) {
            // The target does not exist. An append that followed the link would create it, which
            // the access check below would notice.
            ASSERT_EQ(symlink("elsewhere", kJournalFile), 0);
        } else {
            ASSERT_EQ(mkdir(kJournalFile, 0755), 0);
        }
        unlink(kBbsTableFile);
        AddBoards({Board(1, "Joe Caller")});
        Level("LEVEL=20\r\n");
        Caller("Joe Caller", 20);
        EXPECT_EQ(Run("D1\rY B Q"), 0);
        EXPECT_TRUE(Boards().empty());
        EXPECT_EQ(access("elsewhere", F_OK), -1) << "the link was followed";
        std::string why;
        // The session only shows that the delete stands, so the append is called directly to get
        // the reason as text.
        EXPECT_FALSE(FilesAppendLine(kJournalFile, "x\n", why));
        EXPECT_NE(why.find(link ? "symbolic link" : "directory"), std::string::npos) << why;
    }
}

}  // namespace
