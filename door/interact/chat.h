// Chat between the sysop and the caller: split screen, or line chat without ANSI.
#pragma once

#include <cstdint>
#include <string>

#include "door/screen/screen_repaint.h"

void RunChat();
void ChatScrollArea(int16_t sideColour);
std::string ChatWrapWord(const std::string& rowText, uint8_t key);
void ChatPutWrapped(uint8_t key);
