// Modem strings and timed single-byte reads on the caller's line.
#pragma once

#include <cstdint>
#include <string_view>

// Sends a modem command: "~" pauses half a second, "^X" sends control-X, every item is
// followed by a 50 ms pause.
void ComSendModemString(std::string_view text);
// The next received byte within the seconds, or -1; ends the program on carrier loss.
int16_t ComWaitChar(uint16_t seconds);
