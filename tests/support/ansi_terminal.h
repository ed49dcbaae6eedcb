// A small model of an ANSI terminal for tests: it knows the sequences the console's
// renderer may send (and those of terminfo's xterm entry around them), and notes any other.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

struct AnsiTerminal {
    struct Cell {
        char32_t glyph = ' ';
        int fg = -1, bg = -1;  // ANSI colour numbers, -1 the terminal's own
        bool blink = false;
    };
    int rows, columns;
    std::vector<Cell> cells;
    int row = 0, column = 0;
    bool pendingWrap = false;
    int fg = -1, bg = -1;
    bool blink = false, cursorShown = true;
    int bells = 0;
    std::string error;  // the first sequence the model did not know, or what went wrong

    AnsiTerminal(int r, int c);
    Cell& At(int y, int x) { return cells[static_cast<size_t>(y * columns + x)]; }
    const Cell& At(int y, int x) const { return cells[static_cast<size_t>(y * columns + x)]; }
    // A new size leaves the contents in disorder, as a real terminal's reflow may.
    void Resize(int r, int c);
    void Feed(const std::string& bytes);
    // Row y (from 0) as UTF-8 text.
    std::string RowText(int y) const;
};

// Fails the test unless the terminal shows the screen as laid out for its size: the bottom
// rows of the screen when it has fewer than 25 rows, the top left when it is larger.
void ExpectTerminalShows(const AnsiTerminal& t, const ConsoleScreen& screen);
