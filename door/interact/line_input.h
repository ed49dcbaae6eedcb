// Line input with echo, and numbers typed by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string DoorReadLine(int16_t maxLength);
int16_t DoorReadNumber();
// Converts blanks, an optional sign, then decimal digits or "$" and hexadecimal digits,
// nothing else; keeps the low 16 bits. False when the text is not such a number.
bool DoorConvertNumber(std::string_view text, int16_t& value);
