// The renderer: cells that changed since the last drawing, written with as few bytes as
// the terminal's control strings allow.
#include "platform/console_render.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"

namespace {

// A gap of unchanged cells up to this long may be written again instead of moved over.
constexpr int kMaxGapRewrite = 8;
// Blank stretches at least this long are candidates for erasing in place.
constexpr int kMinErase = 4;
constexpr uint8_t kPlainAttribute = 0x07;

bool Blank(uint8_t glyph) {
    return glyph == ' ' || glyph == 0 || glyph == 0xFF;
}

const uint8_t* CellAt(const uint8_t* cells, int row, int column) {
    return cells + (row * kScreenColumns + column) * 2;
}

// The attribute a cell is drawn in: a blank shows only its background.
uint8_t DrawnAttribute(const uint8_t* cell) {
    return Blank(cell[0]) ? static_cast<uint8_t>(kPlainAttribute | (cell[1] & 0x70)) : cell[1];
}

// PC colour numbers (blue 1, red 4) to the terminal's (red 1, blue 4).
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The pen that shows a PC attribute on this terminal.
RenderPen PenFor(const ConsoleTermCaps& caps, uint8_t attribute) {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 7;
    RenderPen p;
    p.known = true;
    p.blink = (attribute & 0x80) != 0;
    if (caps.colours == 0) {
        p.bold = (fg & 8) != 0;
        p.reverse = bg != 0;
    } else {
        p.fg = kTerminalColour[fg & 7] + (caps.colours >= 16 ? fg & 8 : 0);
        p.bg = kTerminalColour[bg];
        p.bold = caps.colours < 16 && (fg & 8) != 0;
    }
    return p;
}

void AppendNumber(std::string& out, int n) {
    if (n >= 10) AppendNumber(out, n / 10);
    out.push_back(static_cast<char>('0' + n % 10));
}

void AddParameter(std::string& params, int n) {
    if (!params.empty()) params.push_back(';');
    AppendNumber(params, n);
}

// One SGR sequence with only the parameters that change.
void SetPenAnsi(RenderPen& pen, const RenderPen& want, std::string& out) {
    std::string params;
    if (!pen.known) {
        params = "0";
        pen = RenderPen{true};
    }
    if (pen.blink != want.blink) AddParameter(params, want.blink ? 5 : 25);
    if (pen.bold != want.bold) AddParameter(params, want.bold ? 1 : 22);
    if (pen.reverse != want.reverse) AddParameter(params, want.reverse ? 7 : 27);
    if (pen.fg != want.fg)
        AddParameter(params, want.fg < 0 ? 39 : want.fg < 8 ? 30 + want.fg : 82 + want.fg);
    if (pen.bg != want.bg) AddParameter(params, want.bg < 0 ? 49 : 40 + want.bg);
    if (params.empty()) return;
    out += "\x1b[";
    out += params;
    out.push_back('m');
    pen = want;
}

// The terminal's own strings: a reset whenever something must be switched off.
void SetPenTerminfo(const ConsoleTermCaps& caps, RenderPen& pen, const RenderPen& want,
                    std::string& out) {
    const bool reset = !pen.known || (pen.blink && !want.blink) || (pen.bold && !want.bold) ||
                       (pen.reverse && !want.reverse) || (want.fg < 0 && pen.fg >= 0) ||
                       (want.bg < 0 && pen.bg >= 0);
    if (reset) {
        out += caps.sgr0;
        pen = RenderPen{true};
    }
    if (want.blink && !pen.blink) out += caps.blink;
    if (want.bold && !pen.bold) out += caps.bold;
    if (want.reverse && !pen.reverse) out += caps.reverse;
    if (want.fg >= 0 && want.fg != pen.fg) out += caps.setaf[want.fg];
    if (want.bg >= 0 && want.bg != pen.bg) out += caps.setab[want.bg];
    pen = want;
}

void SetPen(const ConsoleTermCaps& caps, RenderPen& pen, uint8_t attribute, std::string& out) {
    const RenderPen want = PenFor(caps, attribute);
    if (pen.known && pen.fg == want.fg && pen.bg == want.bg && pen.blink == want.blink &&
        pen.bold == want.bold && pen.reverse == want.reverse) {
        return;
    }
    if (caps.ansiSgr) {
        SetPenAnsi(pen, want, out);
    } else {
        SetPenTerminfo(caps, pen, want, out);
    }
}

void AppendGlyph(const ConsoleTermCaps& caps, uint8_t glyph, std::string& out) {
    if (Blank(glyph)) {
        out.push_back(' ');
    } else if (caps.utf8) {
        Cp437AppendUtf8(out, glyph);
    } else {
        out.push_back(Cp437ToAscii(glyph));
    }
}

// Writes one cell at the terminal's cursor, which moves on by one.
void DrawCell(const ConsoleTermCaps& caps, const uint8_t* cell, ConsoleRenderState& st,
              std::string& out) {
    SetPen(caps, st.pen, DrawnAttribute(cell), out);
    AppendGlyph(caps, cell[0], out);
    ++st.atColumn;
    if (st.atColumn >= st.columns) st.atColumn = -1;  // the terminal may wrap at its edge
}

// Moves the terminal's cursor to (row, column) of the terminal, the cheapest way: an
// absolute move, a move to the right, or writing the unchanged cells in between again.
void MoveTo(const ConsoleTermCaps& caps, const ConsoleScreen& screen, int shift, int row,
            int column, ConsoleRenderState& st, std::string& out) {
    if (st.atRow == row && st.atColumn == column) return;
    const std::string& jump = caps.cup[static_cast<size_t>(row * kScreenColumns + column)];
    const int gap = column - st.atColumn;
    if (st.atRow != row || st.atColumn < 0 || gap < 0) {
        out += jump;
        st.atRow = row;
        st.atColumn = column;
        return;
    }
    const std::string* best = &jump;
    if (static_cast<size_t>(gap) < caps.cuf.size() && !caps.cuf[static_cast<size_t>(gap)].empty() &&
        caps.cuf[static_cast<size_t>(gap)].size() < best->size()) {
        best = &caps.cuf[static_cast<size_t>(gap)];
    }
    if (gap <= kMaxGapRewrite) {
        ConsoleRenderState trial;
        trial.pen = st.pen;
        trial.atRow = row;
        trial.atColumn = st.atColumn;
        trial.columns = st.columns;
        std::string rewrite;
        for (int x = st.atColumn; x < column; ++x) {
            DrawCell(caps, CellAt(screen.cells, row + shift, x), trial, rewrite);
        }
        if (rewrite.size() < best->size()) {
            out += rewrite;
            st.pen = trial.pen;
            st.atColumn = column;
            return;
        }
    }
    out += *best;
    st.atColumn = column;
}

// The length of the stretch of blanks over one background that starts at column x.
int BlankStretch(const uint8_t* cells, int row, int x, int end) {
    const uint8_t* first = CellAt(cells, row, x);
    if (!Blank(first[0])) return 0;
    int n = 1;
    while (x + n < end) {
        const uint8_t* c = CellAt(cells, row, x + n);
        if (!Blank(c[0]) || (c[1] & 0x70) != (first[1] & 0x70)) break;
        ++n;
    }
    return n;
}

// How many cells of columns [x, end) look as the terminal already shows them.
int UnchangedCount(const uint8_t* drawn, const uint8_t* cells, int row, int x, int end) {
    int n = 0;
    for (; x < end; ++x) n += ConsoleCellsLookAlike(CellAt(drawn, row, x), CellAt(cells, row, x));
    return n;
}

// How many cells from column x on look as the terminal already shows them.
int UnchangedStretch(const uint8_t* drawn, const uint8_t* cells, int row, int x, int end) {
    int n = 0;
    while (x + n < end &&
           ConsoleCellsLookAlike(CellAt(drawn, row, x + n), CellAt(cells, row, x + n))) {
        ++n;
    }
    return n;
}

// True when erasing in place shows blanks over this background exactly.
bool CanErase(const ConsoleTermCaps& caps, uint8_t attribute) {
    if (caps.ech.empty()) return false;
    return caps.colours == 0 ? (attribute & 0x70) == 0 : caps.bce;
}

const std::string& Counted(const std::vector<std::string>& strings, int n) {
    static const std::string kNone;
    return static_cast<size_t>(n) < strings.size() ? strings[static_cast<size_t>(n)] : kNone;
}

// Erases a stretch of k blanks at the cursor when that is shorter than writing the changed
// cells among them; moves past it when more cells follow. False when not worth it.
bool EraseStretch(const ConsoleTermCaps& caps, const uint8_t* cell, int k, int changed, bool more,
                  ConsoleRenderState& st, std::string& out) {
    const std::string& erase = Counted(caps.ech, k);
    const std::string& skip = Counted(caps.cuf, k);
    if (k < kMinErase || erase.empty() || (more && skip.empty()) || !CanErase(caps, cell[1])) {
        return false;
    }
    if (erase.size() + (more ? skip.size() : 0) >= static_cast<size_t>(changed)) return false;
    SetPen(caps, st.pen, DrawnAttribute(cell), out);
    out += erase;
    if (more) {
        out += skip;
        st.atColumn += k;
    }
    return true;
}

// Draws the cells of columns [column, end) of a screen row on terminal row `row`: changed
// cells are written, blank stretches erased, unchanged stretches moved over or rewritten.
void DrawSpan(const ConsoleTermCaps& caps, const ConsoleScreen& screen, int shift, int row,
              int column, int end, ConsoleRenderState& st, std::string& out) {
    const int from = row + shift;
    MoveTo(caps, screen, shift, row, column, st, out);
    for (int x = column; x < end;) {
        const uint8_t* cell = CellAt(screen.cells, from, x);
        const int blanks = BlankStretch(screen.cells, from, x, end);
        if (blanks >= kMinErase) {
            const int changed =
                blanks - UnchangedCount(st.drawn, screen.cells, from, x, x + blanks);
            if (EraseStretch(caps, cell, blanks, changed, x + blanks < end, st, out)) {
                x += blanks;
                continue;
            }
        }
        const int same = UnchangedStretch(st.drawn, screen.cells, from, x, end);
        const std::string& skip = Counted(caps.cuf, same);
        if (same > 0 && !skip.empty() && skip.size() < static_cast<size_t>(same)) {
            out += skip;
            st.atColumn += same;
            x += same;
            continue;
        }
        for (const int stop = x + std::max(same, 1); x < stop; ++x) {
            DrawCell(caps, CellAt(screen.cells, from, x), st, out);
        }
    }
}

// Clears the terminal; afterwards it shows the blank screen in the plain attribute when the
// terminal erases in colour, else its own blank and every cell is drawn.
void ClearTerminal(const ConsoleTermCaps& caps, ConsoleRenderState& st, std::string& out) {
    out += caps.sgr0;
    st.pen = RenderPen{true};
    st.drawEverything = caps.colours != 0 && !caps.bce;
    if (!st.drawEverything) SetPen(caps, st.pen, kPlainAttribute, out);
    out += caps.clear;
    st.atRow = 0;
    st.atColumn = 0;
    for (int i = 0; i < kScreenBytes; i += 2) {
        st.drawn[i] = ' ';
        st.drawn[i + 1] = kPlainAttribute;
    }
}

void PlaceCursor(const ConsoleTermCaps& caps, const ConsoleScreen& screen, int shift, bool notice,
                 ConsoleRenderState& st, std::string& out) {
    const int row = screen.cursorY - 1 - shift;
    const int column = screen.cursorX - 1;
    const bool show = !notice && screen.cursorVisible && row >= 0 && row < kScreenRows &&
                      column >= 0 && column < kScreenColumns;
    if (show) MoveTo(caps, screen, shift, row, column, st, out);
    if (st.cursorShown != (show ? 1 : 0)) {
        st.cursorShown = show ? 1 : 0;
        out += show ? caps.cnorm : caps.civis;
    }
}

}  // namespace

ConsoleTermCaps ConsoleAnsiCaps(bool utf8, int colours) {
    ConsoleTermCaps caps;
    caps.utf8 = utf8;
    caps.ansiSgr = true;
    caps.colours = colours;
    caps.bce = true;
    caps.sgr0 = "\x1b[0m";
    caps.bold = "\x1b[1m";
    caps.blink = "\x1b[5m";
    caps.reverse = "\x1b[7m";
    caps.civis = "\x1b[?25l";
    caps.cnorm = "\x1b[?25h";
    caps.clear = "\x1b[H\x1b[2J";
    caps.bell = "\a";
    for (int i = 0; i < 16; ++i) {
        caps.setaf[i] = "\x1b[" + std::to_string(i < 8 ? 30 + i : 82 + i) + "m";
    }
    for (int i = 0; i < 8; ++i) caps.setab[i] = "\x1b[" + std::to_string(40 + i) + "m";
    for (int y = 0; y < kScreenRows; ++y) {
        for (int x = 0; x < kScreenColumns; ++x) {
            caps.cup.push_back("\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H");
        }
    }
    caps.ech.emplace_back();
    caps.cuf.emplace_back();
    for (int n = 1; n <= kScreenColumns; ++n) {
        caps.ech.push_back("\x1b[" + std::to_string(n) + "X");
        caps.cuf.push_back("\x1b[" + std::to_string(n) + "C");
    }
    return caps;
}

void ConsoleRenderInvalidate(ConsoleRenderState& state) {
    state.redrawAll = true;
    state.pen = RenderPen{};
    state.atRow = state.atColumn = -1;
    state.cursorShown = -1;
}

std::string ConsoleRenderNotice(int rows, int columns) {
    return "Dalk needs a terminal of at least " + std::to_string(kRenderMinColumns) + "x" +
           std::to_string(kRenderMinRows) + "; this one is " + std::to_string(columns) + "x" +
           std::to_string(rows);
}

void ConsoleRender(const ConsoleTermCaps& caps, const ConsoleScreen& screen, int rows, int columns,
                   bool bell, ConsoleRenderState& st, std::string& out) {
    const bool notice = columns < kRenderMinColumns || rows < kRenderMinRows;
    const int shift = std::max(0, kScreenRows - rows);
    if (rows != st.rows || columns != st.columns) st.redrawAll = true;
    if (st.redrawAll) {
        st.rows = rows;
        st.columns = columns;
        ClearTerminal(caps, st, out);
        st.redrawAll = false;
        if (notice) {
            out += caps.sgr0;
            st.pen = RenderPen{true};
            const std::string text = ConsoleRenderNotice(rows, columns);
            out.append(text, 0, static_cast<size_t>(std::max(columns, 0)));
            st.atRow = st.atColumn = -1;
        }
    }
    if (!notice) {
        if (st.drawEverything) {
            st.runs.clear();
            for (int y = shift; y < kScreenRows; ++y) {
                st.runs.push_back(CellRun{y, 0, kScreenColumns});
            }
            st.drawEverything = false;
        } else {
            ConsoleDiff(st.drawn, screen.cells, kScreenRows, kScreenColumns, st.runs);
        }
        // The changed stretches of one row are drawn as one span, from the first to the last.
        for (size_t i = 0; i < st.runs.size();) {
            const CellRun& first = st.runs[i];
            size_t last = i;
            while (last + 1 < st.runs.size() && st.runs[last + 1].row == first.row) ++last;
            const CellRun& end = st.runs[last];
            if (first.row >= shift) {
                DrawSpan(caps, screen, shift, first.row - shift, first.column,
                         end.column + end.length, st, out);
            }
            i = last + 1;
        }
        std::memcpy(st.drawn, screen.cells, kScreenBytes);
    }
    if (bell) out += caps.bell;
    PlaceCursor(caps, screen, shift, notice, st, out);
}
