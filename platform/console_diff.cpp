// The renderer's diff from the screen it drew last to the current cell buffer.
#include "platform/console_diff.h"

#include <algorithm>

#include "platform/console.h"

namespace {

bool Blank(uint8_t glyph) {
    return glyph == ' ' || glyph == 0 || glyph == 0xFF;
}

}  // namespace

bool ConsoleCellsLookAlike(const uint8_t* a, const uint8_t* b) {
    if (a[0] == b[0] && a[1] == b[1]) return true;
    // A blank shows only its background, so the foreground bits don't count: blanks in 0x07 and
    // 0x0F look alike, those in 0x07 and 0x17 don't.
    return Blank(a[0]) && Blank(b[0]) && (a[1] & 0x70) == (b[1] & 0x70);
}

void ConsoleDiff(const uint8_t* drawn, const uint8_t* cells, int rows, int columns,
                 std::vector<CellRun>& runs) {
    runs.clear();
    // Limits the comparison to the buffer when the given size is larger. The row stride stays 80
    // cells even for fewer columns, so row 1 starts at byte 160.
    rows = std::clamp(rows, 0, kScreenRows);
    columns = std::clamp(columns, 0, kScreenColumns);
    for (int y = 0; y < rows; ++y) {
        int x = 0;
        while (x < columns) {
            const int at = (y * kScreenColumns + x) * 2;
            if (ConsoleCellsLookAlike(drawn + at, cells + at)) {
                ++x;
                continue;
            }
            const int start = x;
            // The cell at start is already known to differ, so a run holds at least one cell; it
            // ends at the row's edge at the latest.
            while (x < columns) {
                const int i = (y * kScreenColumns + x) * 2;
                if (ConsoleCellsLookAlike(drawn + i, cells + i)) break;
                ++x;
            }
            runs.push_back(CellRun{y, start, x - start});
        }
    }
}

int ConsoleDiffCells(const std::vector<CellRun>& runs) {
    int cells = 0;
    for (const CellRun& r : runs) cells += r.length;
    return cells;
}
