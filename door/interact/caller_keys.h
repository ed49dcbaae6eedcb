// The caller's keys: the bytes a terminal sends (letters, Enter in any of its forms, the
// sequences of cursor, editing and function keys, and the terminal's own reports) decoded
// into keys, one key per key press, whatever pieces the bytes arrive in.
//
//   what arrives                                   key
//   a printable byte, or one of 0x80 and above     that byte
//   CR; CR LF, CR NUL (one key); LF from a         Enter (13), once
//     terminal that has never sent CR
//   BS or DEL                                      Backspace (8)
//   another control byte                           that byte (prompts ignore it)
//   NUL; LF from a terminal that sends CR          nothing
//   ESC alone, after a pause of kCallerKeyGapMs    Escape (27)
//   a cursor, editing or function key's sequence   byte 0 and the key's PC scan code
//   ESC O M (the keypad's Enter)                   Enter
//   ESC O and another key of the keypad            nothing
//   any other CSI or SS3 sequence (reports of      nothing
//     the cursor position, device attributes,
//     keys with modifiers the door has no use
//     for), ESC and one byte (Alt-keys)
//   a string (OSC, DCS, APC, PM, SOS) up to BEL    nothing
//     or ESC "\"
//
// A control byte or DEL inside a sequence ends it unfinished and counts as itself; so does
// a pause in the middle of one. A sequence ends unfinished after kCallerKeyMaxSequence
// bytes (a string after kCallerKeyMaxString), and the bytes after are typing again.
#pragma once

#include <cstdint>

// One key of the caller's, in the form the local keyboard gives: an ordinary byte, or
// byte 0 with the PC scan code of a named key.
struct CallerKey {
    uint8_t byte = 0;
    uint8_t scanCode = 0;
    bool operator==(const CallerKey&) const = default;
};

// A terminal sends a key's sequence in one burst: a gap this long inside one means the
// caller pressed Esc alone (or the rest was lost).
constexpr int kCallerKeyGapMs = 250;
constexpr int kCallerKeyMaxSequence = 128;  // bytes of a CSI or SS3 sequence
constexpr int kCallerKeyMaxString = 512;    // bytes of a terminal string

struct CallerKeyDecoder {
    uint8_t phase = 0;     // where the decoder stands (see caller_keys.cpp)
    uint16_t length = 0;   // bytes taken since the sequence's introducer
    uint8_t held[8] = {};  // the start of a CSI or SS3 sequence, to name its key
    int64_t lastByteMs = 0;
    bool terminalSendsCr = false;  // the caller's Enter is CR: a bare LF is no key
    uint8_t enterByte = 0;         // CR or LF when the last byte ended a line
};

// Decodes one byte received at nowMs; the keys it completes (at most two) go to out.
// Returns how many.
int CallerKeyFeed(CallerKeyDecoder& decoder, uint8_t byte, int64_t nowMs, CallerKey out[2]);
// True while the decoder stands inside a sequence.
bool CallerKeyHolding(const CallerKeyDecoder& decoder);
// Ends a sequence that has had no byte for kCallerKeyGapMs by nowMs: a lone ESC becomes
// the Escape key (returns 1), anything longer is dropped (returns 0).
int CallerKeyExpire(CallerKeyDecoder& decoder, int64_t nowMs, CallerKey out[2]);

// The caller's line as keys: bytes taken from the receive ring through the decoder.
// True when a key is waiting (a lone ESC whose pause has passed counts).
bool CallerKeyReady();
// The next key, or byte 0 and scan code 0 when none is waiting.
CallerKey CallerKeyRead();
// Milliseconds until a held sequence's pause is over (the longest a wait for keys may
// block before looking again), or -1 when nothing is held.
int CallerKeyWaitMs();
// A wait's timeout (negative: none) shortened to the end of that pause, so that a lone
// ESC counts as soon as its pause is over.
int CallerKeyTimeout(int timeoutMs);
// Around a program that has the line: before it, takes the keys the caller typed ahead
// (they stay his keys); after it, drops the bytes that came meanwhile (what the program's
// peer sent last is no keys) and any sequence they left open.
void CallerKeysBeforeProgram();
void CallerKeysAfterProgram();
// Forgets the decoder and the keys waiting (a new line, and tests).
void CallerKeysReset();
