// Text files of the configuration and the drop files, read by the door's line rules:
// a line ends at CR, CR LF or LF; a Ctrl-Z or the physical end ends the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

// The most of a file that is read; anything after it counts as beyond the end.
constexpr size_t kTextFileLimit = 1 << 20;
// A number token has at most this many characters.
constexpr size_t kNumberTokenMax = 32;

struct TextFile {
    std::string data;  // the file's bytes up to its first Ctrl-Z
    size_t pos = 0;
    bool failed = false;  // a number did not convert; every later read does nothing
};

// Reads the file (at most kTextFileLimit bytes). False when it cannot be opened or is
// no regular file.
[[nodiscard]] bool TextFileOpen(TextFile& file, std::string_view path);

// Reads the next line (at most 255 characters; the rest of the line is passed over).
// Past the end the line is empty. False, with the line untouched, once the file failed.
bool TextReadLine(TextFile& file, std::string& line);
// Passes over the next line.
void TextSkipLine(TextFile& file);
// Reads a number: blanks and line ends (every code up to 32) are passed over, the token
// up to the next such code is converted as a signed decimal and the rest of its line is
// passed over. At the end of the file the number is 0. False, with the value untouched,
// when the token does not convert (the file has failed) or the file failed before.
bool TextReadNumber(TextFile& file, int64_t& value);

// Converts a whole text as a signed decimal ("+" or "-", then digits); values beyond
// 64 bits are held at the limit. False when the text is no such number.
bool TextToNumber(std::string_view text, int64_t& value);

// A number held at the limits of the field it goes into, never wrapped.
template <typename T>
T HoldInRange(int64_t value) {
    if (value < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
    if (value > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// Reads a number into a field, held at the field's limits.
template <typename T>
bool TextReadField(TextFile& file, T& field) {
    int64_t value = 0;
    if (!TextReadNumber(file, value)) return false;
    field = HoldInRange<T>(value);
    return true;
}
