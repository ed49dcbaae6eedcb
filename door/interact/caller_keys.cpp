// The caller's keys decoded from the bytes of the line.
//
//   sequence            form                                    ends at
//   Alt-key             ESC, one byte 0x20-0x7E                 that byte
//   CSI (arrows, F5+)   ESC "[", bytes 0x20-0x3F, final byte    a byte 0x40-0x7E, or "$"
//                                                               after a number (rxvt)
//   Shift-Tab (Linux)   ESC, TAB                                the TAB
//   Linux console F1-5  ESC "[" "[", one byte                   that byte
//   SS3 (F1-F4, keypad) ESC "O", bytes 0x20-0x3F, final byte    a byte 0x40-0x7E
//   string (OSC, DCS)   ESC "]" "P" "_" "^" or "X", text        BEL or ESC "\"
#include "door/interact/caller_keys.h"

#include "door/line/serial_port.h"
#include "door/session/door_session.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace {

constexpr uint8_t kNul = 0;
constexpr uint8_t kBell = 7;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLf = 10;
constexpr uint8_t kCr = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kDel = 127;

enum Phase : uint8_t { kGround, kAfterEsc, kCsi, kCsiBracket, kSs3, kString, kStringEsc };

// ESC "[" n "~": the editing keypad and the function keys, by n.
uint8_t TildeKey(int n) {
    switch (n) {
        case 1:
        case 7: return kScanHome;
        case 2: return kScanIns;
        case 3: return kScanDel;
        case 4:
        case 8: return kScanEnd;
        case 5: return kScanPgUp;
        case 6: return kScanPgDn;
        case 11: return kScanF1;
        case 12: return kScanF2;
        case 13: return kScanF3;
        case 14: return kScanF4;
        case 15: return kScanF5;
        case 17: return kScanF6;
        case 18: return kScanF7;
        case 19: return kScanF8;
        case 20: return kScanF9;
        case 21: return kScanF10;
        case 23: return kScanF11;
        case 24: return kScanF12;
        default: return 0;
    }
}

// A final letter shared by CSI and SS3: cursor keys, Home, End, Shift-Tab, F1 to F4.
uint8_t LetterKey(uint8_t final, bool ss3) {
    switch (final) {
        case 'A': return kScanUp;
        case 'B': return kScanDown;
        case 'C': return kScanRight;
        case 'D': return kScanLeft;
        case 'H': return kScanHome;
        case 'F': return kScanEnd;
        case 'Z': return ss3 ? 0 : kScanShiftTab;
        case 'P': return kScanF1;
        case 'Q': return kScanF2;
        case 'R': return ss3 ? kScanF3 : 0;  // CSI ... R is a cursor position report
        case 'S': return kScanF4;
        default: return 0;
    }
}

// The first number of a sequence's parameters (-1 when there is none, -2 when they are
// not plain numbers: a private report, intermediate bytes); more says ";" followed.
int FirstNumber(const CallerKeyDecoder& d, bool& more) {
    more = false;
    if (d.length > sizeof d.held) return -2;
    int n = -1;
    for (int i = 0; i < d.length; ++i) {
        const uint8_t b = d.held[i];
        if (b == ';') {
            more = true;
            return n;
        }
        if (b < '0' || b > '9') return -2;
        n = (n < 0 ? 0 : n * 10) + (b - '0');
    }
    return n;
}

// The key a whole CSI sequence names, 0 for none.
uint8_t CsiKey(const CallerKeyDecoder& d, uint8_t final) {
    bool more = false;
    const int n = FirstNumber(d, more);
    if (n == -2) return 0;
    if (final == '~' || final == '$') return TildeKey(n);
    // Plain, or with a modifier after "1;": xterm's Shift- and Ctrl- forms.
    if (n == -1 || (n == 1 && more)) return LetterKey(final, false);
    return 0;
}

// What a whole SS3 sequence gives: a named key, the keypad's Enter, or nothing (the
// other keys of the keypad in its application mode, which the door never asks for).
CallerKey Ss3Key(const CallerKeyDecoder& d, uint8_t final) {
    bool more = false;
    if (FirstNumber(d, more) == -2) return {};
    if (final == 'M') return {kCr, 0};
    return {0, LetterKey(final, true)};
}

int Emit(CallerKey out[2], int n, CallerKey key) {
    if (key.byte == 0 && key.scanCode == 0) return n;
    out[n] = key;
    return n + 1;
}

// A byte outside any sequence.
int Plain(CallerKeyDecoder& d, uint8_t b, CallerKey out[2], int n) {
    const uint8_t lastEnter = d.enterByte;
    d.enterByte = 0;
    switch (b) {
        case kNul: return n;
        case kCr:
            d.terminalSendsCr = true;
            if (lastEnter == kLf) return n;  // LF CR: the LF was the Enter
            d.enterByte = kCr;
            return Emit(out, n, {kCr, 0});
        case kLf:
            if (lastEnter == kCr || d.terminalSendsCr) return n;
            d.enterByte = kLf;
            return Emit(out, n, {kCr, 0});
        case kDel: return Emit(out, n, {kBackspace, 0});
        default: return Emit(out, n, {b, 0});
    }
}

void StartSequence(CallerKeyDecoder& d, Phase phase) {
    d.phase = phase;
    d.length = 0;
}

// A byte that ends the sequence unfinished and counts as itself (a control byte, DEL, a
// byte of 0x80 and above); ESC starts the next sequence.
int Interrupt(CallerKeyDecoder& d, uint8_t b, CallerKey out[2], int n) {
    d.enterByte = 0;
    if (b == kEsc) {
        StartSequence(d, kAfterEsc);
        return n;
    }
    d.phase = kGround;
    return Plain(d, b, out, n);
}

int AfterEsc(CallerKeyDecoder& d, uint8_t b, CallerKey out[2]) {
    switch (b) {
        case '[': StartSequence(d, kCsi); return 0;
        case 'O': StartSequence(d, kSs3); return 0;
        case ']':
        case 'P':
        case '_':
        case '^':
        case 'X': StartSequence(d, kString); return 0;
        default: break;
    }
    if (b == kEsc) return Emit(out, 0, {kEsc, 0});  // the first ESC stood alone
    if (b == kTab) {
        d.phase = kGround;
        return Emit(out, 0, {0, kScanShiftTab});  // the Linux console's Shift-Tab
    }
    if (b < 0x20 || b >= kDel) return Interrupt(d, b, out, Emit(out, 0, {kEsc, 0}));
    d.phase = kGround;  // an Alt-key: no use at any prompt
    return 0;
}

// Parameter and intermediate bytes of a CSI or SS3 sequence, then its final byte.
int InSequence(CallerKeyDecoder& d, uint8_t b, CallerKey out[2]) {
    if (b < 0x20 || b >= kDel) return Interrupt(d, b, out, 0);
    if (d.phase == kCsiBracket) {
        d.phase = kGround;
        return b >= 'A' && b <= 'E' ? Emit(out, 0, {0, TildeKey(11 + (b - 'A'))}) : 0;
    }
    if (d.phase == kCsi && b == '[' && d.length == 0) {
        d.phase = kCsiBracket;
        return 0;
    }
    // rxvt ends its shifted editing keys with "$" (ESC "[" "3" "$"), which is an
    // intermediate byte elsewhere (after ";" or "?" in a terminal's reports).
    bool more = false;
    const bool rxvtShifted = b == '$' && d.phase == kCsi && FirstNumber(d, more) >= 0 && !more;
    if (b >= 0x40 || rxvtShifted) {
        const Phase phase = static_cast<Phase>(d.phase);
        d.phase = kGround;
        return Emit(out, 0, phase == kCsi ? CallerKey{0, CsiKey(d, b)} : Ss3Key(d, b));
    }
    if (d.length == kCallerKeyMaxSequence) return Interrupt(d, b, out, 0);
    if (d.length < sizeof d.held) d.held[d.length] = b;
    ++d.length;
    return 0;
}

int InString(CallerKeyDecoder& d, uint8_t b, CallerKey out[2]) {
    if (d.phase == kStringEsc) {
        if (b == '\\') {
            d.phase = kGround;
            return 0;
        }
        StartSequence(d, kAfterEsc);
        return AfterEsc(d, b, out);
    }
    if (b == kBell) {
        d.phase = kGround;
        return 0;
    }
    if (b == kEsc) {
        d.phase = kStringEsc;
        return 0;
    }
    if (b < 0x20 || b == kDel || d.length == kCallerKeyMaxString) return Interrupt(d, b, out, 0);
    ++d.length;
    return 0;
}

constexpr int kQueueSize = 32;

// The keys decoded from the line and not yet read, and the decoder between reads.
struct CallerKeys {
    CallerKeyDecoder decoder;
    CallerKey queue[kQueueSize];
    int head = 0;
    int count = 0;
};
CallerKeys gCallerKeys;

void Queue(const CallerKey* keys, int n) {
    for (int i = 0; i < n; ++i) {
        gCallerKeys.queue[(gCallerKeys.head + gCallerKeys.count) % kQueueSize] = keys[i];
        ++gCallerKeys.count;
    }
}

}  // namespace

int CallerKeyFeed(CallerKeyDecoder& d, uint8_t b, int64_t nowMs, CallerKey out[2]) {
    d.lastByteMs = nowMs;
    switch (d.phase) {
        case kGround:
            if (b == kEsc) {
                d.enterByte = 0;
                StartSequence(d, kAfterEsc);
                return 0;
            }
            return Plain(d, b, out, 0);
        case kAfterEsc: return AfterEsc(d, b, out);
        case kString:
        case kStringEsc: return InString(d, b, out);
        default: return InSequence(d, b, out);
    }
}

bool CallerKeyHolding(const CallerKeyDecoder& d) {
    return d.phase != kGround;
}

int CallerKeyExpire(CallerKeyDecoder& d, int64_t nowMs, CallerKey out[2]) {
    if (d.phase == kGround || nowMs - d.lastByteMs < kCallerKeyGapMs) return 0;
    const bool loneEsc = d.phase == kAfterEsc;
    d.phase = kGround;
    return loneEsc ? Emit(out, 0, {kEsc, 0}) : 0;
}

bool CallerKeyReady() {
    if (!DoorCallerOnLine()) return false;
    CallerKey keys[2];
    // Every byte already received is decoded before a pause is judged: bytes that waited
    // in the ring while the door was busy came as one burst, at one moment. The ring is
    // refilled from the line only once it is empty.
    const int64_t now = gClock.monotonicMs();
    while (gCallerKeys.count + 2 <= kQueueSize) {
        const uint16_t c = ComReadChar();
        if (c == 0xFFFF) break;
        Queue(keys, CallerKeyFeed(gCallerKeys.decoder, static_cast<uint8_t>(c), now, keys));
    }
    if (gCallerKeys.count == 0 && CallerKeyHolding(gCallerKeys.decoder)) {
        Queue(keys, CallerKeyExpire(gCallerKeys.decoder, now, keys));
    }
    return gCallerKeys.count > 0;
}

CallerKey CallerKeyRead() {
    if (gCallerKeys.count == 0 && !CallerKeyReady()) return {};
    const CallerKey key = gCallerKeys.queue[gCallerKeys.head];
    gCallerKeys.head = (gCallerKeys.head + 1) % kQueueSize;
    --gCallerKeys.count;
    return key;
}

int CallerKeyWaitMs() {
    const CallerKeyDecoder& d = gCallerKeys.decoder;
    if (!CallerKeyHolding(d)) return -1;
    const int64_t left = d.lastByteMs + kCallerKeyGapMs - gClock.monotonicMs();
    return left < 0 ? 0 : static_cast<int>(left);
}

int CallerKeyTimeout(int timeoutMs) {
    const int pause = CallerKeyWaitMs();
    if (pause < 0) return timeoutMs;
    return timeoutMs < 0 || pause < timeoutMs ? pause : timeoutMs;  // a negative one: none
}

void CallerKeysBeforeProgram() {
    (void)CallerKeyReady();
}

void CallerKeysAfterProgram() {
    while (DoorCallerOnLine() && ComCharReady()) (void)ComReadChar();
    gCallerKeys.decoder.phase = kGround;
    gCallerKeys.decoder.enterByte = 0;
}

void CallerKeysReset() {
    gCallerKeys = CallerKeys{};
}
