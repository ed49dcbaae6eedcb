// Terminal key sequences (xterm, VT100, the Linux console, rxvt) as PC keys.
#include "platform/key_decoder.h"

#include <cstring>

#include "platform/console.h"
#include "platform/cp437.h"

namespace {

constexpr uint8_t kEsc = 27;

struct KeySequence {
    const char* bytes;
    uint8_t scanCode;
};

// Every sequence after its ESC.
constexpr KeySequence kSequences[] = {
    {"OP", kScanF1},    {"OQ", kScanF2},       {"OR", kScanF3},    {"OS", kScanF4},
    {"[11~", kScanF1},  {"[12~", kScanF2},     {"[13~", kScanF3},  {"[14~", kScanF4},
    {"[[A", kScanF1},   {"[[B", kScanF2},      {"[[C", kScanF3},   {"[[D", kScanF4},
    {"[[E", kScanF5},   {"[15~", kScanF5},     {"[17~", kScanF6},  {"[18~", kScanF7},
    {"[19~", kScanF8},  {"[20~", kScanF9},     {"[21~", kScanF10}, {"[23~", kScanF11},
    {"[24~", kScanF12}, {"[1~", kScanHome},    {"[H", kScanHome},  {"[7~", kScanHome},
    {"OH", kScanHome},  {"[4~", kScanEnd},     {"[F", kScanEnd},   {"[8~", kScanEnd},
    {"OF", kScanEnd},   {"[5~", kScanPgUp},    {"[6~", kScanPgDn}, {"[2~", kScanIns},
    {"[3~", kScanDel},  {"[A", kScanUp},       {"[B", kScanDown},  {"[C", kScanRight},
    {"[D", kScanLeft},  {"OA", kScanUp},       {"OB", kScanDown},  {"OC", kScanRight},
    {"OD", kScanLeft},  {"[Z", kScanShiftTab},
};

// Alt+letter scan codes, by letter from a.
constexpr uint8_t kAltLetters[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};
static_assert(kAltLetters['d' - 'a'] == kScanAltD);

void Extended(std::vector<PcKey>& out, uint8_t scanCode) {
    out.push_back(PcKey{0, scanCode});
}

// An ordinary byte: Enter and Backspace in their PC forms; NUL has no key of its own.
void Plain(std::vector<PcKey>& out, uint8_t byte) {
    if (byte == '\n') byte = '\r';
    if (byte == 127) byte = 8;
    if (byte != 0) out.push_back(PcKey{byte, 0});
}

// ESC followed by one byte that starts no sequence: Alt+letter or Alt+digit, else the
// Escape key and then the byte.
void AltOrEscape(std::vector<PcKey>& out, uint8_t byte) {
    if (byte >= 'a' && byte <= 'z') return Extended(out, kAltLetters[byte - 'a']);
    if (byte >= 'A' && byte <= 'Z') return Extended(out, kAltLetters[byte - 'A']);
    if (byte >= '1' && byte <= '9') return Extended(out, static_cast<uint8_t>(0x78 + byte - '1'));
    if (byte == '0') return Extended(out, 0x81);
    out.push_back(PcKey{kEsc, 0});
    Plain(out, byte);
}

enum class Match { kNone, kPrefix, kWhole };

// How the held bytes after the ESC compare with the table; the whole match's scan code.
Match MatchSequence(const KeyDecoder& d, uint8_t& scanCode) {
    const size_t length = static_cast<size_t>(d.heldLength - 1);
    Match best = Match::kNone;
    for (const KeySequence& s : kSequences) {
        const size_t n = std::strlen(s.bytes);
        if (n < length || std::memcmp(s.bytes, d.held + 1, length) != 0) continue;
        if (n == length) {
            scanCode = s.scanCode;
            return Match::kWhole;
        }
        best = Match::kPrefix;
    }
    return best;
}

int Utf8Length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// A whole UTF-8 character typed at the keyboard becomes its CP437 glyph, if it has one.
void Utf8Done(KeyDecoder& d, std::vector<PcKey>& out) {
    char32_t u = d.held[0] & (0x7F >> d.heldLength);
    for (int i = 1; i < d.heldLength; ++i) u = (u << 6) | (d.held[i] & 0x3F);
    d.heldLength = 0;
    const int glyph = Cp437FromUnicode(u);
    if (glyph >= 0x80) out.push_back(PcKey{static_cast<uint8_t>(glyph), 0});
}

void FeedUtf8(KeyDecoder& d, uint8_t byte, int64_t nowMs, std::vector<PcKey>& out) {
    if ((byte & 0xC0) != 0x80) {
        d.heldLength = 0;  // a broken character is dropped; the byte starts afresh
        return KeyDecoderFeed(d, byte, nowMs, out);
    }
    d.held[d.heldLength++] = byte;
    if (d.heldLength == Utf8Length(d.held[0])) Utf8Done(d, out);
}

bool CsiParameter(uint8_t byte) {
    return byte >= 0x20 && byte <= 0x3F;
}

void FeedEscape(KeyDecoder& d, uint8_t byte, int64_t nowMs, std::vector<PcKey>& out) {
    if (d.heldLength == static_cast<int>(sizeof d.held)) {
        if (!CsiParameter(byte)) d.heldLength = 0;  // too long for any key: kept out to its end
        return;
    }
    d.held[d.heldLength++] = byte;
    uint8_t scanCode = 0;
    switch (MatchSequence(d, scanCode)) {
        case Match::kWhole: d.heldLength = 0; return Extended(out, scanCode);
        case Match::kPrefix: return;
        case Match::kNone: break;
    }
    if (d.heldLength == 2) {
        d.heldLength = 0;
        if (byte == kEsc) {
            out.push_back(PcKey{kEsc, 0});
            return KeyDecoderFeed(d, byte, nowMs, out);
        }
        return AltOrEscape(out, byte);
    }
    // An unknown CSI or SS3 sequence (ESC O 2 P is Shift-F1 on some terminals) is swallowed
    // whole: its parameter and intermediate bytes are held, the final byte ends it.
    if (!CsiParameter(byte) || (d.held[1] != '[' && d.held[1] != 'O')) d.heldLength = 0;
}

}  // namespace

void KeyDecoderReset(KeyDecoder& decoder) {
    decoder = KeyDecoder{};
}

bool KeyDecoderHolding(const KeyDecoder& decoder) {
    return decoder.heldLength > 0;
}

int64_t KeyDecoderDeadline(const KeyDecoder& decoder) {
    return decoder.heldSinceMs + kKeyEscapeTimeoutMs;
}

void KeyDecoderExpire(KeyDecoder& d, int64_t nowMs, std::vector<PcKey>& out) {
    if (d.heldLength == 0 || nowMs < KeyDecoderDeadline(d)) return;
    const int length = d.heldLength;
    d.heldLength = 0;
    if (d.held[0] != kEsc) return;  // an unfinished UTF-8 character
    if (length == 1) {
        out.push_back(PcKey{kEsc, 0});
    } else if (length == 2) {
        AltOrEscape(out, d.held[1]);
    }
}

void KeyDecoderFeed(KeyDecoder& d, uint8_t byte, int64_t nowMs, std::vector<PcKey>& out) {
    KeyDecoderExpire(d, nowMs, out);
    if (d.heldLength == 0) {
        if (byte == kEsc || Utf8Length(byte) > 0) {
            d.held[0] = byte;
            d.heldLength = 1;
            d.heldSinceMs = nowMs;
        } else if (byte < 0x80) {
            Plain(out, byte);
        }
        return;
    }
    if (d.held[0] == kEsc) return FeedEscape(d, byte, nowMs, out);
    FeedUtf8(d, byte, nowMs, out);
}
