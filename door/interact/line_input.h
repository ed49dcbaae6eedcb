// Line input with echo, numbers, and the display of text and ANSI screen files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string DoorReadLine(int16_t maxLength);
int16_t DoorReadNumber();
void DoorShowFile(std::string_view fileName, bool paged);
