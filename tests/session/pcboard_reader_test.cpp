// PCBOARD.SYS and the caller's USERS record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/session/drop_file_readers.h"
#include "session_test_env.h"

namespace {

// A PCBOARD.SYS record: the fields the door reads, every other byte a blank.
struct Pcboard {
    char graphics = 'Y';
    std::string speed = " 9600";  // 5 characters at offset 18
    int16_t record = 1;
    std::string name = "JOHN DOE";  // padded to 25
    int16_t minutes = 45;
    char port = '1';
    size_t size = 128;

    // The buffer starts at 128 bytes or more so that the offsets written below are in range, and
    // it is cut to size last. That is how a size of 127 or 10 gives a file that ends early, while
    // 300 gives the same record with blanks after it.
    std::string Bytes() const {
        std::string b(size < 128 ? 128 : size, ' ');
        b[10] = '0';
        b[11] = graphics;
        // The speed must be exactly 5 characters, as "Local" and " 2400" are; another length would
        // shift the bytes behind it.
        b.replace(18, 5, speed);
        // Low byte first: record 3 is written as 03 00 and -1 as FF FF.
        b[23] = static_cast<char>(record & 0xFF);
        b[24] = static_cast<char>((record >> 8) & 0xFF);
        // Adding 25 blanks and cutting at 25 pads a short name and clips a long one, so the string
        // keeps its length and the minutes stay at offset 109.
        b.replace(84, 25, (name + std::string(25, ' ')).substr(0, 25));
        b[109] = static_cast<char>(minutes & 0xFF);
        b[110] = static_cast<char>((minutes >> 8) & 0xFF);
        b[111] = 1;
        b[125] = port;
        b.resize(size);
        return b;
    }
};

// USERS with one 400-byte record per level, the level at offset 107.
std::string Users(const std::vector<uint8_t>& levels) {
    std::string users;
    for (const uint8_t level : levels) {
        std::string record(400, 'u');
        // A level of 200 does not fit a signed char; the byte is C8, and the record 3 case expects
        // it back as 200, not -56.
        record[107] = static_cast<char>(level);
        users += record;
    }
    return users;
}

class PcboardTest : public SessionTest {
  protected:
    // Returns what ReadDrop gives: the tests here expect -1 when a caller was read and 0 when the
    // read ended in an abort message.
    int Read(const Pcboard& pcb, const std::string& users) {
        FakeInstall();
        Write("PCBOARD.SYS", pcb.Bytes());
        Write("USERS", users);
        return ReadDrop(dir_, ReadPcboardSys);
    }
};

TEST_F(PcboardTest, ReadsTheCallerFromBothFiles) {
    struct Case {
        const char* what;
        Pcboard pcb;
        Caller caller;
    };
    auto with = [](auto change) {
        Pcboard p;
        change(p);
        return p;
    };
    // A Caller lists name, level, minutes, speed, port and colour. The port is the character less
    // '0', so 'A' gives 65 - 48 = 17.
    const std::vector<Case> cases = {
        {"record 1", {}, {"JOHN DOE", 10, 45, 9600, 1, true}},
        {"record 3", with([](Pcboard& p) { p.record = 3; }), {"JOHN DOE", 200, 45, 9600, 1, true}},
        {"Local is speed 0",
         with([](Pcboard& p) { p.speed = "Local"; }),
         {"JOHN DOE", 10, 45, 0, 1, true}},
        {"a blank and 2400",
         with([](Pcboard& p) { p.speed = " 2400"; }),
         {"JOHN DOE", 10, 45, 2400, 1, true}},
        {"9600 and a blank",
         with([](Pcboard& p) { p.speed = "9600 "; }),
         {"JOHN DOE", 10, 45, 9600, 1, true}},
        {"all blanks",
         with([](Pcboard& p) { p.speed = "     "; }),
         {"JOHN DOE", 10, 45, 0, 1, true}},
        {"N is no colour",
         with([](Pcboard& p) { p.graphics = 'N'; }),
         {"JOHN DOE", 10, 45, 9600, 1, false}},
        {"7 is no colour",
         with([](Pcboard& p) { p.graphics = '7'; }),
         {"JOHN DOE", 10, 45, 9600, 1, false}},
        {"the digit 0 is no port",
         with([](Pcboard& p) { p.port = '0'; }),
         {"JOHN DOE", 10, 45, 9600, 0, true}},
        {"the digit 2 is port 2",
         with([](Pcboard& p) { p.port = '2'; }),
         {"JOHN DOE", 10, 45, 9600, 2, true}},
        {"a letter is a port outside 1 to 4",
         with([](Pcboard& p) { p.port = 'A'; }),
         {"JOHN DOE", 10, 45, 9600, 17, true}},
        {"a name padded on both sides, two inner blanks kept",
         with([](Pcboard& p) { p.name = "   JOHN  DOE"; }),
         {"JOHN  DOE", 10, 45, 9600, 1, true}},
        {"a name of 25 characters",
         with([](Pcboard& p) { p.name = std::string(25, 'Z'); }),
         {std::string(25, 'Z'), 10, 45, 9600, 1, true}},
        {"negative minutes",
         with([](Pcboard& p) { p.minutes = -1; }),
         {"JOHN DOE", 10, -1, 9600, 1, true}},
        {"the largest minutes",
         with([](Pcboard& p) { p.minutes = 32767; }),
         {"JOHN DOE", 10, 32767, 9600, 1, true}},
        {"a longer PCBOARD.SYS",
         with([](Pcboard& p) { p.size = 300; }),
         {"JOHN DOE", 10, 45, 9600, 1, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The three levels differ so that the level shows which record was read: record 3 covers
        // bytes 800 to 1199 of USERS, with its level at 907.
        ASSERT_EQ(Read(c.pcb, Users({10, 20, 200})), -1) << ConsoleAfterEndNotes();
        ExpectCaller(c.caller);
    }
}

TEST_F(PcboardTest, AUsersRecordThatIsNotThereIsAReadFailure) {
    // Records count from 1, so 0 and the negative numbers lie before the file, and 4 begins at
    // byte 1200, exactly at its end.
    const int16_t records[] = {0, -1, -32768, 4, 32767};
    for (const int16_t record : records) {
        SCOPED_TRACE(record);
        Pcboard pcb;
        pcb.record = record;
        EXPECT_EQ(Read(pcb, Users({10, 20, 200})), 0);
        EXPECT_EQ(Aborted(), "ERROR reading from file: " + Shown() + "USERS!");
    }
    SCOPED_TRACE("a USERS file that ends inside the record");
    Pcboard pcb;
    pcb.record = 2;
    // Record 2 covers bytes 400 to 799. With 700 bytes its level at 507 is there, but a record
    // that is not whole still fails.
    EXPECT_EQ(Read(pcb, Users({10, 20}).substr(0, 700)), 0);
    EXPECT_EQ(Aborted(), "ERROR reading from file: " + Shown() + "USERS!");
}

TEST_F(PcboardTest, AShortPcboardSysIsAReadFailure) {
    Pcboard pcb;
    // One byte short, though the last field set by Bytes, at offset 125, still fits: the length
    // itself matters.
    pcb.size = 127;
    EXPECT_EQ(Read(pcb, Users({10})), 0);
    EXPECT_EQ(Aborted(), "ERROR reading from file: " + Shown() + "PCBOARD.SYS!");
}

TEST_F(PcboardTest, BothFilesMustExistBeforeEitherIsRead) {
    Write("USERS", Users({10}));
    EXPECT_EQ(ReadDrop(dir_, ReadPcboardSys), 0);
    EXPECT_EQ(Aborted(), "ERROR: " + Shown() + "PCBOARD.SYS not found!");

    FakeInstall();
    // USERS from the first half must go, or the second read would find both files and fail on the
    // 10-byte PCBOARD.SYS instead.
    std::filesystem::remove(Path("USERS"));
    Pcboard broken;
    broken.size = 10;  // never read: the missing USERS is reported first
    Write("pcboard.sys", broken.Bytes());
    EXPECT_EQ(ReadDrop(dir_, ReadPcboardSys), 0);
    EXPECT_EQ(Aborted(), "ERROR: " + Shown() + "USERS not found!");
    EXPECT_EQ(gSession.callerName, "");
}

TEST_F(PcboardTest, FindsBothFilesInAnyLetterCase) {
    Write("Pcboard.Sys", Pcboard{}.Bytes());
    Write("users", Users({77}));
    ASSERT_EQ(ReadDrop(dir_, ReadPcboardSys), -1) << ConsoleAfterEndNotes();
    EXPECT_EQ(gSession.securityLevel, 77);
}

}  // namespace
