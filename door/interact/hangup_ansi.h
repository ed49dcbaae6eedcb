// Modem hang-up and the ANSI probe of the caller's terminal.
#pragma once

#include <cstdint>
#include <string_view>

void DoorHangUp();
bool DoorDetectAnsi();
void ComSendModemString(std::string_view text);
// The next received byte within the seconds, or -1; ends the program on carrier loss.
int16_t ComWaitChar(uint16_t seconds);
