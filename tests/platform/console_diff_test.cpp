// The renderer's diff: which cells a drawing rewrites, on buffers and on door screens.
#include "platform/console_diff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "door/screen/local_ansi.h"
#include "platform/console.h"

namespace {

// Compares two screens and checks the runs of cells that would have to be drawn again. A screen is
// an array of byte pairs, glyph then attribute, stored row by row, and a run gives a row, a column
// and a length, with rows and columns counted from 0. The first tests build both screens by hand.
// The last ones save a copy of the live buffer, draw through the ANSI interpreter and count the
// cells that differ from the copy.
struct Screen {
    uint8_t cells[kScreenBytes];
    Screen() {
        for (int i = 0; i < kScreenBytes; i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 7;
        }
    }
    void Set(int row, int column, uint8_t glyph, uint8_t attribute) {
        // Row 3, column 79 is cell 319, so its glyph is byte 638 and its attribute byte 639.
        cells[(row * kScreenColumns + column) * 2] = glyph;
        cells[(row * kScreenColumns + column) * 2 + 1] = attribute;
    }
};

std::vector<CellRun> Diff(const Screen& a, const Screen& b, int rows = 25, int columns = 80) {
    std::vector<CellRun> runs{{9, 9, 9}};  // the diff replaces what was there
    ConsoleDiff(a.cells, b.cells, rows, columns, runs);
    return runs;
}

TEST(ConsoleDiff, ReportsChangedStretchesRowByRow) {
    Screen before, after;
    EXPECT_TRUE(Diff(before, after).empty());
    after.Set(0, 0, 'A', 7);
    after.Set(0, 1, 'B', 7);
    after.Set(0, 5, ' ', 0x17);  // same glyph, other background
    after.Set(3, 79, 'Z', 7);    // the last column
    after.Set(24, 10, ' ', 0x70);
    after.Set(24, 11, 'x', 0x07);
    // The run on row 24 covers two cells with different attributes: a run joins neighbours that
    // changed, whatever their colours. The lengths add up to 6.
    const std::vector<CellRun> expected = {{0, 0, 2}, {0, 5, 1}, {3, 79, 1}, {24, 10, 2}};
    EXPECT_EQ(Diff(before, after), expected);
    EXPECT_EQ(ConsoleDiffCells(Diff(before, after)), 6);
}

TEST(ConsoleDiff, AttributeChangesCountUnlessTheCellIsABlankOnTheSameBackground) {
    // A blank shows nothing but its background, so its foreground and blink bits do not count.
    // 0x07 and 0x87 both have background 0, while 0x47 has 4. NUL counts as a blank too.
    const struct {
        const char* name;
        uint8_t glyphBefore, attrBefore, glyphAfter, attrAfter;
        bool drawn;
    } kCells[] = {
        {"letter changes colour", 'a', 0x07, 'a', 0x0E, true},
        {"letter starts to blink", 'a', 0x07, 'a', 0x87, true},
        {"blank changes foreground", ' ', 0x07, ' ', 0x0E, false},
        {"blank starts to blink", ' ', 0x07, ' ', 0x87, false},
        {"NUL and space alike", 0, 0x17, ' ', 0x1F, false},
        {"blank changes background", ' ', 0x07, ' ', 0x47, true},
        {"glyph replaces blank", ' ', 0x07, 0xFE, 0x07, true},
    };
    for (const auto& c : kCells) {
        SCOPED_TRACE(c.name);
        Screen before, after;
        before.Set(2, 2, c.glyphBefore, c.attrBefore);
        after.Set(2, 2, c.glyphAfter, c.attrAfter);
        EXPECT_EQ(Diff(before, after).size(), c.drawn ? 1u : 0u);
    }
}

TEST(ConsoleDiff, OnlyTheVisiblePartOfASmallTerminalIsCompared) {
    Screen before, after;
    after.Set(5, 39, 'a', 7);
    after.Set(5, 40, 'b', 7);  // right of a 40-column terminal
    after.Set(10, 0, 'c', 7);  // below a 10-row terminal
    const std::vector<CellRun> expected = {{5, 39, 1}};
    EXPECT_EQ(Diff(before, after, 10, 40), expected);
    // A terminal larger than the buffer is cut to the buffer's size, so the diff stays inside the
    // arrays. Columns 39 and 40 of row 5 and the cell on row 10 make 3.
    EXPECT_EQ(ConsoleDiffCells(Diff(before, after, 200, 300)), 3);  // larger: 80 x 25
    EXPECT_TRUE(Diff(before, after, 0, 0).empty());
}

// The door's own screen changes, made through the local ANSI interpreter.
class DoorScreens : public ::testing::Test {
  protected:
    void SetUp() override {
        ConsoleReset();
        LocalAnsiReset();
        ConsoleSetWindow(1, 1, 80, 23);
    }
    void Drawn() { std::memcpy(drawn_, gScreen.cells, kScreenBytes); }
    // Leaves the saved copy as it is, so a new count needs another call of Drawn first.
    int Rewritten() {
        std::vector<CellRun> runs;
        ConsoleDiff(drawn_, gScreen.cells, 25, 80, runs);
        return ConsoleDiffCells(runs);
    }
    void Menu() {
        LocalAnsiWrite("\x1b[2J\x1b[1;33;44m  Dalk main menu  \x1b[0m\r\n");
        LocalAnsiWrite("\x1b[1;36m[L]\x1b[0;37m List  \x1b[1;36m[Q]\x1b[0;37m Quit\r\n");
    }
    uint8_t drawn_[kScreenBytes];
};

TEST_F(DoorScreens, RedrawingTheSameMenuRewritesNothing) {
    Menu();
    Drawn();
    // The menu begins by clearing the screen, but only the finished screen is compared, so the
    // blank state in between costs nothing.
    Menu();
    EXPECT_EQ(Rewritten(), 0);
}

TEST_F(DoorScreens, ATypedLineRewritesOnlyItsCharacters) {
    Menu();
    LocalAnsiWrite("Your choice: ");
    Drawn();
    LocalAnsiWrite("list");
    EXPECT_EQ(Rewritten(), 4);
    Drawn();
    // The t of "list" is blanked, and the cursor moves change no cell.
    LocalAnsiWrite("\b \b");  // erasing one character rewrites that cell only
    EXPECT_EQ(Rewritten(), 1);
}

}  // namespace
