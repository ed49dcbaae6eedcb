// Small text helpers shared by every layer: blanks (code 32 only) taken off the ends.
#pragma once

#include <string_view>

// The text without the blanks at its start and end; other white space stays.
constexpr std::string_view TextTrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The text without the blanks at its end.
constexpr std::string_view TextTrimRight(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}
