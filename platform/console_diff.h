// What the renderer must draw to turn the screen it drew last into the current one.
#pragma once

#include <cstdint>
#include <vector>

// A stretch of changed cells in one row; row and column count from 0.
struct CellRun {
    int row, column, length;
    bool operator==(const CellRun&) const = default;
};

// True when two cells (character, attribute) look alike: the same glyph in the same
// attribute, or blanks over the same background, whatever their foreground.
bool ConsoleCellsLookAlike(const uint8_t* a, const uint8_t* b);
// Replaces runs with the changed stretches of the top rows x columns of the two 80 x 25
// cell buffers, row by row, left to right.
void ConsoleDiff(const uint8_t* drawn, const uint8_t* cells, int rows, int columns,
                 std::vector<CellRun>& runs);
// The number of cells in the runs.
int ConsoleDiffCells(const std::vector<CellRun>& runs);
