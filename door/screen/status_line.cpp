// The sysop's status line in rows 24 and 25.
#include "door/screen/status_line.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "door/session/door_session.h"
#include "door/session/session_clock.h"
#include "platform/console.h"

namespace {

constexpr uint8_t kStatusAttribute = 0x70;  // black on light grey
constexpr int kStatusTop = 24;
constexpr int kStatusBottom = 25;
constexpr int kDoorBottom = 23;
// Column 80 stays empty: a glyph there on row 25 would scroll the two-row window.
constexpr int kLastColumn = 79;
constexpr int kMinuteColumn = 66;  // where a minute field starts while its count fits 3 columns
constexpr int kMinuteWidth = 3;
constexpr uint16_t kCursorOff = 0x2000;
constexpr uint16_t kShapeUnread = 0xFFFF;

uint16_t gSavedShape = kShapeUnread;
// Leftmost column each minute field (row 24, row 25) took when it was last drawn.
int gMinuteStart[2] = {kMinuteColumn, kMinuteColumn};

// Writes a text at a column of a status row, clipped to columns 1 to 79.
void WriteAt(int column, int row, std::string_view text) {
    column = std::max(column, 1);
    if (column > kLastColumn) return;
    text = text.substr(0, std::min<size_t>(text.size(), kLastColumn - column + 1));
    ConsoleGotoXY(column, row - kStatusTop + 1);
    ConsoleWriteText(text);
}

// Writes a label and a minute count that ends in column 79: the count right-aligned in 3
// columns, or, when it needs more, the whole field moved left so that it still ends there.
void WriteMinuteField(int row, std::string_view label, int16_t minutes) {
    std::string count = std::to_string(minutes);
    if (count.size() < kMinuteWidth) count.insert(0, kMinuteWidth - count.size(), ' ');
    const int start = kMinuteColumn - static_cast<int>(count.size() - kMinuteWidth);
    int& previous = gMinuteStart[row - kStatusTop];
    if (previous < start) WriteAt(previous, row, std::string(start - previous, ' '));
    previous = start;
    WriteAt(start, row, std::string(label) + count);
}

std::string SpeedText() {
    if (gSession.baudRate == 0) return "(LOCAL)";
    return "(" + std::to_string(gSession.baudRate) + ")";
}

void DrawCallerLayout() {
    WriteAt(2, 24, gSession.callerName + " ");
    WriteAt(40 - static_cast<int>(gSession.doorName.size() / 2), 24, gSession.doorName);
    WriteMinuteField(24, "Time On  : ", DoorMinutesOn());
    WriteAt(2, 25, "Security Level: " + std::to_string(gSession.securityLevel));
    WriteAt(33, 25, "[HOME] For Help");
    const std::string speed = SpeedText();
    WriteAt(55 - static_cast<int>(speed.size() / 2), 25, speed);
    WriteMinuteField(25, "Time Left :", DoorMinutesLeft());
}

void DrawKeyLegend() {
    WriteAt(2, 24, "[F6] Take 5 Minutes");
    WriteAt(30, 24,
            gSession.shellAllowed ? "[ALT]+[D] Drop To DOS" : "[ALT]+[D] Drop To DOS (off)");
    WriteAt(65, 24, "[F9] Quit Door");
    WriteAt(2, 25, "[F7] Give 5 Minutes");
    WriteAt(30, 25, "[F10] Chat Mode");
}

}  // namespace

// Redraws rows 24 and 25 with the console's plain output, hiding the cursor meanwhile and
// giving the door's window, cursor and attribute back afterwards.
void UpdateStatusLine(bool clearFirst) {
    const bool cursorWasVisible = gScreen.cursorVisible;
    if (gSavedShape == kShapeUnread) gSavedShape = gScreen.cursorShape;
    gScreen.cursorShape = kCursorOff;
    ConsoleSetCursorVisible(false);
    const int x = ConsoleWhereX();
    const int y = ConsoleWhereY();
    const uint8_t attribute = ConsoleAttribute();

    ConsoleSetWindow(1, kStatusTop, kScreenColumns, kStatusBottom);
    ConsoleSetAttribute(kStatusAttribute);
    if (clearFirst) {
        ConsoleClearWindow();
        gMinuteStart[0] = gMinuteStart[1] = kMinuteColumn;
    }
    if (gSession.statusHelp) {
        DrawKeyLegend();
    } else {
        DrawCallerLayout();
    }

    ConsoleSetWindow(1, 1, kScreenColumns, kDoorBottom);
    ConsoleGotoXY(x, y);
    ConsoleSetAttribute(attribute);
    gScreen.cursorShape = gSavedShape;
    ConsoleSetCursorVisible(cursorWasVisible);
}

void DoorStatusLine() {
    UpdateStatusLine(true);
}

void StatusLineResetState() {
    gSavedShape = kShapeUnread;
    gMinuteStart[0] = gMinuteStart[1] = kMinuteColumn;
}
