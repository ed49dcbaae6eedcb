// The cell buffer's output operations: window, cursor, wrap, scroll, controls, clears.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace {

// Runs output operations on the one global screen of 80 by 25 cells and compares the rows and the
// cursor afterwards. The table's cases each start from a freshly drawn door screen, perform one
// action and list the rows they expect. Rows are counted on the whole screen, while the cursor is
// counted from the window's corner. Two further tests use a narrow window inside a frame, where
// spilled output would show, and check the attributes that written and cleared cells receive.
struct Row {
    int y;
    std::string text;  // the row's text from column 1, compared over its own length
};

struct BufferCase {
    const char* name;
    std::function<void()> act;
    std::vector<Row> rows;
    int whereX, whereY;  // in window coordinates
};

// A screen with the door's window (rows 1-23) and its status rows already drawn.
void DoorScreen() {
    // The status rows must be drawn before the window is set: with rows 1-23 as the window, a goto
    // to row 24 or 25 would be ignored. Setting the window also homes the cursor, so cases that
    // write at once begin at 1,1.
    ConsoleReset();
    ConsoleGotoXY(1, 24);
    ConsoleWriteText("STATUS ONE");
    ConsoleGotoXY(1, 25);
    ConsoleWriteText("STATUS TWO");
    ConsoleSetWindow(1, 1, 80, 23);
}

void WriteAt(int x, int y, const std::string& text) {
    ConsoleGotoXY(x, y);
    ConsoleWriteText(text);
}

// Exactly 80 characters, with the bar marking the last column.
const std::string k80 = std::string(79, '-') + "|";

// Trailing blanks in an expected row prove that the cells after the text are empty. A case without
// rows checks the cursor alone.
const BufferCase kCases[] = {
    {"text advances the cursor", [] { ConsoleWriteText("abc"); }, {{1, "abc "}}, 4, 1},
    {"wrap at the right edge",
     [] { ConsoleWriteText(k80 + "next"); },
     {{1, k80}, {2, "next "}},
     5,
     2},
    {"the last column leaves the cursor on the next row",
     [] { ConsoleWriteText(k80); },
     {{1, k80}, {2, " "}},
     1,
     2},
    {"CR goes to column 1 without erasing",
     [] { ConsoleWriteText("abcdef\rXY"); },
     {{1, "XYcdef"}},
     3,
     1},
    {"LF goes down and keeps the column",
     [] { ConsoleWriteText("ab\ncd"); },
     {{1, "ab  "}, {2, "  cd"}},
     5,
     2},
    {"BS moves left without erasing", [] { ConsoleWriteText("abc\b\bX"); }, {{1, "aXc"}}, 3, 1},
    {"BS at column 1 does nothing", [] { ConsoleWriteText("\b\bA"); }, {{1, "A "}}, 2, 1},
    {"BEL shows nothing", [] { ConsoleWriteText("a\ab"); }, {{1, "ab "}}, 3, 1},
    {"other controls are glyphs",
     [] { ConsoleWriteText(std::string("\x1b\0\t\f", 4)); },
     {{1, std::string("\x1b\0\t\f ", 5)}},
     5,
     1},
    {"LF on the window's last row scrolls the window only",
     [] {
         // The LF on row 23 moves each window row up by one: "first" is lost, "second" reaches row
         // 1 and "last" row 22. The column stays at 5, after the four letters.
         WriteAt(1, 1, "first");
         WriteAt(1, 2, "second");
         WriteAt(1, 23, "last\n");
     },
     {{1, "second"}, {22, "last"}, {23, "    "}, {24, "STATUS ONE"}, {25, "STATUS TWO"}},
     5,
     23},
    {"writing past the window's last cell scrolls",
     [] { WriteAt(1, 23, k80 + "!"); },
     {{22, k80}, {23, "! "}, {24, "STATUS ONE"}},
     2,
     23},
    {"clear window blanks it and homes the cursor",
     [] {
         // The text leaves the cursor at column 9 of row 5, so the expected 1,1 comes from the
         // clear.
         WriteAt(5, 5, "text");
         ConsoleClearWindow();
     },
     {{5, "        "}, {24, "STATUS ONE"}},
     1,
     1},
    {"clear to end of line keeps the cursor and the left part",
     [] {
         WriteAt(1, 3, "keep this part");
         ConsoleGotoXY(5, 3);
         ConsoleClearEol();
     },
     {{3, "keep          "}},
     5,
     3},
    {"goto outside the window is ignored",
     [] {
         ConsoleGotoXY(3, 4);
         // Each of these misses by one: column 0, row 0, column 81, and row 24, which is on the
         // screen but below the window.
         ConsoleGotoXY(0, 1);
         ConsoleGotoXY(1, 0);
         ConsoleGotoXY(81, 1);
         ConsoleGotoXY(1, 24);
     },
     {},
     3,
     4},
    {"a window that does not fit the screen is refused",
     [] {
         // One column too wide, then a right edge left of the left edge, then a left edge of 0.
         ConsoleSetWindow(1, 1, 81, 25);
         ConsoleSetWindow(10, 5, 9, 6);
         ConsoleSetWindow(0, 1, 80, 25);
         WriteAt(1, 23, "on row 23");
     },
     {{23, "on row 23"}},
     10,
     23},
};

TEST(ConsoleBuffer, OutputOperationsInTheDoorWindow) {
    for (const BufferCase& c : kCases) {
        SCOPED_TRACE(c.name);
        DoorScreen();
        c.act();
        for (const Row& r : c.rows) {
            EXPECT_EQ(ConsoleRowText(r.y).substr(0, r.text.size()), r.text) << "row " << r.y;
        }
        EXPECT_EQ(ConsoleWhereX(), c.whereX);
        EXPECT_EQ(ConsoleWhereY(), c.whereY);
    }
}

TEST(ConsoleBuffer, ANarrowWindowWrapsScrollsAndClearsInsideItself) {
    ConsoleReset();
    // The marks surround the window set next, so a write, scroll or clear that leaves it damages
    // them.
    for (int y = 1; y <= 5; ++y) WriteAt(1, y, std::string(30, '#'));
    ConsoleSetWindow(11, 2, 20, 4);  // ten columns, three rows
    EXPECT_EQ(ConsoleWhereX(), 1);
    EXPECT_EQ(ConsoleWhereY(), 1);
    // The 33 characters fill three rows of ten and put "klm" on a fourth, so the digits scroll
    // away and the cursor ends at 4,3.
    ConsoleWriteText(
        "0123456789abcdefghij"
        "ABCDEFGHIJ"
        "klm");  // four rows: one scroll
    EXPECT_EQ(ConsoleRowText(1).substr(0, 30), std::string(30, '#'));
    EXPECT_EQ(ConsoleRowText(2).substr(0, 30),
              std::string(10, '#') + "abcdefghij" + std::string(10, '#'));
    EXPECT_EQ(ConsoleRowText(3).substr(10, 10), "ABCDEFGHIJ");
    EXPECT_EQ(ConsoleRowText(4).substr(0, 30),
              std::string(10, '#') + "klm       " + std::string(10, '#'));
    EXPECT_EQ(ConsoleRowText(5).substr(0, 30), std::string(30, '#'));
    EXPECT_EQ(ConsoleWhereX(), 4);
    EXPECT_EQ(ConsoleWhereY(), 3);
    ConsoleSetAttribute(0x1E);
    // Window position 2,1 is screen column 12 of row 2, so only the "a" in column 11 is left.
    ConsoleGotoXY(2, 1);
    ConsoleClearEol();
    EXPECT_EQ(ConsoleRowText(2).substr(0, 30),
              std::string(10, '#') + "a         " + std::string(10, '#'));
    // Cleared cells take the current attribute up to the window's edge at column 20; column 21
    // keeps its old one.
    EXPECT_EQ(ConsoleCell(20, 2)[1], 0x1E);
    EXPECT_EQ(ConsoleCell(21, 2)[1], 0x07);
    ConsoleClearWindow();
    EXPECT_EQ(ConsoleRowText(3).substr(0, 30),
              std::string(10, '#') + std::string(10, ' ') + std::string(10, '#'));
    EXPECT_EQ(ConsoleCell(11, 4)[1], 0x1E);
    EXPECT_EQ(ConsoleCell(10, 4)[1], 0x07);
}

TEST(ConsoleBuffer, GlyphsTakeTheCurrentAttributeAndBellsAreCounted) {
    ConsoleReset();
    ConsoleSetAttribute(0x8C);
    ConsoleWriteText("\xFE\a\a");
    EXPECT_EQ(ConsoleCell(1, 1)[0], 0xFE);
    EXPECT_EQ(ConsoleCell(1, 1)[1], 0x8C);
    // The bells take up no cell, so the one after the glyph is untouched.
    EXPECT_EQ(ConsoleCell(2, 1)[1], 0x07);
    EXPECT_EQ(gScreen.bells, 2u);
    ConsoleWriteText("\n");
    ConsoleSetWindow(1, 1, 80, 1);  // a one-row window scrolls onto itself
    ConsoleWriteText("x\n");
    // The x replaced the first glyph, and the LF then scrolled the only row away.
    EXPECT_EQ(ConsoleRowText(1).substr(0, 2), "  ");
    EXPECT_EQ(ConsoleCell(1, 1)[1], 0x8C);  // the new row is blank in the current attribute
}

}  // namespace
