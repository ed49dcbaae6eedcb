// The model of the caller's terminal kept from the door's own output.
#include "door/screen/caller_screen.h"

#include <algorithm>

// Models the caller's terminal so that less needs to be sent to it. Texts and line ends must be
// reported to CallerScreenSent and CallerScreenLineEnd in the order they go out, since
// CallerTrimLine and CallerEraseBack choose their bytes from the shared gCallerScreen those two
// leave behind. Whatever is unknown there leads to the longer output: full colour code, untrimmed
// text, BS-SP-BS.
CallerScreen gCallerScreen;

namespace {

constexpr int kColumns = 80;
constexpr char kEsc = 27;

uint8_t Background(int attribute) {
    return static_cast<uint8_t>((attribute >> 4) & 7);
}

// ANSI colour numbers of the PC colours' low three bits.
constexpr char kAnsiColour[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// Can only switch blink and bright on, so CallerColourChange must rule out switching off first.
// Equal attributes must not get here either: they would give ESC[m, which is a reset.
std::string Changes(uint8_t from, uint8_t to) {
    std::string p;
    auto add = [&p](std::string_view part) {
        if (!p.empty()) p += ';';
        p += part;
    };
    if ((to & 0x80) && !(from & 0x80)) add("5");
    if ((to & 0x08) && !(from & 0x08)) add("1");
    if ((to & 7) != (from & 7)) add(std::string{'3', kAnsiColour[to & 7]});
    if (Background(to) != Background(from)) add(std::string{'4', kAnsiColour[Background(to)]});
    return "\x1b[" + p + "m";
}

// A control sequence that moves or erases without touching the colour.
bool KeepsColour(char final) {
    return final == 'H' || final == 'f' || final == 'J' || final == 'K' || final == 'A' ||
           final == 'B' || final == 'C' || final == 'D' || final == 'n' || final == 's' ||
           final == 'u';
}

// Only a line end or a clear makes the column known again, and only a clear makes rows count as
// blank.
void Unknown(CallerScreen& s) {
    s.column = 0;
    s.blankFrom = 0;
    s.cleanBelow = false;
}

}  // namespace

std::string AnsiColorString(uint8_t attribute) {
    static constexpr const char* kForeground[8] = {";30", ";34", ";32", ";36",
                                                   ";31", ";35", ";33", ";37"};
    static constexpr const char* kBackground[8] = {";40", ";44", ";42", ";46",
                                                   ";41", ";45", ";43", ";47"};
    std::string s = "\x1b[0";
    if (attribute & 0x80) s += ";5";
    if (attribute & 0x08) s += ";1";
    s += kForeground[attribute & 7];
    s += kBackground[(attribute >> 4) & 7];
    s += 'm';
    return s;
}

std::string CallerColourChange(int from, uint8_t to) {
    if (from == to) return {};
    if (from < 0) return AnsiColorString(to);
    const uint8_t f = static_cast<uint8_t>(from);
    // Only the reset in the full code drops blink or bright: 0x0F to 0x07 takes ESC[0;37;40m,
    // while 0x07 to 0x0C needs just ESC[1;31m.
    const bool switchesOff = ((f & 0x80) && !(to & 0x80)) || ((f & 0x08) && !(to & 0x08));
    std::string full = AnsiColorString(to);
    if (switchesOff) return full;
    std::string changes = Changes(f, to);
    return changes.size() < full.size() ? changes : full;
}

void CallerScreenSent(std::string_view text) {
    CallerScreen& s = gCallerScreen;
    if (text == "\x1b[2J\x1b[H") {
        s.column = 1;
        const bool black = s.look >= 0 && Background(s.look) == 0;
        s.blankFrom = black ? 1 : 0;
        s.cleanBelow = black;
        return;
    }
    bool glyphsOnly = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c == kEsc) {
            glyphsOnly = false;
            size_t j = i + 1;
            if (j < text.size() && text[j] == '[') {
                ++j;
                while (j < text.size() && static_cast<uint8_t>(text[j]) < 0x40) ++j;
            }
            // A cut-off sequence or one of another kind may have changed the colour. The end test
            // comes first so that text[i + 1] is not read past the end.
            if (j >= text.size() || text[i + 1] != '[' || !KeepsColour(text[j])) s.look = -1;
            i = j;
        } else if (c < 0x20 || c == 0x7F) {
            if (c != 7) glyphsOnly = false;
        }
    }
    if (!glyphsOnly) {
        Unknown(s);
        return;
    }
    if (s.column == 0) return;
    const int end = s.column + static_cast<int>(text.size());
    // Column 81 is a full row not yet wrapped: ten characters from column 71 are followed, eleven
    // are not.
    if (end > kColumns + 1) {
        Unknown(s);  // the text wrapped onto the next row
        return;
    }
    s.column = end;
    if (s.blankFrom > 0) s.blankFrom = std::max(s.blankFrom, end);
}

void CallerScreenLineEnd() {
    CallerScreen& s = gCallerScreen;
    // A line end that scrolls fills the new row in the current background on many
    // terminals; the door sends it in black whenever it knows the colour.
    if (s.look < 0) s.cleanBelow = false;
    s.column = 1;
    s.blankFrom = s.cleanBelow ? 1 : 0;
}

void CallerScreenForget() {
    gCallerScreen = CallerScreen{};
}

std::string_view CallerTrimLine(std::string_view text, int attribute) {
    const CallerScreen& s = gCallerScreen;
    if (s.column == 0 || s.blankFrom == 0 || attribute < 0 || Background(attribute) != 0) {
        return text;
    }
    for (char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        if (c < 0x20 || c == 0x7F) return text;
    }
    // Blanks of a wrapping text also carry the cursor to the next row, so it goes out whole.
    if (s.column + static_cast<int>(text.size()) > kColumns + 1) return text;
    size_t kept = text.size();
    while (kept > 0 && text[kept - 1] == ' ') --kept;
    // Blanks before the blank part of the row still overwrite what is there.
    const size_t needed = static_cast<size_t>(std::max(0, s.blankFrom - s.column));
    // From column 5 with blankFrom 10, two letters and six blanks keep five cells, as columns 5 to
    // 9 may hold old text.
    return text.substr(0, std::max(kept, std::min(needed, text.size())));
}

std::string CallerEraseBack(int n) {
    CallerScreen& s = gCallerScreen;
    std::string out;
    if (n <= 0) return out;
    // ESC[K erases up to the row's end in the current background, so that must be black, and the n
    // cells must lie in this row. At column 81 terminals differ on where the cursor is.
    const bool restBlank = s.column > n && s.column <= kColumns && s.blankFrom > 0 &&
                           s.blankFrom <= s.column && s.look >= 0 && Background(s.look) == 0;
    if (!restBlank) {
        for (int i = 0; i < n; ++i) out += "\b \b";
        Unknown(s);
        return out;
    }
    const std::string back = "\x1b[" + std::to_string(n) + "D";
    // Three BS beat the four bytes of ESC[3D; from n = 4 on the cursor move is used.
    out = static_cast<size_t>(n) < back.size() ? std::string(static_cast<size_t>(n), '\b') : back;
    out += "\x1b[K";
    s.column -= n;
    s.blankFrom = s.column;
    return out;
}
