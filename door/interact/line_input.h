// Line input with echo, and numbers typed by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string DoorReadLine(int16_t maxLength);
int16_t DoorReadNumber();
// DoorReadNumber for numbers that need 32 bits, such as record numbers.
int32_t DoorReadNumber32();
// Converts blanks, an optional sign, then decimal digits or "$" and hexadecimal digits,
// nothing else; keeps the low 16 bits. False when the text is not such a number.
bool DoorConvertNumber(std::string_view text, int16_t& value);
// DoorConvertNumber keeping the low 32 bits.
bool DoorConvertNumber32(std::string_view text, int32_t& value);
