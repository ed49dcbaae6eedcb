// The console on the sysop's terminal: the cell buffer drawn with ncursesw (only the cells
// that changed since the last drawing), the keyboard read raw and decoded here.
#include "platform/linux/console_tty.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_diff.h"
#include "platform/console_last_screen.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/linux/console_signals.h"

namespace {

struct TtyConsole {
    int inFd = -1, outFd = -1;
    FILE* in = nullptr;
    FILE* out = nullptr;
    SCREEN* screen = nullptr;
    termios saved{};
    bool open = false, suspended = false, keyboardGone = false;
    bool utf8 = false, colour = false, sixteenColours = false, alternateScreen = false;
    uint8_t drawn[kScreenBytes];
    bool redrawAll = true;
    uint32_t bellsSeen = 0;
    int cursorState = -1;  // what curs_set was last given
    KeyDecoder decoder{};
    std::vector<CellRun> runs;
    std::vector<PcKey> keys;
};
TtyConsole gTty;

// PC colour numbers to curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool Utf8Locale() {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Glyphs need a UTF-8 character type; a plain C locale is taken to mean C.UTF-8.
bool ChooseLocale() {
    std::setlocale(LC_CTYPE, "");
    if (Utf8Locale()) return true;
    if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        if (Utf8Locale()) return true;
        std::setlocale(LC_CTYPE, "C");
    }
    return false;
}

// A terminfo string without its padding ("$<5>").
std::string Capability(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    std::string out;
    for (const char* p = value; *p != 0; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        out.push_back(*p);
    }
    return out;
}

void SetUpColours() {
    gTty.colour = has_colors() && start_color() == OK;
    if (!gTty.colour) return;
    gTty.sixteenColours = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
    const int foregrounds = gTty.sixteenColours ? 16 : 8;
    for (int fg = 0; fg < foregrounds; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
            const short curses = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
            init_pair(static_cast<short>(1 + fg * 8 + bg), curses, kCursesColour[bg]);
        }
    }
}

struct Style {
    attr_t attrs;
    short pair;
};

// The curses attributes and colour pair of a PC attribute byte.
Style StyleOf(uint8_t attribute) {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 7;
    Style s{(attribute & 0x80) != 0 ? static_cast<attr_t>(A_BLINK) : A_NORMAL, 0};
    if (!gTty.colour) {
        if ((fg & 8) != 0) s.attrs |= A_BOLD;
        if (bg != 0) s.attrs |= A_REVERSE;
    } else if (gTty.sixteenColours) {
        s.pair = static_cast<short>(1 + fg * 8 + bg);
    } else {
        s.pair = static_cast<short>(1 + (fg & 7) * 8 + bg);
        if ((fg & 8) != 0) s.attrs |= A_BOLD;
    }
    return s;
}

bool Blank(uint8_t glyph) {
    return glyph == ' ' || glyph == 0 || glyph == 0xFF;
}

// Draws one cell. A blank is drawn as a space in light grey on its background, whatever its
// foreground and blink: the diff treats such blanks as alike, so the terminal must too.
void DrawCell(int y, int x, const uint8_t* cell) {
    const bool blank = Blank(cell[0]);
    const Style s = StyleOf(blank ? static_cast<uint8_t>(0x07 | (cell[1] & 0x70)) : cell[1]);
    if (gTty.utf8) {
        const wchar_t text[2] = {blank ? L' ' : static_cast<wchar_t>(Cp437ToUnicode(cell[0])), 0};
        cchar_t c;
        setcchar(&c, text, s.attrs, s.pair, nullptr);
        mvwadd_wch(stdscr, y, x, &c);
    } else {
        const chtype c = static_cast<unsigned char>(blank ? ' ' : Cp437ToAscii(cell[0]));
        mvwaddch(stdscr, y, x, c | s.attrs | COLOR_PAIR(s.pair));
    }
}

// Follows the terminal's size; a tty named by DALK_CONSOLE sends no SIGWINCH, so the size
// is asked for at every drawing.
void FollowResize() {
    (void)ConsoleSignalsTakeResize();
    winsize size{};
    if (ioctl(gTty.outFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    if (size.ws_row == LINES && size.ws_col == COLS) return;
    resize_term(size.ws_row, size.ws_col);
    gTty.redrawAll = true;
}

void PlaceCursor(int rows, int columns) {
    const int x = gScreen.cursorX - 1;
    const int y = gScreen.cursorY - 1;
    const bool show = gScreen.cursorVisible && x < columns && y < rows;
    if (show) wmove(stdscr, y, x);
    if (gTty.cursorState != (show ? 1 : 0)) {
        gTty.cursorState = show ? 1 : 0;
        curs_set(gTty.cursorState);
    }
    leaveok(stdscr, show ? FALSE : TRUE);
}

// Draws the cells that changed since the last drawing, the cursor and any new bell.
void TtyPresent() {
    if (!gTty.open || gTty.suspended) return;
    FollowResize();
    const int rows = std::min(LINES, kScreenRows);
    const int columns = std::min(COLS, kScreenColumns);
    if (gTty.redrawAll) {
        gTty.runs.clear();
        for (int y = 0; y < rows; ++y) gTty.runs.push_back(CellRun{y, 0, columns});
        clearok(curscr, TRUE);
        werase(stdscr);
        gTty.redrawAll = false;
    } else {
        ConsoleDiff(gTty.drawn, gScreen.cells, rows, columns, gTty.runs);
    }
    for (const CellRun& r : gTty.runs) {
        for (int x = r.column; x < r.column + r.length; ++x) {
            DrawCell(r.row, x, &gScreen.cells[(r.row * kScreenColumns + x) * 2]);
        }
    }
    std::memcpy(gTty.drawn, gScreen.cells, kScreenBytes);
    if (gScreen.bells != gTty.bellsSeen) {
        gTty.bellsSeen = gScreen.bells;
        beep();
    }
    PlaceCursor(rows, columns);
    wrefresh(stdscr);
}

void QueueKeys() {
    for (const PcKey& k : gTty.keys) {
        if (k.byte == 3) {
            ConsoleRaiseBreak();
        } else if (k.byte == 0) {
            ConsoleQueueExtendedKey(k.scanCode);
        } else {
            ConsoleQueueKey(k.byte);
        }
    }
    gTty.keys.clear();
}

// Reads what the keyboard has sent, without waiting; false when nothing came.
bool ReadKeyboard() {
    pollfd p{gTty.inFd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if ((p.revents & POLLIN) == 0) {
        gTty.keyboardGone = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        return false;
    }
    uint8_t bytes[256];
    const ssize_t n = read(gTty.inFd, bytes, sizeof bytes);
    if (n <= 0) {
        gTty.keyboardGone = n == 0 || (errno != EAGAIN && errno != EINTR);
        return false;
    }
    const int64_t now = gClock.monotonicMs();
    for (ssize_t i = 0; i < n; ++i) KeyDecoderFeed(gTty.decoder, bytes[i], now, gTty.keys);
    return true;
}

// Decodes the keys typed so far; the rest of a started sequence gets its short while.
void TtyPumpKeys() {
    if (ConsoleSignalsTakeBreak()) ConsoleRaiseBreak();
    if (!gTty.open || gTty.suspended || gTty.keyboardGone) return;
    for (int reads = 0; reads < 64 && ReadKeyboard(); ++reads) {
    }
    for (int waits = 0; waits < 4 && KeyDecoderHolding(gTty.decoder); ++waits) {
        const int64_t left = KeyDecoderDeadline(gTty.decoder) - gClock.monotonicMs();
        if (left <= 0 || !gClock.waitReadable(&gTty.inFd, 1, static_cast<int>(left)) ||
            !ReadKeyboard()) {
            break;
        }
    }
    KeyDecoderExpire(gTty.decoder, gClock.monotonicMs(), gTty.keys);
    QueueKeys();
}

int TtyInputFd() {
    return gTty.open && !gTty.keyboardGone ? gTty.inFd : -1;
}

void WriteAll(int fd, const std::string& text);

// Gives the terminal to a child program.
void TtySuspend() {
    if (!gTty.open || gTty.suspended) return;
    def_prog_mode();
    endwin();
    gTty.suspended = true;
}

void TtyResume() {
    if (!gTty.open || !gTty.suspended) return;
    gTty.suspended = false;
    (void)ConsoleSignalsTakeBreak();  // a Ctrl-C typed meanwhile was the child's
    reset_prog_mode();
    gTty.cursorState = -1;
    gTty.redrawAll = true;
    TtyPresent();
}

void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Gives the terminal back in the mode it was found in, printing nothing.
void TtyRelease() {
    if (!gTty.open) return;
    endwin();
    tcsetattr(gTty.inFd, TCSANOW, &gTty.saved);
    delscreen(gTty.screen);
    std::fclose(gTty.in);
    std::fclose(gTty.out);
    gTty.open = false;
    ConsoleSignalsReleaseTerminal();
}

// Leaves the terminal as it was found and writes what must stay readable: the last screen
// again on the normal screen (when the door drew on the alternate one), and the notes.
void TtyClose() {
    if (!gTty.open) return;
    if (gTty.suspended) TtyResume();
    TtyPresent();
    TtyRelease();
    // The terminal is back in its own mode; it turns LF into CR LF itself when set so.
    const bool onlcr = (gTty.saved.c_oflag & OPOST) != 0 && (gTty.saved.c_oflag & ONLCR) != 0;
    const char* lineEnd = onlcr ? "\n" : "\r\n";
    const std::string all =
        ConsoleLastScreenText(gScreen.cells, ConsoleAfterEndNotes(), gTty.utf8, lineEnd);
    if (gTty.alternateScreen) {
        WriteAll(gTty.outFd, all);
    } else {
        const std::string screen = ConsoleLastScreenText(gScreen.cells, "", gTty.utf8, lineEnd);
        WriteAll(gTty.outFd, all.substr(screen.size()));
    }
}

// A program that returns from main instead of ending through ProcessEnd still leaves the
// terminal as it found it.
void TtyCloseAtExit() {
    TtyClose();
}

FILE* Stream(int fd, const char* mode) {
    const int copy = dup(fd);
    if (copy < 0) return nullptr;
    FILE* f = fdopen(copy, mode);
    if (f == nullptr) close(copy);
    return f;
}

SCREEN* StartCurses() {
    const char* term = std::getenv("TERM");
    SCREEN* s = nullptr;
    if (term != nullptr && *term != 0) s = newterm(term, gTty.out, gTty.in);
    if (s == nullptr) s = newterm("vt100", gTty.out, gTty.in);
    return s;
}

}  // namespace

bool ConsoleTtyOpen(int inFd, int outFd) {
    if (gTty.open) return true;
    termios saved{};
    if (tcgetattr(inFd, &saved) != 0) return false;
    gTty.inFd = inFd;
    gTty.outFd = outFd;
    gTty.saved = saved;
    gTty.utf8 = ChooseLocale();
    gTty.in = Stream(inFd, "r");
    gTty.out = Stream(outFd, "w");
    if (gTty.in == nullptr || gTty.out == nullptr) {
        if (gTty.in != nullptr) std::fclose(gTty.in);
        if (gTty.out != nullptr) std::fclose(gTty.out);
        return false;
    }
    ConsoleSignalsGuardTerminal(outFd, saved);
    gTty.screen = StartCurses();
    if (gTty.screen == nullptr) {
        ConsoleSignalsReleaseTerminal();
        std::fclose(gTty.in);
        std::fclose(gTty.out);
        return false;
    }
    set_term(gTty.screen);
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    SetUpColours();
    // What the terminal library clears with is the PC's blank, light grey on black.
    const Style blank = StyleOf(0x07);
    wbkgdset(stdscr, ' ' | blank.attrs | COLOR_PAIR(blank.pair));
    const std::string leave = Capability("rmcup");
    gTty.alternateScreen = !leave.empty();
    ConsoleSignalsSetReset(Capability("sgr0") + Capability("cnorm") + leave);
    gTty.open = true;
    gTty.suspended = false;
    gTty.keyboardGone = false;
    gTty.redrawAll = true;
    gTty.cursorState = -1;
    gTty.bellsSeen = gScreen.bells;
    KeyDecoderReset(gTty.decoder);
    gConsole = ConsoleDevice{TtyPumpKeys, TtyInputFd, TtyPresent, TtySuspend, TtyResume, TtyClose};
    static const bool closesAtExit = std::atexit(TtyCloseAtExit) == 0;
    (void)closesAtExit;
    TtyPresent();
    return true;
}

void ConsoleTtyRelease() {
    TtyRelease();
}
