// The program body: the visiting-sysop level, the access rule at the menu, the menu's
// screen, prompt and keys, the time running out at the menu, and the ways back to the BBS.
#include "app/program_body.h"

#include <sys/stat.h>

#include "app/app_state.h"
#include "app/rights.h"
#include "app_session.h"

using namespace app_test;

namespace {

struct LevelCase {
    const char* file;
    uint16_t level;
};
// The number is taken from at most two characters after the "=". A blank or a plus sign in front
// is accepted and "$" starts a hexadecimal digit, but a blank or a letter behind a digit spoils
// the number. So "=200" gives 20 while "=2A" gives none. No number means kNoVisitingSysop and not
// 0, because 0 is a level that can be granted.
const LevelCase kLevels[] = {
    {"LEVEL=20\r\n", 20},
    {"X=2\r\n", 2},     // one digit directly before the line end
    {"X=2", 2},         // ... or before the end of the file
    {"X=2\n=30\n", 2},  // only the first line counts
    {"=02\r\n", 2},
    {"= 7\r\n", 7},
    {"=$F\r\n", 15},
    {"=+9\r\n", 9},
    {"=2A\r\n", kNoVisitingSysop},  // a digit followed by anything else is no number
    {"=7 \r\n", kNoVisitingSysop},
    {"=\r\n", kNoVisitingSysop},
    {"=0\r\n", 0},  // an explicit 0 still grants level 0
    {"=00\r\n", 0},
    {"", kNoVisitingSysop},              // an empty file
    {"LEVEL 20\r\n", kNoVisitingSysop},  // no "="
    {"A=B=20\r\n", kNoVisitingSysop},    // the first "=" counts
    {"\r\nLEVEL=20\r\n", kNoVisitingSysop},
    {"=200\r\n", 20},  // two characters only
    {"=-1\r\n", kNoVisitingSysop},
    {"=-9\r\n", kNoVisitingSysop},
    {"LEVEL=20\x1a=30", 20},
};

TEST(VisitingSysopLevel, ReadsTheTwoCharactersAfterTheFirstEqualsOfTheFirstLine) {
    FakeInstall();
    ScratchDir dir;
    EXPECT_EQ(ReadVisitingSysopLevel(), kNoVisitingSysop) << "no file";
    for (const LevelCase& c : kLevels) {
        SCOPED_TRACE(c.file);
        const std::string_view text = c.file;
        WriteBytes("RURIDOZ.CFG", Bytes(text.begin(), text.end()));
        EXPECT_EQ(ReadVisitingSysopLevel(), c.level);
    }
}

TEST(VisitingSysopLevel, OnlyTheFirst255CharactersOfTheLineCount) {
    FakeInstall();
    ScratchDir dir;
    // With 252 characters in front, the "=" is the 253rd and "20" fills places 254 and 255. One
    // more pushes the 0 out and leaves 2; with 254 the "=" is the last character that counts and
    // no digit follows it.
    const struct {
        size_t before;  // characters in front of the "="
        uint16_t level;
    } kCases[] = {{252, 20}, {253, 2}, {254, kNoVisitingSysop}, {300, kNoVisitingSysop}};
    for (const auto& c : kCases) {
        const std::string line = std::string(c.before, 'x') + "=20\r\n";
        WriteBytes("RURIDOZ.CFG", Bytes(line.begin(), line.end()));
        EXPECT_EQ(ReadVisitingSysopLevel(), c.level) << c.before;
    }
}

TEST(VisitingSysopLevel, IsFoundUnderAnotherLetterCase) {
    FakeInstall();
    ScratchDir dir;
    WriteBytes("ruridoz.cfg", FromHex("3d 31 32"));
    EXPECT_EQ(ReadVisitingSysopLevel(), 12);
}

TEST(VisitingSysopLevel, AnUnreadableFileEndsTheProgramWithARuntimeError) {
    // A folder, or a named pipe that no one writes: the door must not wait on it.
    for (int (*make)(const char*) : {+[](const char* p) { return mkdir(p, 0755); },
                                     +[](const char* p) { return mkfifo(p, 0644); }}) {
        FakeInstall();
        ScratchDir dir;
        ASSERT_EQ(make("RURIDOZ.CFG"), 0);
        // The read does not return here: it ends the program, and the fake hands back the exit
        // code.
        const int code = FakeRunUntilExit([] { (void)ReadVisitingSysopLevel(); });
        EXPECT_GT(code, 0);
        EXPECT_NE(ConsoleAfterEndNotes().find("RURIDOZ.CFG"), std::string::npos);
    }
}

struct AccessCase {
    int16_t securityLevel;
    uint16_t visitingSysopLevel;
    bool granted;
};
// The levels must be equal, so a higher caller is refused as well. The caller's level is signed
// and the configured one is not: as 16 bits, -1 and kNoVisitingSysop would match and let a caller
// in where no level is set. Widened to 32 bits they differ, and so do -32768 and 32768.
const AccessCase kAccess[] = {
    {20, 20, true},
    {10, 20, false},
    {30, 20, false},
    {0, 0, true},
    {-1, kNoVisitingSysop, false},  // the same 16 bits, but not the same number
    {-32768, 32768, false},
    {32767, 32767, true},
};

TEST(AccessRule, ComparesBothLevelsAsThirtyTwoBitNumbers) {
    for (const AccessCase& c : kAccess) {
        SCOPED_TRACE(std::to_string(c.securityLevel) + " vs " +
                     std::to_string(c.visitingSysopLevel));
        EXPECT_EQ(HasVisitingSysopAccess(c.securityLevel, c.visitingSysopLevel), c.granted);
    }
}

constexpr std::string_view kRefusal =
    "You must have Visiting Sysop access rights to add,edit or delete!";
constexpr std::string_view kAddHeading = "Add a BBS to the list";

class ProgramBodyTest : public AppSession {};

struct MenuAccessCase {
    const char* ruridoz;  // nullptr: no RURIDOZ.CFG
    int16_t callerLevel;
    bool granted;
};
// A file that is absent, empty or unreadable as a number grants nobody, not even a caller of level
// 0 or -1; only an explicit "=0" opens the form to level 0.
const MenuAccessCase kMenuAccess[] = {
    {"LEVEL=20\r\n", 20, true},
    {"LEVEL=10\r\n", 20, false},
    {"LEVEL=30\r\n", 20, false},
    {"X=2\r\n", 2, true},
    {"X=2A\r\n", 2, false},
    {"X=2A\r\n", 0, false},
    {"=$F\r\n", 15, true},
    {"= 7\r\n", 7, true},
    {"LEVEL 20\r\n", 20, false},
    {"LEVEL 20\r\n", 0, false},
    {nullptr, 0, false},
    {nullptr, 20, false},
    {"", 0, false},
    {"=0\r\n", 0, true},
    {"=0\r\n", 10, false},
    {"=-1\r\n", -1, false},
    {"=-1\r\n", 0, false},
};

TEST_F(ProgramBodyTest, TheAddKeyOpensTheFormOnlyForTheConfiguredLevel) {
    for (const MenuAccessCase& c : kMenuAccess) {
        SCOPED_TRACE(std::string(c.ruridoz ? c.ruridoz : "(no file)") + " caller " +
                     std::to_string(c.callerLevel));
        FakeInstall();
        // FakeInstall has just set the clock up anew, so the wait that runs the timed actions must
        // be put in again after it.
        gClock.waitReadable = WaitWithActions;
        Caller("Joe Caller", c.callerLevel);
        // Without this the cases with no file would still find the one the round before wrote.
        unlink("RURIDOZ.CFG");
        if (c.ruridoz != nullptr) Level(c.ruridoz);
        // Enter on the first row leaves the form; a refusal takes the Enter as its pause.
        EXPECT_EQ(Run("A\rQ"), 0);
        const std::string t = Transcript();
        EXPECT_EQ(t.find(kAddHeading) != std::string::npos, c.granted);
        EXPECT_EQ(t.find(kRefusal) != std::string::npos, !c.granted);
    }
}

TEST_F(ProgramBodyTest, EveryGuardedKeyInEitherCaseIsRefusedWithoutItsAction) {
    AddBoards({Board(1, "Joe Caller")});
    Level("LEVEL=10\r\n");
    for (const char* key : {"5", "6", "7", "A", "E", "D", "a", "e", "d"}) {
        SCOPED_TRACE(key);
        FakeClearLineOutput();
        // The blank answers the pause after the refusal, and Q then leaves the menu.
        EXPECT_EQ(Run(std::string(key) + " Q"), 0);
        const std::string t = Transcript();
        // The whole refusal must begin where the first form feed with a line break stands, so no
        // other screen of that kind came before it. Of the erasing of the pause prompt only the
        // first step is matched.
        EXPECT_EQ(t.find("\x0c\r\n\r\n" + std::string(kRefusal) +
                         "\r\n\r\nPress (Enter) to continue:" + "\b \b"),
                  t.find("\x0c\r\n"))
            << "the refusal right after the menu";
        EXPECT_EQ(CountOf(t, kRefusal), 1u);
        EXPECT_EQ(t.find("No  Name"), std::string::npos);
        EXPECT_EQ(t.find(kAddHeading), std::string::npos);
        // The one board is still there, and alone: nothing was added and nothing deleted.
        EXPECT_EQ(Boards().size(), 1u);
    }
}

// Which text shows that a menu key did its action, and the keys that finish it.
struct KeyCase {
    const char* keys;
    const char* shows;
};
// Each string has to bring the caller back to the menu and end with Q; otherwise the run would
// wait for a key until the caller idles out.
const KeyCase kKeys[] = {
    {"l Q", "File: DALK.TXT"},
    {"1 Q", "File: DALK.TXT"},
    {"b Q", "No  Name                    Phone Nr."},
    {"2 Q", "No  Name                    Phone Nr."},
    {"wz-Q", "Start your download now or press Ctrl-X several times to abort!"},
    {"3z-Q", "Start your download now or press Ctrl-X several times to abort!"},
    {"v Q", "Dalk v1.0 - Bulletin Board System listing door for BBSes"},
    {"4 Q", "Dalk v1.0 - Bulletin Board System listing door for BBSes"},
    {"a\rQ", "Add a BBS to the list"},
    {"5\rQ", "Add a BBS to the list"},
    {"e\r Q", "Enter the number of your BBS. (ENTER=QUIT):"},
    {"d\r Q", "Enter the number of your BBS. (ENTER=QUIT):"},
};

TEST_F(ProgramBodyTest, MenuKeysActByDigitAndByLetterInEitherCase) {
    // The add, edit and delete keys among the cases would show only the refusal without this
    // level.
    Level("LEVEL=20\r\n");
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.keys);
        FakeClearLineOutput();
        EXPECT_EQ(Run(c.keys), 0);
        EXPECT_NE(Transcript().find(c.shows), std::string::npos);
    }
}

TEST_F(ProgramBodyTest, QuitAndHangUpKeysEndWithTheClosingTextAndExitCodeZero) {
    for (const char* key : {"Q", "q", "8", "G", "g", "9"}) {
        SCOPED_TRACE(key);
        FakeClearLineOutput();
        EXPECT_EQ(Run(key), 0);
        const std::string t = Transcript();
        // 22 is the form feed, the 19 characters of the text and the line end, so nothing may
        // follow the closing text.
        EXPECT_EQ(t.substr(t.size() - 22), "\x0cReturning to BBS...\r\n");
        // One prompt in all: the key took effect at the first menu.
        EXPECT_EQ(CountOf(t, "left]:=->"), 1u);
    }
}

TEST_F(ProgramBodyTest, OtherKeysOnlyDrawTheMenuAgain) {
    EXPECT_EQ(Run("xZ0 Q"), 0);
    // One prompt for the first menu and one after each of the four keys x, Z, 0 and blank; Q ends
    // the run without another.
    EXPECT_EQ(CountOf(Transcript(), "          [60 left]:=->"), 5u);
}

TEST_F(ProgramBodyTest, ThePromptShowsTheMinutesLeftInWhite) {
    Caller("Joe Caller", 20, 45, false);  // a local logon: colour on the local screen
    std::string row;
    uint8_t attribute = 0;
    // The row has to be read while the menu stands: this runs after one second, and the Q at five
    // seconds clears the screen for the closing text.
    At(1000, [&] {
        row = FakeScreenRow(1);
        attribute = FakeScreenAttr(11, 1);
    });
    FakeKeys("Q", 5000);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(row.substr(0, 23), "          [45 left]:=->");
    // The PC text attribute for bright white on black.
    EXPECT_EQ(attribute, 0x0F);
}

TEST_F(ProgramBodyTest, TheScreenFileFollowsTheAnswerOfTheAnsiProbe) {
    WriteBytes("DALK.ANS", FromHex("1b 5b 31 3b 33 34 6d 41 4e 53 49 20 4d 45 4e 55"));
    WriteBytes("DALK.ASC", Bytes{'P', 'L', 'A', 'I', 'N', ' ', 'M', 'E', 'N', 'U'});
    EXPECT_EQ(Run("Q"), 0);
    // DALK.ASC has no line end of its own, so the one before the prompt comes from the program.
    EXPECT_NE(Transcript().find("\x0cPLAIN MENU\r\n          [60 left]:=->"), std::string::npos);

    Caller("Joe Caller", 20, 60, false);
    std::string row;
    uint8_t attribute = 0;
    // As above, the screen is read before Q clears it. This caller is a local logon and gets the
    // ANSI file.
    At(1000, [&] {
        row = FakeScreenRow(1);
        attribute = FakeScreenAttr(1, 1);
    });
    FakeKeys("Q", 5000);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(row.substr(0, 9), "ANSI MENU");
    EXPECT_EQ(attribute, 0x09) << "the file's own colour";
}

TEST_F(ProgramBodyTest, TimeRunningOutAtTheMenuEndsWithoutAKey) {
    Caller("Joe Caller", 20, 1);
    // The V comes four minutes after the single minute has run out, so the About text may not
    // appear.
    FakeKeys("V", 5 * 60 * 1000);
    EXPECT_EQ(Run(), 0);
    const std::string t = Transcript();
    EXPECT_EQ(t.substr(t.size() - 22), "\x0cReturning to BBS...\r\n");
    EXPECT_EQ(t.find("Dalk v1.0 -"), std::string::npos);
    // With the next check this allows one second past the minute: the wait must end on the time
    // limit and not on the next key.
    EXPECT_LE(FakeNowMs(), 61 * 1000);
    EXPECT_GE(FakeNowMs(), 60 * 1000);
}

// A silent caller at the menu or on the download screen idles out as in any other wait:
// three idle minutes, the message, and exit code 0.
TEST_F(ProgramBodyTest, ASilentCallerAtTheMenuOrTheDownloadScreenIdlesOut) {
    for (const char* keys : {"", "W"}) {
        SCOPED_TRACE(keys);
        ScratchDir caseDir;
        FakeInstall();
        // Keeps the wait that FakeInstall put in before the next line replaces it; in the other
        // order it would hold WaitWithActions itself.
        FakeWaitReadable() = gClock.waitReadable;
        gClock.waitReadable = WaitWithActions;
        Caller("Joe Caller", 20);
        FakeLineBytes(keys);
        EXPECT_EQ(Run(), 0);
        const std::string t = Transcript();
        EXPECT_NE(t.find("Keyboard input time has expired!"), std::string::npos) << t;
        // Idling out is an end of its own, without the closing text that Q or the time limit at
        // the menu gives.
        EXPECT_EQ(t.find("Returning to BBS..."), std::string::npos);
        EXPECT_GE(FakeNowMs(), 183'000);
        EXPECT_LE(FakeNowMs(), 190'000);
    }
}

// G on a line without modem lines (a pty, a socket): the line is ended its own way at
// once; no DTR drop, no waits, and no modem command reaches the caller.
TEST_F(ProgramBodyTest, HangUpOnALineWithoutModemLinesEndsItAtOnce) {
    FakeSetModemLines(false);
    int64_t pressed = -1;
    // G is sent only when the prompt is on the line, and the time is noted, so that the limit
    // below measures the hang-up and not the start of the program.
    WhenShown("left]:=->", [&] {
        pressed = FakeNowMs();
        FakeLineBytes("G");
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(FakeLineHangUps(), 1);
    EXPECT_TRUE(FakeDtrLog().empty());
    const std::string t = Transcript();
    // "+++" and "ATH0" are the modem's escape and hang-up commands; on such a line the caller
    // would see them as text.
    EXPECT_EQ(t.find("+++"), std::string::npos);
    EXPECT_EQ(t.find("ATH0"), std::string::npos);
    // Still -1 if the prompt never appeared, which would make the time check below meaningless.
    ASSERT_GE(pressed, 0);
    EXPECT_LT(FakeNowMs() - pressed, 1000);
}

TEST_F(ProgramBodyTest, BelowZeroMinutesTheMenuWaitsAndTheKeyInputEndsTheSession) {
    // Unlike a minute that runs out at the menu, a time already below zero does not end the wait
    // there: the V at five seconds still opens the About screen, and the session ends with the
    // expiry message instead of the closing text.
    Caller("Joe Caller", 20, -1);
    FakeKeys("V", 5000);
    EXPECT_EQ(Run(), 0);
    const std::string t = Transcript();
    EXPECT_NE(t.find("Dalk v1.0 -"), std::string::npos) << "the key was read";
    EXPECT_NE(t.find("Sorry, your time has expired!"), std::string::npos);
    EXPECT_EQ(t.find("Returning to BBS..."), std::string::npos);
}

TEST_F(ProgramBodyTest, AMissingTableIsCreatedAndAnExistingOneIsKept) {
    EXPECT_EQ(Run("Q"), 0);
    EXPECT_EQ(ReadBytes("DALK.DBF").size(), 496u);
    // Each new index has two blocks of 512 bytes.
    for (const char* ndx : {"NAME.NDX", "PHONE.NDX", "FIDO.NDX"}) {
        EXPECT_EQ(ReadBytes(ndx).size(), 1024u) << ndx;
    }
    AddBoards({Board(1, "Joe Caller")});
    // Creating the table again at this start would lose the board just added.
    EXPECT_EQ(Run("Q"), 0);
    EXPECT_EQ(Boards().size(), 1u);
}

TEST_F(ProgramBodyTest, TheStartUpNamesTheDoorReadsTheLevelAndStartsTheRunAfresh) {
    Level("=20\r\n");
    EXPECT_EQ(Run("W-Q"), 0);
    EXPECT_EQ(ReadBytes("DALK.TXT").empty(), false) << "the first W of the run writes it";
    // The file is emptied and not removed, so any contents after the second run show that its
    // first W wrote the list again and that nothing was carried over from the first run.
    WriteBytes("DALK.TXT", Bytes{});
    Caller("Joe Caller", 20);
    EXPECT_EQ(Run("W-A\rQ"), 0);  // a second run: its first W writes the file again
    EXPECT_EQ(gSession.doorName, "Dalk v1.0");
    EXPECT_EQ(ReadBytes("DALK.TXT").empty(), false);
    EXPECT_EQ(Transcript().find(kRefusal), std::string::npos) << "level 20 may add";
}

TEST_F(ProgramBodyTest, TheAboutScreenNamesTheDoorItsVersionAndLicenceAndPauses) {
    EXPECT_EQ(Run("V Q"), 0);
    const std::string t = Transcript();
    const size_t about =
        t.find("\x0c\r\nDalk v1.0 - Bulletin Board System listing door for BBSes\r\n\r\n");
    ASSERT_NE(about, std::string::npos);
    // Each search starts at the hit before it, so the title, version, licence and pause must come
    // in this order. DALK_VERSION has to be a string literal, as it is joined to its neighbours
    // when compiled.
    const size_t version = t.find("Version " DALK_VERSION ".\r\n", about);
    ASSERT_NE(version, std::string::npos) << t.substr(about);
    const size_t licence = t.find("MIT licence", version);
    ASSERT_NE(licence, std::string::npos) << t.substr(about);
    EXPECT_NE(t.find("\r\n\r\nPress (Enter) to continue:", licence), std::string::npos);
    // Cut down to the About screen alone, so that words in the menu or elsewhere in the transcript
    // do not count.
    const std::string screen = t.substr(about, t.find("Press (Enter)", licence) - about);
    for (const char* word : {"C++", "kit", "routines", "Written", "project"}) {
        EXPECT_EQ(screen.find(word), std::string::npos) << word << " in\n" << screen;
    }
}

}  // namespace
