// Small text helpers shared by every layer: blanks (code 32 only) taken off the ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text without the blanks at its start and end; other white space stays.
constexpr std::string_view TextTrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A to Z as a to z, and the other way; every other byte stays.
constexpr char TextLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char TextUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when the texts are the same but for the letter case of A to Z.
constexpr bool TextSameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (TextLower(a[i]) != TextLower(b[i])) return false;
    }
    return true;
}

// Appends a byte as \xNN (two upper-case hex digits): how a byte that may not be shown as
// it is (a control, broken UTF-8) is written in the journal and in messages.
inline void TextAppendHexEscape(std::string& out, uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    const char escape[4] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
    out.append(escape, 4);
}

// The text without the blanks at its end.
constexpr std::string_view TextTrimRight(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// What stands on screen for a control byte (below 32, and 127) in text from outside.
constexpr char kControlStandIn = '?';

// The text with every control byte replaced by kControlStandIn, so that text written by
// other programs (a table, a drop file) never reaches a terminal as a command.
inline std::string TextVisible(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 32 || b == 127) c = kControlStandIn;
    }
    return shown;
}
