// A byte-at-a-time UTF-8 decoder that keeps its place between reads.
#pragma once

#include <cstdint>

struct Utf8Decoder {
    char32_t partial = 0;  // bits of the character so far
    uint8_t left = 0;      // continuation bytes still to come
    uint8_t length = 0;    // bytes of the character being read
};

enum class Utf8Step : uint8_t { kMore, kChar, kInvalid };

// Feeds one byte: kChar with the character in out once one is complete, kMore inside one,
// kInvalid for a byte that starts or ends no valid character (a stray continuation byte,
// an overlong form, a surrogate, anything past U+10FFFF). A character cut short by a new
// lead byte or an ASCII byte is dropped and that byte is read afresh.
Utf8Step Utf8Decode(Utf8Decoder& decoder, uint8_t byte, char32_t& out);
