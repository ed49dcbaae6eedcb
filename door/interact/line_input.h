// Line input with echo, numbers, and the display of text and ANSI screen files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string DoorReadLine(int16_t maxLength);
int16_t DoorReadNumber();
// Converts blanks, an optional sign, then decimal digits or "$" and hexadecimal digits,
// nothing else; keeps the low 16 bits. False when the text is not such a number.
bool DoorConvertNumber(std::string_view text, int16_t& value);
void DoorShowFile(std::string_view fileName, bool paged);
