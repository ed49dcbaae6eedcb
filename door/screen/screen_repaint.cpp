// Repainting both screens from a copy of the local screen.
#include "door/screen/screen_repaint.h"

#include <string>
#include <string_view>

#include "door/screen/door_console.h"
#include "door/session/door_session.h"
#include "platform/console.h"

namespace {

constexpr int kRowBytes = kScreenColumns * 2;
constexpr int kRepaintRows = 23;
constexpr int kLastRowColumns = 78;  // row 23 stops short so that neither screen scrolls

// A cell that the clear left as it must be: a blank in the background of the clear.
bool AsCleared(const uint8_t* cell, uint8_t clearAttribute) {
    return cell[0] == ' ' && ((cell[1] ^ clearAttribute) & 0x70) == 0;
}

// Writes cells from..to (from 1) of a row, one text per run of one attribute.
void WriteCells(const uint8_t* row, int from, int to) {
    std::string run;
    int runAttribute = -1;
    for (int x = from; x <= to; ++x) {
        const uint8_t* cell = row + (x - 1) * 2;
        if (cell[1] != runAttribute && gSession.ansiGraphics) {
            DoorWrite(run);
            run.clear();
            DoorSetColor(cell[1] & 0x0F, cell[1] >> 4);
            runAttribute = cell[1];
        }
        run += static_cast<char>(cell[0]);
    }
    DoorWrite(run);
}

}  // namespace

// Repaints rows 1 to 23 of both screens from the copy (in colour when the caller has ANSI),
// leaving out the last two cells so that neither screen scrolls. A row ends with its last
// cell that the clear did not already leave so.
void RepaintFromCopy(const uint8_t* copy, int16_t column, int16_t row, int16_t foreground,
                     int16_t background) {
    DoorSetColor(foreground, background);
    const uint8_t clearAttribute = static_cast<uint8_t>(foreground | (background << 4));
    DoorClearScreen();
    DoorGotoXY(1, 1);  // a VT100-style terminal leaves its cursor where it was on a clear
    for (int y = 1; y <= kRepaintRows; ++y) {
        const uint8_t* cells = copy + (y - 1) * kRowBytes;
        const int columns = y == kRepaintRows ? kLastRowColumns : kScreenColumns;
        int last = columns;
        if (gSession.ansiGraphics) {
            while (last > 0 && AsCleared(cells + (last - 1) * 2, clearAttribute)) --last;
        }
        WriteCells(cells, 1, last);
        // A full row has moved the cursor on by itself.
        if (last < kScreenColumns && y < kRepaintRows) DoorWriteLn("");
    }
    DoorSetColor(foreground, background);
    DoorWrite(" \b");
    DoorGotoXY(column, row);
}
