// The text drop-file readers: DOOR.SYS, DORINFO1.DEF, CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT,
// TRIBBS.SYS, each as a base file with edits and the caller's fields it must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/session/drop_file_readers.h"
#include "session_test_env.h"

namespace {

struct Edit {
    int line;  // from 1
    std::string text;
};

struct ReaderCase {
    const char* what;
    std::vector<Edit> edits;
    Caller caller;
    int keep = 0;  // lines kept of the base file; 0: all
};

// There is no keep here: a file that ends early reads as empty lines and zeros, which is not a
// failure.
struct FailureCase {
    const char* what;
    std::vector<Edit> edits;
};

struct Format {
    const char* file;
    SessionStatus (*reader)(DropRead&);
    std::vector<std::string> base;
    const char* readFailure;  // the message up to the path
    // Follows the file name: nothing for DOOR.SYS and DORINFO1.DEF, an exclamation mark for the
    // other four.
    const char* readFailureEnd;
};

// Edits are made before the cut, so their line numbers are those of the base file. An edit
// replaces a whole line and cannot add one: at() throws for a number outside the base.
std::string Build(const Format& format, const std::vector<Edit>& edits, int keep) {
    std::vector<std::string> lines = format.base;
    for (const Edit& e : edits) lines.at(e.line - 1) = e.text;
    if (keep > 0) lines.resize(keep);
    return Lines(lines);
}

class TextReaderTest : public SessionTest {
  protected:
    // The rows write the same file name again, each after a new FakeInstall. A failed ASSERT
    // leaves this helper at that row, but the test that called it goes on to its failure cases.
    void ExpectReads(const Format& format, const std::vector<ReaderCase>& cases) {
        for (const ReaderCase& c : cases) {
            SCOPED_TRACE(std::string(format.file) + ": " + c.what);
            FakeInstall();
            Write(format.file, Build(format, c.edits, c.keep));
            ASSERT_EQ(ReadDrop(dir_, format.reader), -1) << ConsoleAfterEndNotes();
            ExpectCaller(c.caller);
        }
    }
    void ExpectReadFailures(const Format& format, const std::vector<FailureCase>& cases) {
        for (const FailureCase& c : cases) {
            SCOPED_TRACE(std::string(format.file) + ": " + c.what);
            FakeInstall();
            Write(format.file, Build(format, c.edits, 0));
            EXPECT_EQ(ReadDrop(dir_, format.reader), 0);
            EXPECT_EQ(Aborted(),
                      format.readFailure + Shown() + format.file + format.readFailureEnd);
        }
    }
};

const Format kDoorSys = {
    "DOOR.SYS",
    ReadDoorSys,
    {"COM2:",    "14400",    "8",       "1",        "Y",        "Y",      "Y",  "Y",
     "Y",        "JOHN DOE", "Anytown", "555-1212", "555-1313", "secret", "30", "12",
     "01/01/99", "3600",     "45",      "GR",       "10",       "5",      "0",  "0",
     "0",        "",         "",        "",         "",         "",       "",   "",
     "",         "",         "",        "Johnny",   "",         "Y"},
    "ERROR: Could not read from file: ",
    "",
};

TEST_F(TextReaderTest, DoorSys) {
    ExpectReads(
        kDoorSys,
        {
            {"a full file", {}, {"JOHN DOE", 30, 45, 14400, 2, true}},
            {"COM0 is local whatever line 2 says",
             {{1, "COM0:"}},
             {"JOHN DOE", 30, 45, 0, 0, true}},
            {"COM0 with letters on line 2 still reads",
             {{1, "COM0"}, {2, "fast"}},
             {"JOHN DOE", 30, 45, 0, 0, true}},
            {"COM1 without a colon",
             {{1, "COM1"}, {2, "2400"}},
             {"JOHN DOE", 30, 45, 2400, 1, true}},
            {"a port line shorter than four characters",
             {{1, "CO"}},
             {"JOHN DOE", 30, 45, 0, 0, true}},
            {"a letter as the fourth character", {{1, "COMX:"}}, {"JOHN DOE", 30, 45, 0, 0, true}},
            {"NG", {{20, "NG"}}, {"JOHN DOE", 30, 45, 14400, 2, false}},
            {"gr in lower case", {{20, "gr"}}, {"JOHN DOE", 30, 45, 14400, 2, false}},
            {"GR with a blank", {{20, "GR "}}, {"JOHN DOE", 30, 45, 14400, 2, false}},
            {"only 20 lines", {}, {"JOHN DOE", 30, 45, 14400, 2, true}, 20},
            {"only 12 lines: the level and minutes read as 0",
             {},
             {"JOHN DOE", 0, 0, 14400, 2, false},
             12},
            {"trailing blanks of the name kept",
             {{10, "JOHN DOE  "}},
             {"JOHN DOE  ", 30, 45, 14400, 2, true}},
            {"a level of 70000 is held at 32767",
             {{15, "70000"}},
             {"JOHN DOE", 32767, 45, 14400, 2, true}},
            {"a level of -70000 is held at -32768",
             {{15, "-70000"}},
             {"JOHN DOE", -32768, 45, 14400, 2, true}},
            {"unlimited minutes are held at 32767",
             {{19, "99999"}},
             {"JOHN DOE", 30, 32767, 14400, 2, true}},
            {"a speed beyond 32 bits is held",
             {{2, "99999999999"}},
             {"JOHN DOE", 30, 45, 2147483647, 2, true}},
            {"a name of 1000 characters is cut at 255",
             {{10, std::string(1000, 'N')}},
             {std::string(255, 'N'), 30, 45, 14400, 2, true}},
            {"NUL bytes stay in the name",
             {{10, std::string("JO\0HN", 5)}},
             {std::string("JO\0HN", 5), 30, 45, 14400, 2, true}},
            {"an empty line 4 takes the node from line 5 and shifts the rest by one",
             {{4, ""}, {5, "1 Y"}, {11, "MARY ROE"}, {16, "20"}, {20, "50"}, {21, "GR"}},
             {"MARY ROE", 20, 50, 14400, 2, true}},
            {"a Ctrl-Z after the name ends the file",
             {{11,
               "\x1A"
               "Anytown"}},
             {"JOHN DOE", 0, 0, 14400, 2, false}},
        });
    ExpectReadFailures(kDoorSys, {
                                     {"letters on line 4", {{4, "one"}}},
                                     {"letters as the speed of a port", {{2, "fast"}}},
                                     {"a fraction as the level", {{15, "30.5"}}},
                                     {"binary bytes as the minutes", {{19, "\xFF\xFE"}}},
                                 });
}

TEST_F(TextReaderTest, DoorSysWithLfOrCrAloneReadsAsWithCrLf) {
    for (const char* end : {"\n", "\r"}) {
        SCOPED_TRACE(end[0] == '\n' ? "LF" : "CR");
        FakeInstall();
        Write("DOOR.SYS", Lines(kDoorSys.base, end));
        ASSERT_EQ(ReadDrop(dir_, ReadDoorSys), -1);
        ExpectCaller({"JOHN DOE", 30, 45, 14400, 2, true});
    }
}

// The lines that matter are 4 port, 5 speed, 7 and 8 the parts of the name, 10 graphics, 11 level
// and 12 minutes.
const Format kDorinfoDef = {
    "DORINFO1.DEF",
    ReadDorinfoDef,
    {"THE BBS", "SYSOP", "NAME", "COM1", "2400 BAUD,N,8,1", "0", "JOHN", "DOE", "Anytown", "1",
     "30", "45"},
    "ERROR reading from file: ",
    "",
};

TEST_F(TextReaderTest, DorinfoDef) {
    ExpectReads(kDorinfoDef,
                {
                    {"a full file: the name joined with one blank",
                     {},
                     {"JOHN DOE", 30, 45, 2400, 1, true}},
                    {"0 BAUD", {{4, "COM0"}, {5, "0 BAUD"}}, {"JOHN DOE", 30, 45, 0, 0, true}},
                    {"graphics 2 is no colour", {{10, "2"}}, {"JOHN DOE", 30, 45, 2400, 1, false}},
                    {"graphics 0", {{10, "0"}}, {"JOHN DOE", 30, 45, 2400, 1, false}},
                    {"an empty last name leaves a trailing blank",
                     {{8, ""}},
                     {"JOHN ", 30, 45, 2400, 1, true}},
                    {"blanks in the parts are kept",
                     {{7, " JOHN "}, {8, "DOE  "}},
                     {" JOHN  DOE  ", 30, 45, 2400, 1, true}},
                    {"a short file", {}, {"JOHN DOE", 0, 0, 2400, 1, false}, 9},
                    {"a joined name is cut at 255",
                     {{7, std::string(200, 'F')}, {8, std::string(200, 'L')}},
                     {std::string(200, 'F') + " " + std::string(54, 'L'), 30, 45, 2400, 1, true}},
                    {"a speed on a line after an empty one",
                     {{5, ""}, {6, "9600 BAUD"}},
                     {"DOE Anytown", 45, 0, 9600, 1, false}},
                });
    // With no number before it, BAUD becomes the token itself and does not convert.
    ExpectReadFailures(kDorinfoDef, {
                                        {"letters as the level", {{11, "high"}}},
                                        {"BAUD alone as the speed", {{5, "BAUD"}}},
                                    });
}

// The lines that matter are 1 name, 2 speed code, 4 level, 5 minutes, 6 colour, 29 port and 35
// node.
const Format kCallinfoBbs = {
    "CALLINFO.BBS",
    ReadCallinfoBbs,
    {"JOHN DOE", "3", "Anytown", "30", "45", "COLOR",    "a",    "b", "c", "d", "e",
     "f",        "g", "h",       "i",  "j",  "555-1212", "a",    "b", "c", "d", "e",
     "f",        "g", "h",       "i",  "j",  "k",        "COM1", "a", "b", "c", "Normal Connection",
     "x",        "1"},
    "ERROR reading from file: ",
    "!",
};

TEST_F(TextReaderTest, CallinfoBbs) {
    ExpectReads(
        kCallinfoBbs,
        {
            {"speed code 3 is 9600", {}, {"JOHN DOE", 30, 45, 9600, 1, true}},
            {"speed code 0 is 2400", {{2, "0"}}, {"JOHN DOE", 30, 45, 2400, 1, true}},
            {"speed code 1 is 300", {{2, "1"}}, {"JOHN DOE", 30, 45, 300, 1, true}},
            {"speed code 2 is 1200", {{2, "2"}}, {"JOHN DOE", 30, 45, 1200, 1, true}},
            {"speed code 4 is 19200", {{2, "4"}}, {"JOHN DOE", 30, 45, 19200, 1, true}},
            {"speed code 5 is local", {{2, "5"}, {29, "COM0"}}, {"JOHN DOE", 30, 45, 0, 0, true}},
            {"speed code 7 leaves the speed at 0", {{2, "7"}}, {"JOHN DOE", 30, 45, 0, 1, true}},
            {"speed code -1 leaves the speed at 0", {{2, "-1"}}, {"JOHN DOE", 30, 45, 0, 1, true}},
            {"letters as the speed code are 2400",
             {{2, "FAST"}},
             {"JOHN DOE", 30, 45, 2400, 1, true}},
            {"a padded speed code does not convert",
             {{2, "3 "}},
             {"JOHN DOE", 30, 45, 2400, 1, true}},
            {"MONO", {{6, "MONO"}}, {"JOHN DOE", 30, 45, 9600, 1, false}},
            {"Color in mixed case", {{6, "Color"}}, {"JOHN DOE", 30, 45, 9600, 1, false}},
            {"the port from line 29", {{29, "COM3"}}, {"JOHN DOE", 30, 45, 9600, 3, true}},
            {"a file that ends before the port", {}, {"JOHN DOE", 30, 45, 9600, 0, true}, 20},
        });
    ExpectReadFailures(kCallinfoBbs, {
                                         {"letters as the level", {{4, "x"}}},
                                         {"letters as the node number", {{35, "one"}}},
                                     });
}

const Format kSfdoorsDat = {
    "SFDOORS.DAT",
    ReadSfdoorsDat,
    {"1", "JOHN DOE", "JOHN", "secret", "2400", "1", "45", "x", "y",     "TRUE", "30", "a",
     "b", "c",        "d",    "e",      "f",    "g", "h",  "i", "FALSE", "j",    "k",  "1"},
    "ERROR reading from file: ",
    "!",
};

TEST_F(TextReaderTest, SfdoorsDat) {
    ExpectReads(kSfdoorsDat,
                {
                    {"TRUE is colour", {}, {"JOHN DOE", 30, 45, 2400, 1, true}},
                    {"FALSE", {{10, "FALSE"}}, {"JOHN DOE", 30, 45, 2400, 1, false}},
                    {"True in mixed case", {{10, "True"}}, {"JOHN DOE", 30, 45, 2400, 1, false}},
                    {"local", {{5, "0"}, {6, "0"}}, {"JOHN DOE", 30, 45, 0, 0, true}},
                    {"a port number beyond 16 bits is held",
                     {{6, "70000"}},
                     {"JOHN DOE", 30, 45, 2400, 32767, true}},
                });
    // "2400bps" is one token and fails, where "2400 BAUD" would pass because the blank ends the
    // token.
    ExpectReadFailures(kSfdoorsDat, {
                                        {"letters as the speed", {{5, "2400bps"}}},
                                        {"letters as the node number", {{24, "node"}}},
                                    });
}

const Format kChainTxt = {
    "CHAIN.TXT",
    ReadChainTxt,
    {"1", "ALIAS", "JOHN DOE", "a", "b",    "c", "d", "e", "f",    "g", "30",
     "h", "i",     "1",        "j", "3600", "k", "l", "m", "2400", "1"},
    "ERROR reading from file: ",
    "!",
};

TEST_F(TextReaderTest, ChainTxt) {
    // Minutes are the seconds divided by 60 toward zero: 3599 gives 59 and -61 gives -1, not -2.
    // The 16-bit limit has to come after the division: 99999999999 / 60 is 1666666666, held at
    // 32767, whereas holding first would give 32767 / 60 = 546.
    ExpectReads(
        kChainTxt,
        {
            {"3600 seconds are 60 minutes", {}, {"JOHN DOE", 30, 60, 2400, 1, true}},
            {"3599 seconds are 59 minutes", {{16, "3599"}}, {"JOHN DOE", 30, 59, 2400, 1, true}},
            {"59 seconds are 0 minutes", {{16, "59"}}, {"JOHN DOE", 30, 0, 2400, 1, true}},
            {"-61 seconds are -1 minute", {{16, "-61"}}, {"JOHN DOE", 30, -1, 2400, 1, true}},
            {"unlimited seconds are held at 32767 minutes",
             {{16, "99999999999"}},
             {"JOHN DOE", 30, 32767, 2400, 1, true}},
            {"ANSI 0", {{14, "0"}}, {"JOHN DOE", 30, 60, 2400, 1, false}},
            {"local", {{20, "0"}, {21, "0"}}, {"JOHN DOE", 30, 60, 0, 0, true}},
        });
    // The port is a bare number in this format, so the COM1 that DORINFO1.DEF uses is a failure.
    ExpectReadFailures(kChainTxt, {
                                      {"a fraction of seconds", {{16, "3600.5"}}},
                                      {"letters as the port", {{21, "COM1"}}},
                                  });
}

const Format kTribbsSys = {
    "TRIBBS.SYS",
    ReadTribbsFile,
    {"1", "JOHN DOE", "secret", "30", "x", "Y", "45", "a", "b", "c", "1", "2", "2400", "d", "e",
     "Y", "f", "g", "ALIAS"},
    "ERROR reading from file: ",
    "!",
};

TEST_F(TextReaderTest, TribbsSys) {
    ExpectReads(
        kTribbsSys,
        {
            {"a full file", {}, {"JOHN DOE", 30, 45, 2400, 2, true}},
            {"N is no colour", {{6, "N"}}, {"JOHN DOE", 30, 45, 2400, 2, false}},
            {"y in lower case is no colour", {{6, "y"}}, {"JOHN DOE", 30, 45, 2400, 2, false}},
            {"speed 0 with a port is local but keeps the port",
             {{13, "0"}},
             {"JOHN DOE", 30, 45, 0, 2, true}},
            {"a level of 70000 is held at 32767",
             {{4, "70000"}},
             {"JOHN DOE", 32767, 45, 2400, 2, true}},
        });
    ExpectReadFailures(kTribbsSys, {
                                       {"letters as the node number", {{11, "one"}}},
                                       {"letters as the speed", {{13, "Local"}}},
                                   });
}

// The node number is read where a format gives it, for the list of a directory's doors.
TEST_F(TextReaderTest, TheNodeNumberIsReadWhereTheFormatGivesIt) {
    // The base files of these four formats have node 1. Each round writes the line's own number
    // there instead, 4, 35, 24 or 11, so a node left over from the round before would not match.
    const std::pair<const Format*, int> nodeLines[] = {
        {&kDoorSys, 4}, {&kCallinfoBbs, 35}, {&kSfdoorsDat, 24}, {&kTribbsSys, 11}};
    for (const auto& [format, line] : nodeLines) {
        SCOPED_TRACE(format->file);
        FakeInstall();
        Write(format->file, Build(*format, {{line, std::to_string(line)}}, 0));
        ASSERT_EQ(ReadDrop(dir_, format->reader), -1) << ConsoleAfterEndNotes();
        EXPECT_EQ(gSession.node, line);
    }
}

}  // namespace
