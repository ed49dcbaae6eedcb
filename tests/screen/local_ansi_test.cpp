// The local ANSI interpreter against its cases, fed whole and split at every byte.
#include "door/screen/local_ansi.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_platform.h"
#include "platform/console.h"

namespace {

// One row of the table: where the console stands before the input and what it must look like after
// it. The same rows serve the whole and the split test.
struct AnsiCase {
    const char* name;
    std::string input;
    int startX, startY;  // cursor in the window before
    uint8_t startAttr;
    int x, y;         // cursor after
    uint8_t attr;     // attribute after
    // Compared from startX on and only over its own length. A dot in it stands for the untouched
    // filler that Start writes.
    const char* row;  // text expected at the start of the cursor's start row (nullptr: any)
};

// A std::string, so that + joins it to the literals in the table.
const std::string E = "\x1b";

// The attribute cases follow the parameters from left to right. With \"1;;31\" on 0x70, the 1 sets
// bold, the empty one resets to 0x07 and 31 makes it 0x04. Tabs go to the next of columns 9, 17
// and so on: from 1 and from 8 to 9, from 9 to 17.
const AnsiCase kCases[] = {
    {"2J clears and homes", "ab" + E + "[2J", 5, 5, 7, 1, 1, 7, nullptr},
    {"J without 2 does nothing", E + "[J" + E + "[0J", 5, 5, 7, 5, 5, 7, nullptr},
    {"K clears to end of line", E + "[K", 1, 1, 7, 1, 1, 7, "    "},
    {"m alone is dropped", E + "[m", 1, 1, 0x1E, 1, 1, 0x1E, nullptr},
    {"bright yellow on blue", E + "[1;33;44m", 1, 1, 7, 1, 1, 0x1E, nullptr},
    {"blinking light red", E + "[0;5;1;31;40m", 1, 1, 7, 1, 1, 0x8C, nullptr},
    {"empty parameter is 0", E + "[1;;31m", 1, 1, 0x70, 1, 1, 0x04, nullptr},
    {"row and column", E + "[10;20H", 1, 1, 7, 20, 10, 7, nullptr},
    {"row only", E + "[5H", 9, 9, 7, 1, 5, 7, nullptr},
    {"row with empty column does not move", E + "[5;H", 9, 9, 7, 9, 9, 7, nullptr},
    {"row outside the window", E + "[30;1H", 9, 9, 7, 9, 9, 7, nullptr},
    {"f homes like H", E + "[F", 9, 9, 7, 1, 1, 7, nullptr},
    {"semicolon first drops the sequence", E + "[;5H", 1, 1, 7, 3, 1, 7, "5H"},
    {"up past the top does nothing", E + "[3A", 4, 2, 7, 4, 2, 7, nullptr},
    {"up, down, right, left by one", E + "[A" + E + "[B" + E + "[C" + E + "[C" + E + "[D", 4, 4, 7,
     5, 4, 7, nullptr},
    {"counted moves", E + "[2B" + E + "[3C", 4, 4, 7, 7, 6, 7, nullptr},
    {"zero count stays", E + "[0A", 4, 4, 7, 4, 4, 7, nullptr},
    {"ESC c shows ESC glyph and c", E + "c", 1, 1, 7, 3, 1, 7,
     "\x1b"
     "c"},
    {"ESC ESC [0m", E + E + "[0m", 1, 1, 0x1E, 2, 1, 7, "\x1b"},
    {"6n is swallowed", E + "[6n", 1, 1, 7, 1, 1, 7, "."},
    {"u before s goes home", E + "[u", 7, 7, 7, 1, 1, 7, nullptr},
    {"s then u", E + "[s" + "abc" + E + "[u", 3, 2, 7, 3, 2, 7, nullptr},
    {"tab at column 1", "\t", 1, 1, 7, 9, 1, 7, nullptr},
    {"tab at column 8", "\t", 8, 1, 7, 9, 1, 7, nullptr},
    {"tab at column 9", "\t", 9, 1, 7, 17, 1, 7, nullptr},
    {"backspace at column 1", "\b", 1, 1, 7, 1, 1, 7, nullptr},
    {"backspace erases", "\b", 10, 1, 7, 9, 1, 7, nullptr},
    {"DEL acts as backspace", "x\x7f", 1, 1, 7, 1, 1, 7, " "},
    {"NUL shows nothing", std::string(1, '\0'), 1, 1, 7, 1, 1, 7, "."},
    {"form feed clears", "abc\x0c", 5, 5, 7, 1, 1, 7, nullptr},
    {"K with parameter does nothing", "ab" + E + "[0K", 1, 1, 7, 3, 1, 7, "ab.."},
    {"bracket then letter is dropped", E + "[x" + "y", 1, 1, 7, 2, 1, 7, "y"},
    {"parameter wraps at 65536", E + "[65537H", 9, 9, 7, 1, 1, 7, nullptr},
    {"OSC shown as text, not acted on", E + "]0;title\x07", 1, 1, 7, 10, 1, 7, "\x1b]0;title"},
};

class LocalAnsiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeInstall();
        ConsoleSetWindow(1, 1, 80, 23);
    }
    // Sets up a fresh console with known filler, so that a case can tell erased cells from
    // untouched ones. The steps are in order: filler first, then the cursor and the attribute the
    // case starts with.
    void Start(const AnsiCase& c) {
        FakeInstall();
        ConsoleSetWindow(1, 1, 80, 23);
        // 78 characters stay short of the 80 columns, so the filler neither wraps nor scrolls.
        ConsoleWriteText(std::string(78, 'x'));
        ConsoleGotoXY(1, c.startY);
        // Where the start row is row 1, the dots replace the x's written just before.
        ConsoleWriteText(std::string(78, '.'));
        ConsoleGotoXY(c.startX, c.startY);
        // Comes last so that the filler is not drawn in the attribute of the case.
        ConsoleSetAttribute(c.startAttr);
    }
    // Takes the row where the case started, because the sequence may have moved the cursor to
    // another one.
    void Check(const AnsiCase& c, int startRow) {
        EXPECT_EQ(ConsoleWhereX(), c.x);
        EXPECT_EQ(ConsoleWhereY(), c.y);
        EXPECT_EQ(ConsoleAttribute(), c.attr);
        if (c.row != nullptr) {
            const std::string want(c.row);
            // Columns count from 1 and string positions from 0, hence the minus one.
            EXPECT_EQ(ConsoleRowText(startRow).substr(c.startX - 1, want.size()), want);
        }
    }
};

TEST_F(LocalAnsiTest, SequencesWhole) {
    for (const AnsiCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Start(c);
        LocalAnsiWrite(c.input);
        Check(c, c.startY);
    }
}

TEST_F(LocalAnsiTest, SequencesSplitAtEveryByte) {
    for (const AnsiCase& c : kCases) {
        // Both parts hold at least one byte. Inputs of a single byte, such as the tabs, have no
        // cut and are skipped here.
        for (size_t cut = 1; cut < c.input.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            Start(c);
            // Ends in the middle of the input, often inside a sequence. The interpreter has to
            // remember its place until the next call for the result to match the whole feed.
            LocalAnsiWrite(c.input.substr(0, cut));
            LocalAnsiWrite(c.input.substr(cut));
            Check(c, c.startY);
        }
    }
}

// The erased cells take the attribute in force, 0x1F, from the cursor's column 3 on. Column 2,
// just before it, must keep its letter and 0x07.
TEST_F(LocalAnsiTest, KClearsInCurrentAttribute) {
    ConsoleWriteText("abcdef");
    ConsoleGotoXY(3, 1);
    ConsoleSetAttribute(0x1F);
    LocalAnsiWrite(E + "[K");
    EXPECT_EQ(ConsoleRowText(1).substr(0, 6), "ab    ");
    EXPECT_EQ(FakeScreenAttr(3, 1), 0x1F);
    EXPECT_EQ(FakeScreenAttr(2, 1), 0x07);
}

TEST_F(LocalAnsiTest, LongSequenceIsCappedAndEnds) {
    // A parameter run longer than the buffer must not grow it without bound or hang.
    LocalAnsiWrite(E + "[" + std::string(250, '1'));
    // With the 250 digits before it the sequence is now 550 characters long, spread over two
    // calls. The m must still end it, so that only the Z is shown.
    LocalAnsiWrite(std::string(300, ';'));
    LocalAnsiWrite("mZ");
    EXPECT_EQ(ConsoleRowText(1).substr(0, 1), "Z");
}

TEST_F(LocalAnsiTest, WritingBelowTheWindowScrollsOnlyTheWindow) {
    ConsoleGotoXY(1, 1);
    LocalAnsiWrite("top");
    *ConsoleCell(1, 24) = 'S';
    // From row 1, 22 line ends reach row 23, the last of the window. The 23rd scrolls by one row,
    // which pushes \"top\" out.
    for (int i = 0; i < 23; ++i) LocalAnsiWrite("\r\n");
    EXPECT_EQ(ConsoleRowText(1).substr(0, 3), "   ");
    EXPECT_EQ(ConsoleRowText(24)[0], 'S');
    EXPECT_EQ(ConsoleWhereY(), 23);
}

}  // namespace
