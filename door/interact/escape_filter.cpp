// The escape-sequence filter of line input.
//
//   sequence            form                                    ends at
//   Alt-key             ESC, one byte 0x20-0x7E                 that byte
//   CSI (arrows, F5+)   ESC "[", bytes 0x20-0x3F, final byte    a byte 0x40-0x7E
//   Linux console F1-5  ESC "[" "[", one byte                   that byte
//   SS3 (F1-F4, keypad) ESC "O", digits and ";", final byte     a byte 0x40-0x7E
//   string (OSC, DCS)   ESC "]" "P" "_" "^" or "X", text        BEL or ESC "\"
#include "door/interact/escape_filter.h"

namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kBell = 7;
constexpr uint8_t kDel = 127;
constexpr uint8_t kMaxSequence = 32;  // longer than any key's sequence
constexpr uint8_t kMaxString = 255;

enum Phase : uint8_t { kNone, kAfterEsc, kCsi, kCsiBracket, kSs3, kString, kStringEsc };

bool Printable(uint8_t b) {
    return b >= 0x20 && b < kDel;
}
bool FinalByte(uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
}

// Ends the sequence at this key; the key is taken.
bool Finish(EscapeFilter& f) {
    f = EscapeFilter{};
    return true;
}

bool AfterEsc(EscapeFilter& f, uint8_t key) {
    f.length = 0;
    switch (key) {
        case '[': f.phase = kCsi; return true;
        case 'O': f.phase = kSs3; return true;
        case ']':
        case 'P':
        case '_':
        case '^':
        case 'X': f.phase = kString; return true;
        default: return Finish(f);
    }
}

bool InCsi(EscapeFilter& f, uint8_t key) {
    if (key == '[' && f.length == 0) {
        f.phase = kCsiBracket;
        return true;
    }
    if (FinalByte(key)) return Finish(f);
    if (++f.length > kMaxSequence) return Finish(f);
    return true;
}

bool InSs3(EscapeFilter& f, uint8_t key) {
    if ((key >= '0' && key <= '9') || key == ';') {
        if (++f.length > kMaxSequence) return Finish(f);
        return true;
    }
    return Finish(f);
}

bool InString(EscapeFilter& f) {
    if (++f.length > kMaxString) return Finish(f);
    return true;
}

}  // namespace

bool EscapeFilterTake(EscapeFilter& f, uint8_t key) {
    if (key == kEsc) {
        f.phase = f.phase == kString ? kStringEsc : kAfterEsc;
        return true;
    }
    if (f.phase == kNone) return false;
    if (f.phase == kString && key == kBell) return Finish(f);
    if (!Printable(key)) {
        f = EscapeFilter{};
        return false;
    }
    switch (f.phase) {
        case kAfterEsc: return AfterEsc(f, key);
        case kCsi: return InCsi(f, key);
        case kCsiBracket: return Finish(f);
        case kSs3: return InSs3(f, key);
        case kString: return InString(f);
        default: return key == '\\' ? Finish(f) : AfterEsc(f, key);
    }
}

bool EscapeFilterOpen(const EscapeFilter& f) {
    return f.phase != kNone;
}
