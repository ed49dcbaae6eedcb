// The renderer: the bytes that turn what a terminal shows into the current cell buffer,
// for a terminal of any size, gathered into one string per drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_diff.h"

// The smallest terminal the screen is laid out on; below it only a notice is shown.
constexpr int kRenderMinColumns = 80;
constexpr int kRenderMinRows = 5;

// What the renderer needs of a terminal, its control strings already expanded.
struct ConsoleTermCaps {
    bool utf8 = true;      // glyphs as UTF-8, else as ASCII stand-ins
    bool ansiSgr = false;  // attributes as one combined ANSI SGR sequence
    int colours = 16;      // 16, 8 (bright foregrounds as bold) or 0 (bold and reverse)
    bool bce = false;      // erasing fills with the current background
    std::string sgr0, bold, blink, reverse, civis, cnorm, clear, bell;
    std::string setaf[16], setab[8];
    std::vector<std::string> cup;  // kScreenRows x kScreenColumns, row-major from (0, 0)
    std::vector<std::string> ech;  // index n: erase n cells in place; empty when unknown
    std::vector<std::string> cuf;  // index n: n cells to the right; empty when unknown
};

// The control strings of an xterm-like terminal (for tests and measurements).
ConsoleTermCaps ConsoleAnsiCaps(bool utf8, int colours);

// The attribute state of the terminal as the renderer last set it.
struct RenderPen {
    bool known = false;
    int fg = -1, bg = -1;  // colour numbers, -1 the terminal's own
    bool blink = false, bold = false, reverse = false;
};

// What the renderer knows the terminal shows.
struct ConsoleRenderState {
    uint8_t drawn[kScreenBytes];
    int rows = 0, columns = 0;  // the size the terminal was drawn at
    bool redrawAll = true;      // the terminal's contents are unknown
    bool drawEverything = false;
    RenderPen pen;
    int atRow = -1, atColumn = -1;  // the terminal's cursor, -1 when unknown
    int cursorShown = -1;           // what the cursor's visibility was set to, -1 unknown
    std::vector<CellRun> runs;
};

// Forgets what the terminal shows: the next drawing starts from a cleared screen.
void ConsoleRenderInvalidate(ConsoleRenderState& state);

// Appends to out what brings a terminal of rows x columns from what state says it shows
// to the screen's cells and cursor, and a bell when asked. At 80 columns and 25 rows or
// more the screen stands at the top left; with fewer rows the bottom rows of the screen
// (the status rows and the lowest rows above them) fill the terminal; under 80 x 5 only a
// one-line notice is shown.
void ConsoleRender(const ConsoleTermCaps& caps, const ConsoleScreen& screen, int rows, int columns,
                   bool bell, ConsoleRenderState& state, std::string& out);

// The notice shown on a terminal too small for the screen.
std::string ConsoleRenderNotice(int rows, int columns);
