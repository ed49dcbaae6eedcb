// Turns the bytes a terminal sends for keys into the PC keys the door reads: ordinary
// bytes pass, function, cursor and Alt keys become 0 and their scan code.
#pragma once

#include <cstdint>
#include <vector>

// One key: an ordinary byte, or byte 0 with the scan code of a two-byte key.
struct PcKey {
    uint8_t byte;
    uint8_t scanCode;
    bool operator==(const PcKey&) const = default;
};

// How long an unfinished sequence is held before its bytes count as typed keys.
constexpr int kKeyEscapeTimeoutMs = 50;

// The decoder's state: the start of a sequence that may still become a key.
struct KeyDecoder {
    uint8_t held[16];
    int heldLength;
    int64_t heldSinceMs;
};

void KeyDecoderReset(KeyDecoder& decoder);
// Decodes one byte received at nowMs; the keys it completes are appended to out.
void KeyDecoderFeed(KeyDecoder& decoder, uint8_t byte, int64_t nowMs, std::vector<PcKey>& out);
// Gives up a held sequence once it is older than the escape timeout (a lone ESC becomes
// the Escape key); call when no byte has come for a while.
void KeyDecoderExpire(KeyDecoder& decoder, int64_t nowMs, std::vector<PcKey>& out);
// True while the start of a sequence is held.
bool KeyDecoderHolding(const KeyDecoder& decoder);
// When the held sequence expires (meaningful only while holding).
int64_t KeyDecoderDeadline(const KeyDecoder& decoder);
