// Repainting both screens from a copy of the local screen (after chat and the shell).
#pragma once

#include <cstdint>

// Repaints both screens from a 4000-byte copy and puts cursor and colours back.
void RepaintFromCopy(const uint8_t* copy, int16_t column, int16_t row, int16_t foreground,
                     int16_t background);
