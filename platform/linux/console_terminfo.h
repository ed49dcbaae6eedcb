// The sysop's terminal described by its terminfo entry, for the renderer.
#pragma once

#include <string>

#include "platform/console_render.h"

// The strings of a terminal beyond what the renderer draws with.
struct TerminfoExtras {
    std::string enter;  // to the alternate screen, empty when the terminal has none
    std::string leave;  // back to the normal screen
    std::string reset;  // plain attributes, the cursor shown, the normal screen
};

// Loads the entry of the terminal type (TERM, else vt100) for the terminal on fd and fills
// caps and extras; false when no entry can be loaded or it cannot address the cursor.
bool ConsoleTerminfoLoad(const char* term, int fd, bool utf8, ConsoleTermCaps& caps,
                         TerminfoExtras& extras);
// The move of the cursor to (row, column), counted from 0, on the loaded terminal.
std::string ConsoleTerminfoMove(int row, int column);
// Frees the loaded entry.
void ConsoleTerminfoRelease();
