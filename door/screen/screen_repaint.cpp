// Repainting both screens from a copy of the local screen.
#include "door/screen/screen_repaint.h"

#include <string_view>

#include "door/screen/door_console.h"
#include "door/session/door_session.h"
#include "platform/console.h"

namespace {

constexpr int kRowBytes = kScreenColumns * 2;
constexpr int kRepaintRows = 23;
constexpr int kLastRowColumns = 78;  // row 23 stops short so that neither screen scrolls

void WriteByte(uint8_t c) {
    DoorWrite(std::string_view(reinterpret_cast<const char*>(&c), 1));
}

}  // namespace

// Repaints rows 1 to 23 of both screens from the copy (in colour when the caller has ANSI),
// leaving out the last two cells so that neither screen scrolls.
void RepaintFromCopy(const uint8_t* copy, int16_t column, int16_t row, int16_t foreground,
                     int16_t background) {
    DoorSetColor(foreground, background);
    DoorClearScreen();
    DoorGotoXY(1, 1);  // a VT100-style terminal leaves its cursor where it was on a clear
    uint8_t lastAttribute = 0;
    for (int y = 1; y <= kRepaintRows; ++y) {
        const int columns = y == kRepaintRows ? kLastRowColumns : kScreenColumns;
        for (int x = 1; x <= columns; ++x) {
            const uint8_t* cell = copy + (y - 1) * kRowBytes + (x - 1) * 2;
            if (gSession.ansiGraphics && cell[1] != lastAttribute) {
                DoorWrite(AnsiColorString(cell[1]));
                lastAttribute = cell[1];
            }
            WriteByte(cell[0]);
        }
    }
    DoorSetColor(foreground, background);
    DoorWrite(" \b");
    DoorGotoXY(column, row);
}
