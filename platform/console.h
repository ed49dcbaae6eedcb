// The sysop's local text screen (an 80x25 cell buffer laid out like PC text video memory)
// and keyboard, and the seam to the device that shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;  // character, attribute

// The screen buffer and its output state. Window and cursor are in whole-screen
// coordinates from 1; the Console* operations below take window coordinates.
struct ConsoleScreen {
    uint8_t cells[kScreenBytes];
    int windowLeft, windowTop, windowRight, windowBottom;
    int cursorX, cursorY;
    uint8_t attribute;
    bool cursorVisible;
    uint16_t cursorShape;  // start line in the high byte, end line in the low byte
    bool snowCheck;
    int textModeAtStart;  // 7 would be monochrome; a Linux terminal reports 3
    uint32_t bells;       // bells written so far; the device beeps for new ones
};
extern ConsoleScreen gScreen;

// A blank screen in attribute 7 with the full-screen window and the cursor at (1, 1).
ConsoleScreen ConsoleBlankScreen();
// Resets the buffer to the blank screen.
void ConsoleReset();

void ConsoleSetWindow(int x1, int y1, int x2, int y2);
int ConsoleWhereX();  // cursor column in the window, from 1
int ConsoleWhereY();  // cursor row in the window, from 1
// Moves the cursor inside the window; a position outside it is ignored.
void ConsoleGotoXY(int x, int y);
void ConsoleClearWindow();
void ConsoleClearEol();
// Writes one byte: CR, LF, BS and BEL act as controls, every other byte is a glyph.
void ConsoleWriteByte(uint8_t c);
void ConsoleWriteText(std::string_view text);
uint8_t ConsoleAttribute();
void ConsoleSetAttribute(uint8_t attribute);
void ConsoleSetCursorVisible(bool visible);
// The cell at screen column x, row y (from 1).
inline uint8_t* ConsoleCell(int x, int y) {
    return &gScreen.cells[(y - 1) * 160 + (x - 1) * 2];
}
// The text of screen row y, columns 1..80 (for tests and dumps).
std::string ConsoleRowText(int y);

// The device that shows the buffer and supplies keys. Linux: the sysop's terminal (drawn
// by the renderer of console_render.h), or headless. Tests: a scripted double.
struct ConsoleDevice {
    // Moves decoded keys into the key queue (ConsoleQueueKey); never blocks.
    void (*pumpKeys)();
    // Descriptor to poll for keyboard input, or -1 when the keyboard can never have a key.
    int (*inputFd)();
    // Brings the device up to date with the buffer (only changed cells).
    void (*present)();
    // Gives the terminal back for a child program, and takes it again afterwards.
    void (*suspend)();
    void (*resume)();
    // Restores the terminal for good and prints what must stay readable after the end.
    void (*close)();
    // The moment (gClock.monotonicMs) by which the device wants its keys pumped again, or -1
    // for none; every wait ends by it.
    int64_t (*dueMs)() = nullptr;
    // Told after each wait whether a descriptor became readable (false: the timeout or a
    // signal ended it).
    void (*woke)(bool readable) = nullptr;
};
extern ConsoleDevice gConsole;

// Reads a line at the local keyboard with ordinary editing (local logon only).
// Returns false when the keyboard can give no more input.
bool ConsoleReadLine(std::string& line, int maxLength);

// Keyboard queue: a two-byte key is queued as 0 then its scan code. Each byte keeps the
// keyboard it came from: the local one, or a watcher's (platform/console_share.h).
enum class KeyOrigin : uint8_t { kLocal, kWatcher };
void ConsoleQueueKey(uint8_t byte, KeyOrigin origin = KeyOrigin::kLocal);
void ConsoleQueueExtendedKey(uint8_t scanCode, KeyOrigin origin = KeyOrigin::kLocal);
// The keyboard the byte last read by ConsoleReadKey came from.
KeyOrigin ConsoleLastKeyOrigin();
bool ConsoleKeyPressed();
// How many bytes the key queue holds (without reading the keyboard).
size_t ConsoleQueuedKeys();
// Returns the next byte, waiting for one when none is queued.
uint8_t ConsoleReadKey();
void ConsoleClearKeys();

// Text that must stay readable once the door has ended (start-up failures, run-time
// errors); the device prints it on the normal screen or to standard error at close.
void ConsoleNoteForAfterEnd(std::string_view text);
const std::string& ConsoleAfterEndNotes();
void ConsoleClearAfterEndNotes();

// The break key (Ctrl-C) was pressed; acted on at the next key read or console output.
// While the break key is off (the console may be the caller's terminal) it is dropped.
void ConsoleRaiseBreak();
void ConsoleSetBreakKey(bool on);
// Ends the program with "^C" and exit code 255 when the break key is pending.
void ConsoleCheckBreak();

// PC scan codes of the two-byte keys the door knows.
enum ScanCode : uint8_t {
    kScanShiftTab = 0x0F,
    kScanAltD = 0x20,
    kScanF1 = 0x3B,
    kScanF2 = 0x3C,
    kScanF3 = 0x3D,
    kScanF4 = 0x3E,
    kScanF5 = 0x3F,
    kScanF6 = 0x40,
    kScanF7 = 0x41,
    kScanF8 = 0x42,
    kScanF9 = 0x43,
    kScanF10 = 0x44,
    kScanHome = 0x47,
    kScanUp = 0x48,
    kScanPgUp = 0x49,
    kScanLeft = 0x4B,
    kScanRight = 0x4D,
    kScanEnd = 0x4F,
    kScanDown = 0x50,
    kScanPgDn = 0x51,
    kScanIns = 0x52,
    kScanDel = 0x53,
    kScanF11 = 0x85,
    kScanF12 = 0x86,
};
