// What stays readable once the door has ended: its last screen and the after-end notes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// CP437 text for a terminal or a log: glyphs as UTF-8 (or ASCII stand-ins), CR LF, CR and
// LF as lineEnd; no byte of the text reaches the output as a control.
std::string ConsoleTerminalText(std::string_view cp437, bool utf8, std::string_view lineEnd);
// Rows 1 to 25 of the cell buffer as lines (trailing blanks trimmed, empty rows at the end
// dropped), then every line of the notes that the screen does not already show (on one row, or
// wrapped over several).
std::string ConsoleLastScreenText(const uint8_t* cells, std::string_view notes, bool utf8,
                                  std::string_view lineEnd);
