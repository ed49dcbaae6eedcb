// Chat between the sysop and the caller: split screen, or line chat without ANSI.
#pragma once

#include <cstdint>
#include <string>

void RunChat();
// Repaints both screens from a 4000-byte copy and puts cursor and colours back.
void RepaintFromCopy(const uint8_t* copy, int16_t column, int16_t row, int16_t foreground,
                     int16_t background);
void ChatScrollArea(int16_t sideColour);
std::string ChatWrapWord(const std::string& rowText, uint8_t key);
void ChatPutWrapped(uint8_t key);
