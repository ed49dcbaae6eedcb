// Recognises the escape sequences a terminal sends for a key (arrows, function keys,
// Alt-letters) or that a paste carries (colour codes, terminal strings), so that line
// input can consume them whole instead of storing them.
#pragma once

#include <cstdint>

struct EscapeFilter {
    uint8_t phase = 0;   // where the filter stands inside a sequence (see escape_filter.cpp)
    uint8_t length = 0;  // bytes taken since the sequence's introducer
};

// Feeds one key: true when it belongs to an escape sequence and is to be ignored. A control
// byte other than ESC ends any sequence and is not taken (Enter always ends a line); so is
// DEL or a byte of 0x80 and above. A key's sequence of more than 32 bytes after its introducer,
// or a terminal string (OSC, DCS, APC, PM, SOS) of more than 255, ends unfinished there.
bool EscapeFilterTake(EscapeFilter& filter, uint8_t key);
// True while the filter stands inside a sequence, waiting for the rest of it.
bool EscapeFilterOpen(const EscapeFilter& filter);
