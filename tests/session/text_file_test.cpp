// The line and number rules of the configuration and drop files.
#include "door/session/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "session_test_env.h"

namespace {

// The bytes written to a file and opened as the readers open their files.
TextFile Bytes(std::string_view bytes) {
    // mkstemp writes the chosen name over the X characters, so the path has to be a writable
    // array. The checks in here are EXPECT ones because ASSERT returns without a value, which does
    // not compile in a function that returns a TextFile.
    char path[] = "/tmp/dalk-text-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    TextFile file;
    EXPECT_TRUE(TextFileOpen(file, path));
    unlink(path);
    return file;
}

// Reads count lines, going on past the end of the file if it has fewer. Such a read must succeed
// and give an empty line; the "unread" put in beforehand would show if the line were left
// untouched.
std::vector<std::string> ReadLines(std::string_view bytes, int count) {
    TextFile file = Bytes(bytes);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line = "unread";
        EXPECT_TRUE(TextReadLine(file, line));
        lines.push_back(line);
    }
    return lines;
}

struct LineCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;  // the first lines read, then empty ones past the end
};

TEST(TextLines, EndAtCrCrLfOrLfAndStopAtCtrlZ) {
    // A LF right after a CR belongs to the same end, but a CR after a LF starts a new one: in
    // "one\r\r\ntwo" the first CR ends "one" and the CR LF pair ends an empty line. The NUL row
    // passes its length, 6, because a string built from a bare literal would stop at the NUL.
    const std::vector<LineCase> cases = {
        {"CR LF", "one\r\ntwo\r\n", {"one", "two", "", ""}},
        {"LF alone", "one\ntwo\n", {"one", "two", "", ""}},
        {"CR alone", "one\rtwo\r", {"one", "two", "", ""}},
        {"LF CR is two ends", "one\n\rtwo", {"one", "", "two", ""}},
        {"CR CR LF", "one\r\r\ntwo", {"one", "", "two", ""}},
        {"no end on the last line", "one\r\ntwo", {"one", "two", ""}},
        {"empty lines", "\r\n\r\nthree", {"", "", "three"}},
        {"Ctrl-Z ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw", "", ""}},
        {"Ctrl-Z at the start",
         "\x1A"
         "one\r\n",
         {"", ""}},
        {"blanks and tabs kept", " a\tb  \r\n", {" a\tb  ", ""}},
        {"NUL bytes kept", std::string("a\0b\r\nc", 6), {std::string("a\0b", 3), "c"}},
        {"empty file", "", {"", "", ""}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadLines(c.bytes, static_cast<int>(c.lines.size())), c.lines);
    }
}

TEST(TextLines, AreCutAt255AndTheRestOfTheLineIsPassedOver) {
    const std::string longLine(5000, 'x');
    // The 255 y's fill a line to the limit with nothing to pass over. Their LF must still be taken
    // with them, or the fourth read would give an empty line instead of "last".
    const auto lines = ReadLines(longLine + "\r\nnext\r\n" + std::string(255, 'y') + "\nlast", 4);
    EXPECT_EQ(lines[0], std::string(255, 'x'));
    EXPECT_EQ(lines[1], "next");
    EXPECT_EQ(lines[2], std::string(255, 'y'));
    EXPECT_EQ(lines[3], "last");
}

TEST(TextLines, SkippingPassesOverOneLineWhateverItsEnd) {
    // One line for each kind of end. Were CR LF counted as two ends, the three skips would stop
    // before "c" and the read would not give "d".
    TextFile file = Bytes("a\r\nb\nc\rd");
    std::string line;
    TextSkipLine(file);
    TextSkipLine(file);
    TextSkipLine(file);
    ASSERT_TRUE(TextReadLine(file, line));
    EXPECT_EQ(line, "d");
    TextSkipLine(file);  // past the end: nothing happens
    ASSERT_TRUE(TextReadLine(file, line));
    EXPECT_EQ(line, "");
}

struct NumberCase {
    const char* what;
    std::string bytes;
    bool ok;
    int64_t value;
    std::string nextLine;  // the line read after the number
};

TEST(TextNumbers, TakeTheNextTokenAndPassOverTheRestOfItsLine) {
    // Blanks, control codes and line ends before the token are passed over; the token then runs to
    // the next such byte. A file with no token left gives 0 and still succeeds. Of a token, 32
    // characters count: 31 zeros and a 7 give 7, but after 32 zeros the 7 is cut off. The split
    // literals keep a hex escape from taking in the digits behind it, as \x1A would with 12.
    const std::vector<NumberCase> cases = {
        {"plain", "42\r\nnext", true, 42, "next"},
        {"rest of the line passed over", "2400 BAUD,N,8,1\r\nnext", true, 2400, "next"},
        {"leading blanks and tabs", "  \t 7\nnext", true, 7, "next"},
        {"empty lines passed over", "\r\n\r\n  \r\n5 x\r\nnext", true, 5, "next"},
        {"negative", "-61\r\nnext", true, -61, "next"},
        {"plus sign", "+3\r\nnext", true, 3, "next"},
        {"control codes are blanks",
         "\x01\x02"
         "9\x03rest\nnext",
         true, 9, "next"},
        {"at the end of the file", "  \r\n", true, 0, ""},
        {"Ctrl-Z before the token",
         "\r\n\x1A"
         "12\r\n",
         true, 0, ""},
        {"token ends at Ctrl-Z",
         "12\x1A"
         "34",
         true, 12, ""},
        {"letters", "COM1\r\nnext", false, 0, ""},
        {"digits then letters", "12ab\r\nnext", false, 0, ""},
        {"a fraction", "3600.5\r\n", false, 0, ""},
        {"a sign alone", "-\r\n", false, 0, ""},
        {"hexadecimal", "$1F\r\n", false, 0, ""},
        {"high bytes", "\xB0\xB1\r\n", false, 0, ""},
        {"32 digits", std::string(31, '0') + "7\r\nnext", true, 7, "next"},
        {"the token is cut at 32 characters", std::string(32, '0') + "7\r\nnext", true, 0, "next"},
        {"beyond 64 bits is held", "99999999999999999999999\r\n", true, INT64_MAX, ""},
        {"below 64 bits is held", "-99999999999999999999999\r\n", true, INT64_MIN, ""},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.what);
        TextFile file = Bytes(c.bytes);
        // No row expects -12345, so it tells an untouched value from a 0 that was read.
        int64_t value = -12345;
        EXPECT_EQ(TextReadNumber(file, value), c.ok);
        EXPECT_EQ(file.failed, !c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -12345);  // a failed read leaves the value alone
        if (c.ok) {
            std::string line;
            ASSERT_TRUE(TextReadLine(file, line));
            EXPECT_EQ(line, c.nextLine);
        }
    }
}

TEST(TextNumbers, AFailedReadMakesEveryLaterReadDoNothing) {
    // "5" and "name" would both read well on their own, so it is the failure at "x" that holds the
    // later calls back.
    TextFile file = Bytes("x\r\n5\r\nname\r\n");
    int64_t number = 1;
    std::string line = "before";
    EXPECT_FALSE(TextReadNumber(file, number));
    TextSkipLine(file);
    EXPECT_FALSE(TextReadNumber(file, number));
    EXPECT_FALSE(TextReadLine(file, line));
    EXPECT_EQ(number, 1);
    EXPECT_EQ(line, "before");
    EXPECT_TRUE(file.failed);
}

TEST(TextNumbers, AreHeldAtTheLimitsOfTheirField) {
    struct Case {
        const char* token;
        int16_t as16;
        int32_t as32;
    };
    // 4294967301 is 2^32 + 5, so it too would wrap to 5. The lowest 32-bit value is written as a
    // subtraction because 2147483648 does not fit an int.
    const Case cases[] = {
        {"70000", 32767, 70000},
        {"-70000", -32768, -70000},
        {"32767", 32767, 32767},
        {"32768", 32767, 32768},
        {"65541", 32767, 65541},  // wrapped it would be 5
        {"-32769", -32768, -32769},
        {"4294967301", 32767, 2147483647},
        {"-2147483649", -32768, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // The token stands on two lines because a number read uses up its whole line: the first
        // goes to the 16-bit field, the second to the 32-bit one.
        TextFile file = Bytes(std::string(c.token) + "\r\n" + c.token + "\r\n");
        int16_t small = 0;
        int32_t large = 0;
        ASSERT_TRUE(TextReadField(file, small));
        ASSERT_TRUE(TextReadField(file, large));
        EXPECT_EQ(small, c.as16);
        EXPECT_EQ(large, c.as32);
    }
}

TEST(TextToNumber, ConvertsOnlyAWholeSignedDecimal) {
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    };
    // Stricter than TextReadNumber, which passes over blanks: here a blank on either side, or an
    // empty text, is a failure.
    const Case cases[] = {{"0", true, 0},      {"3", true, 3},       {"-12", true, -12},
                          {"", false, 0},      {" 3", false, 0},     {"3 ", false, 0},
                          {"Local", false, 0}, {"9600", true, 9600}, {"1e3", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t value = 0;
        EXPECT_EQ(TextToNumber(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

class TextFileOpenTest : public SessionTest {};

TEST_F(TextFileOpenTest, FailsForAMissingFileAndADirectory) {
    TextFile file;
    EXPECT_FALSE(TextFileOpen(file, Path("missing.txt")));
    // On Linux a directory can be opened for reading, so this is a different case from the missing
    // file.
    EXPECT_FALSE(TextFileOpen(file, dir_));
    EXPECT_FALSE(TextFileOpen(file, ""));
}

TEST_F(TextFileOpenTest, FindsTheFileInAnyLetterCaseAndReadsAtMostTheLimit) {
    // There is no line end, so the whole file is one line: the first read takes 255 characters and
    // passes over the rest up to the limit, which leaves the second read at the end.
    Write("Big.Txt", std::string(kTextFileLimit + 100, 'a'));
    TextFile file;
    ASSERT_TRUE(TextFileOpen(file, Path("BIG.TXT")));
    EXPECT_EQ(file.data.size(), kTextFileLimit);
    std::string line;
    ASSERT_TRUE(TextReadLine(file, line));
    EXPECT_EQ(line.size(), 255u);
    ASSERT_TRUE(TextReadLine(file, line));
    EXPECT_EQ(line, "");
}

}  // namespace
