// The reader frame: how a drop file is found, and the messages of a missing one.
#include "door/session/drop_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "door/session/door_helpers.h"
#include "door/session/drop_file_readers.h"
#include "platform/text.h"
#include "session_test_env.h"

namespace {

// Pairs a reader with the file name it must report, in capitals, when the file is not there.
struct Kind {
    const char* file;
    SessionStatus (*reader)(DropRead&);
};
const Kind kKinds[] = {
    {"DOOR.SYS", ReadDoorSys},         {"DORINFO1.DEF", ReadDorinfoDef},
    {"CALLINFO.BBS", ReadCallinfoBbs}, {"SFDOORS.DAT", ReadSfdoorsDat},
    {"PCBOARD.SYS", ReadPcboardSys},   {"CHAIN.TXT", ReadChainTxt},
    {"TRIBBS.SYS", ReadTribbsFile},    {"DOOR32.SYS", ReadDoor32Sys},
};

using DropFileTest = SessionTest;

TEST_F(DropFileTest, AMissingFileEndsTheDoorWithItsNameInCapitals) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.file);
        // Clears the end of the door that the reader before has caused, so each message is seen on
        // its own.
        FakeInstall();
        EXPECT_EQ(ReadDrop(dir_, k.reader), 0);
        EXPECT_EQ(Aborted(), "ERROR: " + Shown() + k.file + " not found!");
    }
}

TEST_F(DropFileTest, IsFoundInAnyLetterCase) {
    for (const char* name : {"door.sys", "DOOR.SYS", "Door.Sys"}) {
        SCOPED_TRACE(name);
        FakeInstall();
        // The caller's name stands on the tenth line, after five empty ones, so finding JANE also
        // shows that empty lines are counted.
        Write(name, "COM0:\r\n0\r\n\r\n1\r\n\r\n\r\n\r\n\r\n\r\nJANE\r\n");
        EXPECT_EQ(ReadDrop(dir_, ReadDoorSys), -1) << ConsoleAfterEndNotes();
        EXPECT_EQ(gSession.callerName, "JANE");
        // Two spellings must not lie side by side, or the next round could read the file of this
        // one.
        std::filesystem::remove(Path(name));
    }
}

TEST_F(DropFileTest, AReadOnlyFileOrADirectoryCountsAsMissing) {
    // Without write permission bits the file is "marked read-only", also for root.
    Write("DOOR.SYS", "COM0:\r\n");
    // The file is there and is asked for in small letters below, so it is the missing write
    // permission that makes it count as missing.
    chmod(Path("DOOR.SYS").c_str(), 0444);
    EXPECT_FALSE(DoorFileExists(Path("door.sys")));
    EXPECT_EQ(ReadDrop(dir_, ReadDoorSys), 0);
    EXPECT_EQ(Aborted(), "ERROR: " + Shown() + "DOOR.SYS not found!");

    FakeInstall();
    // A directory with the right name must not pass for the drop file.
    std::filesystem::create_directory(Path("CHAIN.TXT"));
    EXPECT_FALSE(DoorFileExists(Path("CHAIN.TXT")));
    EXPECT_EQ(ReadDrop(dir_, ReadChainTxt), 0);
    EXPECT_EQ(Aborted(), "ERROR: " + Shown() + "CHAIN.TXT not found!");

    FakeInstall();
    // This reader needs a second file. The 128 blanks get it past PCBOARD.SYS, so the message has
    // to name USERS.
    Write("PCBOARD.SYS", std::string(128, ' '));
    std::filesystem::create_directory(Path("USERS"));
    EXPECT_EQ(ReadDrop(dir_, ReadPcboardSys), 0);
    EXPECT_EQ(Aborted(), "ERROR: " + Shown() + "USERS not found!");
}

TEST_F(DropFileTest, BinaryGarbageReadsWithoutHarm) {
    std::string garbage;
    // 251 is a prime that does not divide 7919, so each run of 251 bytes holds every value from 0
    // to 250 once, control characters and NUL included. The bytes are the same in each run of the
    // test.
    for (int i = 0; i < 20000; ++i) garbage.push_back(static_cast<char>((i * 7919) % 251));
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.file);
        FakeInstall();
        Write(k.file, garbage);
        // Gives the PCBOARD.SYS reader garbage in its second file as well, instead of stopping at
        // a missing one.
        Write("USERS", garbage);
        const int code = ReadDrop(dir_, k.reader);
        // Either outcome is accepted, reading through or ending the door. What counts is that the
        // reader returns and the name stays within 255 characters.
        EXPECT_TRUE(code == -1 || code == 0);
        EXPECT_LE(gSession.callerName.size(), 255u);
        std::filesystem::remove(Path(k.file));
    }
}

TEST(DoorHelpers, UpperCaseChangesOnlyTheLettersAToZ) {
    // Besides letters the text holds the neighbours of the two letter ranges, { and ` and @, and
    // two bytes above 0x7F. All of these must come through unchanged.
    EXPECT_EQ(DoorUpperCase("gap /bbs/node1\\x \xE4\x81z{`@"), "GAP /BBS/NODE1\\X \xE4\x81Z{`@");
    EXPECT_EQ(DoorUpperCase(""), "");
}

TEST(DoorHelpers, TrimRemovesOnlyBlanksAtBothEnds) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A tab is not a blank here: it stays, and it also stops the trimming, so \" \\tX \" loses one
    // blank at each end and keeps the tab.
    const Case cases[] = {{"  JOHN  DOE  ", "JOHN  DOE"},
                          {"     ", ""},
                          {"", ""},
                          {"\tX\t", "\tX\t"},
                          {" \tX ", "\tX"},
                          {"X", "X"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TextTrimBlanks(c.in), c.out);
    }
}

TEST(DropPortFromLine, TakesTheFourthCharacterAsADigit) {
    struct Case {
        const char* line;
        int16_t port;
    };
    // The first three characters are not looked at, so \"XYZ4\" gives 4. Only one digit is taken,
    // so \"COM12\" gives 1. A line that is too short or has no digit there gives 0.
    const Case cases[] = {{"COM1", 1}, {"COM2:", 2}, {"COM0:", 0}, {"COM9", 9}, {"COMX", 0},
                          {"COM", 0},  {"", 0},      {"XYZ4", 4},  {"COM12", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(DropPortFromLine(c.line), c.port);
    }
}

}  // namespace
