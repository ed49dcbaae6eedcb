// A small model of an ANSI terminal for tests.
#include "ansi_terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace {

// The ANSI colour of each PC colour (PC 1 is blue, ANSI 1 red).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A glyph in the last column leaves the cursor there with the wrap pending, and the next glyph
// carries it out. The bottom right cell can thus be filled without scrolling.
void Put(AnsiTerminal& t, char32_t glyph) {
    if (t.pendingWrap) {
        t.column = 0;
        // This leaves row equal to rows, and the return below keeps At from being asked for a cell
        // off the grid.
        if (++t.row >= t.rows) t.error = "scrolled";
        t.pendingWrap = false;
    }
    if (t.row >= t.rows) return;
    t.At(t.row, t.column) = AnsiTerminal::Cell{glyph, t.fg, t.bg, t.blink};
    if (t.column + 1 < t.columns) {
        ++t.column;
    } else {
        t.pendingWrap = true;
    }
}

void Sgr(AnsiTerminal& t, const std::vector<int>& p) {
    // No parameters mean a single 0, the full reset.
    for (const int n : p.empty() ? std::vector<int>{0} : p) {
        if (n == 0) {
            // -1 is the terminal's own default colour, kept apart from black, which is 0.
            t.fg = t.bg = -1;
            t.blink = false;
        } else if (n == 5 || n == 25) {
            t.blink = n == 5;
        } else if (n >= 30 && n <= 37) {
            t.fg = n - 30;
        } else if (n >= 90 && n <= 97) {
            // Bright colours are held as 8 to 15: 93 becomes 11.
            t.fg = n - 82;
        } else if (n >= 40 && n <= 47) {
            t.bg = n - 40;
        } else {
            t.error = "SGR " + std::to_string(n);
        }
    }
}

void Csi(AnsiTerminal& t, bool priv, const std::vector<int>& p, char final) {
    const int a = p.empty() ? 0 : p[0];
    t.pendingWrap = false;
    if (priv && (final == 'l' || final == 'h')) {
        if (a == 25) t.cursorShown = final == 'h';  // 1049 (other screen) and 12 (blink) pass
    } else if (final == 't') {
        // window title stack: nothing on the screen
    } else if (final == 'H') {
        // Positions count from 1 in the sequence and from 0 in the model; a missing or 0 parameter
        // means 1.
        t.row = std::max(a, 1) - 1;
        t.column = std::max(p.size() > 1 ? p[1] : 1, 1) - 1;
        if (t.row >= t.rows || t.column >= t.columns) t.error = "move off the terminal";
    } else if (final == 'J' && a == 2) {
        // Erased cells take the current background, and the cursor stays where it is.
        for (AnsiTerminal::Cell& c : t.cells) c = AnsiTerminal::Cell{' ', -1, t.bg, false};
    } else if (final == 'X') {
        for (int x = t.column; x < std::min(t.columns, t.column + std::max(a, 1)); ++x) {
            t.At(t.row, x) = AnsiTerminal::Cell{' ', -1, t.bg, false};
        }
    } else if (final == 'C') {
        // Passes over cells without changing them and stops at the last column.
        t.column = std::min(t.columns - 1, t.column + std::max(a, 1));
    } else if (final == 'm') {
        Sgr(t, p);
    } else {
        t.error = std::string("CSI ") + final;
    }
}

}  // namespace

AnsiTerminal::AnsiTerminal(int r, int c) : rows(r), columns(c), cells(static_cast<size_t>(r * c)) {}

void AnsiTerminal::Resize(int r, int c) {
    rows = r;
    columns = c;
    // A blinking '?' in set colours fills the grid, so that a cell the next redraw misses stands
    // out when compared with the screen.
    cells.assign(static_cast<size_t>(r * c), Cell{U'?', 3, 5, true});
    row = column = 0;
}

// A sequence has to arrive whole: one split over two calls is an error, because the parse position
// is not kept. Once error is set, later calls do nothing.
void AnsiTerminal::Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size() && error.empty(); ++i) {
        const auto c = static_cast<uint8_t>(bytes[i]);
        if (c == 0x1b && i + 2 < bytes.size() && bytes[i + 1] == '(') {
            i += 2;  // a character set: always ASCII here
        } else if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            const bool priv = i < bytes.size() && bytes[i] == '?';
            if (priv) ++i;
            std::vector<int> p;
            int n = 0;
            // Tells an absent parameter from a 0: "12;40" gives 12 and 40, "5;" gives 5 and 0, and
            // no digits or semicolons give an empty list.
            bool any = false;
            for (; i < bytes.size() &&
                   (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == ';');
                 ++i) {
                if (bytes[i] == ';') {
                    p.push_back(n);
                    n = 0;
                    any = false;
                } else {
                    n = n * 10 + (bytes[i] - '0');
                    any = true;
                }
            }
            if (any || !p.empty()) p.push_back(n);
            if (i >= bytes.size()) {
                error = "cut sequence";
            } else {
                Csi(*this, priv, p, bytes[i]);
            }
        } else if (c == 0x1b) {
            error = "ESC";
        } else if (c == '\a') {
            ++bells;
        } else if (c < 0x20) {
            // This includes CR, LF and tab: the cursor has to be moved with CSI sequences.
            error = "control " + std::to_string(c);
        } else if (c < 0x80) {
            Put(*this, c);
        } else {
            // The lead byte gives the length and the mask for its own bits. For E2 96 88 these are
            // 3 and 0x0F, so u goes from 2 to 0x96 to 0x2588.
            const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            char32_t u = c & (0x7F >> length);
            for (int k = 1; k < length && i + 1 < bytes.size(); ++k) {
                u = (u << 6) | (static_cast<uint8_t>(bytes[++i]) & 0x3F);
            }
            Put(*this, u);
        }
    }
}

std::string AnsiTerminal::RowText(int y) const {
    std::string out;
    for (int x = 0; x < columns; ++x) {
        Utf8Append(out, At(y, x).glyph);
    }
    return out;
}

void ExpectTerminalShows(const AnsiTerminal& t, const ConsoleScreen& screen) {
    // A terminal with fewer rows shows the bottom of the screen: if it is one row short, its row 0
    // is compared with screen row 1.
    const int shift = std::max(0, kScreenRows - t.rows);
    ASSERT_EQ(t.error, "");
    for (int y = 0; y < t.rows; ++y) {
        for (int x = 0; x < t.columns; ++x) {
            SCOPED_TRACE("terminal row " + std::to_string(y) + " column " + std::to_string(x));
            const AnsiTerminal::Cell& got = t.At(y, x);
            const int row = y + shift;
            if (row >= kScreenRows || x >= kScreenColumns) {
                ASSERT_EQ(got.glyph, U' ');
                continue;
            }
            const uint8_t* cell = &screen.cells[(row * kScreenColumns + x) * 2];
            // Codes 0, 0x20 and 0xFF all look empty in CP437. Their foreground and blink cannot be
            // seen, so those are not compared.
            const bool blank = cell[0] == ' ' || cell[0] == 0 || cell[0] == 0xFF;
            ASSERT_EQ(got.glyph, blank ? U' ' : Cp437ToUnicode(cell[0]));
            // Bits 4 to 6 of the attribute are the background, 0 to 3 the foreground, 7 the blink.
            // For 0x1E, background 1 is ANSI 4 and foreground 14 is 3 + 8 = 11. A background still
            // at -1 matches no attribute, so the output has to set one even for blanks.
            ASSERT_EQ(got.bg, kAnsiColour[(cell[1] >> 4) & 7]);
            if (!blank) {
                ASSERT_EQ(got.fg, kAnsiColour[cell[1] & 7] + (cell[1] & 8));
                ASSERT_EQ(got.blink, (cell[1] & 0x80) != 0);
            }
        }
    }
    // cursorY counts from 1. A cursor in the rows cut off at the top has no place on the terminal
    // and must be hidden there.
    const int cursorRow = screen.cursorY - 1 - shift;
    if (screen.cursorVisible && cursorRow >= 0) {
        EXPECT_TRUE(t.cursorShown);
        EXPECT_EQ(t.row, cursorRow);
        EXPECT_EQ(t.column, screen.cursorX - 1);
    } else {
        EXPECT_FALSE(t.cursorShown);
    }
}
