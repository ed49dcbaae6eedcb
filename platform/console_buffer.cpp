// The local screen's cell buffer and the console output operations on it.
#include <cstring>

#include "platform/console.h"

// Blank cells, the full-screen window and the cursor at (1, 1) until ConsoleReset runs, so
// that output before it (the --check report's local logon) stays inside the buffer.
ConsoleScreen gScreen = {{}, 1, 1, kScreenColumns, kScreenRows, 1, 1, 7, true, 0x0607, false, 3, 0};
ConsoleDevice gConsole{};  // installed by PlatformInstall

namespace {

// Bounds are inclusive screen coordinates and go unchecked, so callers must pass cells inside the
// buffer. Blanks take the current attribute, so clearing or scrolling fills with the background
// colour set at that moment.
void BlankCells(int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            uint8_t* cell = ConsoleCell(x, y);
            cell[0] = ' ';
            cell[1] = gScreen.attribute;
        }
    }
}

// Moves the window's rows up by one and blanks its last row.
void ScrollWindowUp() {
    const int width = (gScreen.windowRight - gScreen.windowLeft + 1) * 2;
    for (int y = gScreen.windowTop; y < gScreen.windowBottom; ++y) {
        // Going from the top down, each row is copied before the next pass overwrites it. In a
        // window one row high the loop does nothing and only the blanking below takes effect.
        std::memmove(ConsoleCell(gScreen.windowLeft, y), ConsoleCell(gScreen.windowLeft, y + 1),
                     width);
    }
    BlankCells(gScreen.windowLeft, gScreen.windowBottom, gScreen.windowRight, gScreen.windowBottom);
}

// Keeps the column: only CR or the wrap in ConsoleWriteByte returns to the left edge. On the
// window's last row the text moves up instead of the cursor moving down.
void LineFeed() {
    if (gScreen.cursorY < gScreen.windowBottom) {
        ++gScreen.cursorY;
    } else {
        ScrollWindowUp();
    }
}

}  // namespace

ConsoleScreen ConsoleBlankScreen() {
    ConsoleScreen blank = {{}, 1,    1,      kScreenColumns, kScreenRows, 1, 1,
                           7,  true, 0x0607, false,          3,           0};
    for (int i = 0; i < kScreenBytes; i += 2) {
        blank.cells[i] = ' ';
        blank.cells[i + 1] = 7;
    }
    return blank;
}

void ConsoleReset() {
    gScreen = ConsoleBlankScreen();
}

void ConsoleSetWindow(int x1, int y1, int x2, int y2) {
    // A bad rectangle is ignored whole and the old window stays. The cell operations rely on this
    // check, since ConsoleCell does no bounds check of its own.
    if (x1 < 1 || y1 < 1 || x2 > kScreenColumns || y2 > kScreenRows || x1 > x2 || y1 > y2) {
        return;
    }
    gScreen.windowLeft = x1;
    gScreen.windowTop = y1;
    gScreen.windowRight = x2;
    gScreen.windowBottom = y2;
    // The old cursor position may lie outside the new window, so it goes to the top left corner.
    gScreen.cursorX = x1;
    gScreen.cursorY = y1;
}

int ConsoleWhereX() {
    return gScreen.cursorX - gScreen.windowLeft + 1;
}
int ConsoleWhereY() {
    return gScreen.cursorY - gScreen.windowTop + 1;
}

void ConsoleGotoXY(int x, int y) {
    const int sx = gScreen.windowLeft + x - 1;
    const int sy = gScreen.windowTop + y - 1;
    // With a window from column 10 to 20, x = 11 gives screen column 20 and is taken; x = 12 gives
    // 21 and leaves the cursor where it was.
    if (x < 1 || y < 1 || sx > gScreen.windowRight || sy > gScreen.windowBottom) return;
    gScreen.cursorX = sx;
    gScreen.cursorY = sy;
}

void ConsoleClearWindow() {
    BlankCells(gScreen.windowLeft, gScreen.windowTop, gScreen.windowRight, gScreen.windowBottom);
    gScreen.cursorX = gScreen.windowLeft;
    gScreen.cursorY = gScreen.windowTop;
}

void ConsoleClearEol() {
    BlankCells(gScreen.cursorX, gScreen.cursorY, gScreen.windowRight, gScreen.cursorY);
}

void ConsoleWriteByte(uint8_t c) {
    switch (c) {
        case '\r': gScreen.cursorX = gScreen.windowLeft; return;
        case '\n': LineFeed(); return;
        case 8:
            // Moves back without erasing the glyph, and stops at the window's left edge rather
            // than going up a row.
            if (gScreen.cursorX > gScreen.windowLeft) --gScreen.cursorX;
            return;
        case 7: ++gScreen.bells; return;
        default: break;
    }
    uint8_t* cell = ConsoleCell(gScreen.cursorX, gScreen.cursorY);
    cell[0] = c;
    cell[1] = gScreen.attribute;
    // The wrap comes at once, not with the next glyph. In the full-screen window a byte written at
    // (80, 25) scrolls the screen, so it ends up in row 24 with the cursor at (1, 25).
    if (gScreen.cursorX < gScreen.windowRight) {
        ++gScreen.cursorX;
    } else {
        gScreen.cursorX = gScreen.windowLeft;
        LineFeed();
    }
}

void ConsoleWriteText(std::string_view text) {
    for (char c : text) ConsoleWriteByte(static_cast<uint8_t>(c));
}

uint8_t ConsoleAttribute() {
    return gScreen.attribute;
}
void ConsoleSetAttribute(uint8_t attribute) {
    gScreen.attribute = attribute;
}
void ConsoleSetCursorVisible(bool visible) {
    gScreen.cursorVisible = visible;
}

std::string ConsoleRowText(int y) {
    std::string row(kScreenColumns, ' ');
    // Glyph bytes are copied as stored, without attributes or character set conversion; y must be
    // 1 to 25.
    for (int x = 1; x <= kScreenColumns; ++x) row[x - 1] = static_cast<char>(ConsoleCell(x, y)[0]);
    return row;
}
