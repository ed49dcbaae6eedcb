// A byte-at-a-time UTF-8 decoder that keeps its place between reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// The character at the start of text when its bytes are whole, valid UTF-8 (the shortest
// form, no surrogate, at most U+10FFFF): its length (1 to 4), with the character in out; 0
// when they are not (a character cut short, a stray continuation byte, an overlong form).
size_t Utf8CharAt(std::string_view text, char32_t& out);

// The text as it may be shown on a terminal or in a log: printable ASCII and printable
// UTF-8 characters (U+00A0 and above) as they are, every other byte (controls, C1
// controls, broken UTF-8) as \xNN.
std::string Utf8Shown(std::string_view text);

// The UTF-8 form of a character: its length (1 to 4) and its bytes.
struct Utf8Form {
    uint8_t length;
    char bytes[4];
};

// Encodes a character (up to U+10FFFF) as UTF-8.
constexpr Utf8Form Utf8Encode(char32_t u) {
    const auto b = [](char32_t v) { return static_cast<char>(v); };
    if (u < 0x80) return {1, {b(u), 0, 0, 0}};
    if (u < 0x800) return {2, {b(0xC0 | (u >> 6)), b(0x80 | (u & 0x3F)), 0, 0}};
    if (u < 0x10000) {
        return {3, {b(0xE0 | (u >> 12)), b(0x80 | ((u >> 6) & 0x3F)), b(0x80 | (u & 0x3F)), 0}};
    }
    return {4,
            {b(0xF0 | (u >> 18)), b(0x80 | ((u >> 12) & 0x3F)), b(0x80 | ((u >> 6) & 0x3F)),
             b(0x80 | (u & 0x3F))}};
}

// Appends the UTF-8 form of a character.
inline void Utf8Append(std::string& out, char32_t u) {
    const Utf8Form form = Utf8Encode(u);
    out.append(form.bytes, form.length);
}
