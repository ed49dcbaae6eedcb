// A replay of the console's former ncursesw drawing, for the benchmarks' baseline.
#include "console_old_renderer.h"

#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/console_diff.h"
#include "platform/cp437.h"

namespace {

// Draws the cell grid through one curses screen kept in file-level state, so one renderer can be
// open at a time. Present compares the new cells with gDrawn, puts the changed ones into stdscr
// and lets wrefresh send them. The first call after an open needs redrawAll, since gDrawn does not
// yet describe the new screen.
SCREEN* gScreenOld = nullptr;
FILE* gOut = nullptr;
FILE* gIn = nullptr;
uint8_t gDrawn[kScreenBytes];
std::vector<CellRun> gRuns;

constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool Blank(uint8_t glyph) {
    return glyph == ' ' || glyph == 0 || glyph == 0xFF;
}

void DrawCell(int y, int x, const uint8_t* cell) {
    const bool blank = Blank(cell[0]);
    // A blank shows no foreground, so it takes colour 7 and loses blink: 0x9E becomes 0x17.
    const uint8_t attribute = blank ? static_cast<uint8_t>(0x07 | (cell[1] & 0x70)) : cell[1];
    const attr_t attrs = (attribute & 0x80) != 0 ? static_cast<attr_t>(A_BLINK) : A_NORMAL;
    // Must match the numbering of the init_pair loop, which starts at 1 because curses reserves
    // pair 0: 0x1E gives 1 + 14 * 8 + 1 = 114.
    const auto pair = static_cast<short>(1 + (attribute & 0x0F) * 8 + ((attribute >> 4) & 7));
    const wchar_t text[2] = {blank ? L' ' : static_cast<wchar_t>(Cp437ToUnicode(cell[0])), 0};
    cchar_t c;
    setcchar(&c, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, y, x, &c);
}

}  // namespace

bool OldRendererOpen(int outFd, int inFd) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    gOut = fdopen(outFd, "w");
    gIn = fdopen(inFd, "r");
    if (gOut == nullptr || gIn == nullptr) return false;
    gScreenOld = newterm("xterm-256color", gOut, gIn);
    if (gScreenOld == nullptr) return false;
    set_term(gScreenOld);
    resize_term(kScreenRows, kScreenColumns);
    raw();
    noecho();
    nonl();
    start_color();
    for (int fg = 0; fg < 16; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
            // Bright foregrounds are the base colour plus 8: 12 becomes COLOR_RED + 8 = 9.
            init_pair(static_cast<short>(1 + fg * 8 + bg),
                      static_cast<short>(kCursesColour[fg & 7] + (fg & 8)), kCursesColour[bg]);
        }
    }
    wbkgdset(stdscr, ' ' | COLOR_PAIR(1 + 7 * 8));
    leaveok(stdscr, TRUE);
    return true;
}

void OldRendererPresent(const uint8_t* cells, bool redrawAll) {
    if (redrawAll) {
        gRuns.clear();
        for (int y = 0; y < kScreenRows; ++y) gRuns.push_back(CellRun{y, 0, kScreenColumns});
        // Makes the next wrefresh repaint the whole terminal instead of sending only differences.
        clearok(curscr, TRUE);
        werase(stdscr);
    } else {
        ConsoleDiff(gDrawn, cells, kScreenRows, kScreenColumns, gRuns);
    }
    for (const CellRun& r : gRuns) {
        for (int x = r.column; x < r.column + r.length; ++x) {
            DrawCell(r.row, x, &cells[(r.row * kScreenColumns + x) * 2]);
        }
    }
    std::memcpy(gDrawn, cells, kScreenBytes);
    wrefresh(stdscr);
}

void OldRendererClose() {
    // endwin still writes to gOut, so the streams close last; fclose also closes the descriptors
    // passed to OldRendererOpen.
    endwin();
    delscreen(gScreenOld);
    std::fclose(gOut);
    std::fclose(gIn);
}
