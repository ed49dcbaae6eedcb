// Interprets the escape sequences of screen output on the local screen.
// The collected sequence is the state: empty, ESC, ESC "[", ESC "[" and parameters.
#include "door/screen/local_ansi.h"

#include <string>

#include "door/session/door_session.h"
#include "platform/console.h"

namespace {

// Interprets screen output byte by byte: plain characters go to the console, while an escape
// sequence is gathered in escapeBuffer until its final byte acts on the cursor, the window or the
// attribute. LocalAnsiChar picks the handler from the buffer's length, so the handlers must leave
// the buffer empty when a sequence ends. The state outlives a call, so a sequence may be split
// over several LocalAnsiWrite texts.
constexpr uint8_t kEsc = 27;

struct LocalAnsiState {
    std::string escapeBuffer;  // at most 255 characters
    uint16_t savedCursorRow = 1;
    uint16_t savedCursorColumn = 1;
};
LocalAnsiState gAnsi;

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

void Append(uint8_t c) {
    if (gAnsi.escapeBuffer.size() < kMaxText) gAnsi.escapeBuffer.push_back(static_cast<char>(c));
}

// Reads and removes the leading decimal digits of the buffer; no digit gives 0.
uint16_t TakeParameter() {
    uint16_t value = 0;
    size_t used = 0;
    while (used < gAnsi.escapeBuffer.size() && IsDigit(gAnsi.escapeBuffer[used])) {
        value = static_cast<uint16_t>(value * 10 + (gAnsi.escapeBuffer[used] - '0'));
        ++used;
    }
    gAnsi.escapeBuffer.erase(0, used);
    return value;
}

bool TakeSemicolon() {
    if (gAnsi.escapeBuffer.empty() || gAnsi.escapeBuffer[0] != ';') return false;
    gAnsi.escapeBuffer.erase(0, 1);
    return true;
}

// Cursor targets are 16-bit sums handed to the console as bytes.
void MoveTo(int x, int y) {
    ConsoleGotoXY(static_cast<uint8_t>(static_cast<uint16_t>(x)),
                  static_cast<uint8_t>(static_cast<uint16_t>(y)));
}

// Applies one code on top of the attribute the console has now, so a list builds up: 0;1;33;44
// gives 0x07, 0x0F, 0x0E and at last 0x1E. Other codes change nothing.
void ApplyAttribute(uint16_t n) {
    static constexpr uint8_t kColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    uint8_t a = ConsoleAttribute();
    if (n == 0) {
        a = 0x07;
    } else if (n == 1) {
        a |= 0x08;
    } else if (n == 5) {
        a |= 0x80;
    } else if (n >= 30 && n <= 37) {
        // 0xF8 keeps blink, background and bright; 0x8F below keeps blink and the whole
        // foreground.
        a = static_cast<uint8_t>((a & 0xF8) | kColour[n - 30]);
    } else if (n >= 40 && n <= 47) {
        a = static_cast<uint8_t>((a & 0x8F) | (kColour[n - 40] << 4));
    }
    ConsoleSetAttribute(a);
}

void NormalChar(uint8_t c) {
    switch (c) {
        case 0: return;
        case kEsc: gAnsi.escapeBuffer.assign(1, static_cast<char>(kEsc)); return;
        case 8:
        case 127:
            // At column 1 there is nothing to erase in this row, and the cursor stays out of the
            // row above.
            if (ConsoleWhereX() != 1) ConsoleWriteText("\b \b");
            return;
        // Writes at least one blank: six from column 3, up to column 9, and eight from column 9.
        case 9: do { ConsoleWriteByte(' ');
            } while ((ConsoleWhereX() - 1) % 8 != 0);
            return;
        case 12: ConsoleClearWindow(); return;
        default: ConsoleWriteByte(c); return;
    }
}

void AfterEscape(uint8_t c) {
    if (c == '[') {
        Append(c);
        return;
    }
    // The ESC held back turns out to start no sequence and is shown. After a second ESC the buffer
    // is kept, as its one ESC now stands for the new one.
    ConsoleWriteByte(kEsc);
    if (c == kEsc) return;  // a new sequence may start
    ConsoleWriteByte(c);
    gAnsi.escapeBuffer.clear();
}

void AfterBracket(uint8_t c) {
    if (IsDigit(c)) {
        Append(c);
        return;
    }
    // Without parameters the sequence is over here. A to D move by one, since FinalByte gets them
    // only after a number.
    gAnsi.escapeBuffer.clear();
    switch (c) {
        case 's':
            gAnsi.savedCursorRow = static_cast<uint16_t>(ConsoleWhereY());
            gAnsi.savedCursorColumn = static_cast<uint16_t>(ConsoleWhereX());
            break;
        case 'u': MoveTo(gAnsi.savedCursorColumn, gAnsi.savedCursorRow); break;
        case 'K': ConsoleClearEol(); break;
        case 'H':
        case 'F': MoveTo(1, 1); break;
        case 'A': MoveTo(ConsoleWhereX(), ConsoleWhereY() - 1); break;
        case 'B': MoveTo(ConsoleWhereX(), ConsoleWhereY() + 1); break;
        case 'C': MoveTo(ConsoleWhereX() + 1, ConsoleWhereY()); break;
        case 'D': MoveTo(ConsoleWhereX() - 1, ConsoleWhereY()); break;
        default: break;
    }
}

void FinalByte(uint8_t c) {
    // The final byte is put behind the parameters, where TakeParameter and TakeSemicolon stop at
    // it. Dropping ESC [ first makes room for it in a full buffer.
    gAnsi.escapeBuffer.erase(0, 2);
    Append(c);
    const int x = ConsoleWhereX();
    const int y = ConsoleWhereY();
    switch (c) {
        case 'H':
        case 'F': {
            // 5;10H goes to column 10 of row 5, and 5H to column 1 of row 5.
            const uint16_t row = TakeParameter();
            if (TakeSemicolon()) {
                if (!gAnsi.escapeBuffer.empty() && IsDigit(gAnsi.escapeBuffer[0])) {
                    MoveTo(TakeParameter(), row);
                }
            } else {
                MoveTo(1, row);
            }
            break;
        }
        case 'A': MoveTo(x, y - TakeParameter()); break;
        case 'B': MoveTo(x, y + TakeParameter()); break;
        case 'C': MoveTo(x + TakeParameter(), y); break;
        case 'D': MoveTo(x - TakeParameter(), y); break;
        case 'J':
            if (TakeParameter() == 2) ConsoleClearWindow();
            break;
        case 'm': do { ApplyAttribute(TakeParameter());
            } while (TakeSemicolon());
            break;
        default: break;
    }
    gAnsi.escapeBuffer.clear();
}

void CollectParameter(uint8_t c) {
    if (IsDigit(c) || c == ';') {
        Append(c);
        return;
    }
    FinalByte(c);
}

}  // namespace

void LocalAnsiChar(uint8_t c) {
    switch (gAnsi.escapeBuffer.size()) {
        case 0: return NormalChar(c);
        case 1: return AfterEscape(c);
        case 2: return AfterBracket(c);
        default: return CollectParameter(c);
    }
}

void LocalAnsiWrite(std::string_view text) {
    if (text.size() > kMaxText) text = text.substr(0, kMaxText);
    for (char c : text) LocalAnsiChar(static_cast<uint8_t>(c));
}

void LocalAnsiReset() {
    // The saved position is back at 1,1, so a later ESC[u goes to the top left corner.
    gAnsi = LocalAnsiState{};
}
