// Screens for the chat and shell tests: a coloured menu screen to take over, the cells a
// repaint gives back, and the caller's screen painted from the bytes it was sent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "door/screen/local_ansi.h"
#include "fake_platform.h"
#include "platform/console.h"

// A row's text with trailing blanks dropped.
inline std::string Trimmed(int y) {
    std::string row = FakeScreenRow(y);
    return row.erase(row.find_last_not_of(' ') + 1);
}

inline void ExpectCursor(int x, int y) {
    EXPECT_EQ(ConsoleWhereX(), x);
    EXPECT_EQ(ConsoleWhereY(), y);
}

// Fills rows 1 to 23 with text in changing colours (blink and bright included).
inline void PaintMenuScreen() {
    for (int y = 1; y <= 23; ++y) {
        for (int x = 1; x <= 80; ++x) {
            uint8_t* cell = ConsoleCell(x, y);
            cell[0] = static_cast<uint8_t>('A' + (x + y) % 26);
            cell[1] = static_cast<uint8_t>(x < 40 ? 0x10 + y % 15 + 1 : 0x80 | (0x1E - y % 4));
        }
    }
    ConsoleGotoXY(5, 7);
    ConsoleSetAttribute(0x1C);
}

// The cells of rows 1 to 25 but for the last two of row 23, which the repaint leaves out.
inline std::vector<uint8_t> RepaintedCells() {
    std::vector<uint8_t> cells(gScreen.cells, gScreen.cells + kScreenBytes);
    for (int x = 79; x <= 80; ++x) {
        cells[22 * 160 + (x - 1) * 2] = 0;
        cells[22 * 160 + (x - 1) * 2 + 1] = 0;
    }
    return cells;
}

// Plays everything sent to the caller on a fresh 80 x 23 ANSI screen, the way the caller's
// terminal paints it (colour codes carry only changes, so the whole stream is played).
inline void PaintCallerScreen() {
    const std::string out = FakeLineOutput();
    ASSERT_NE(out.rfind("\x1b[2J"), std::string::npos);
    ConsoleReset();
    LocalAnsiReset();
    ConsoleSetWindow(1, 1, 80, 23);
    for (size_t at = 0; at < out.size(); at += 200) {
        LocalAnsiWrite(std::string_view(out).substr(at, 200));
    }
}
