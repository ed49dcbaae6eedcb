// Hanging up the caller and the ANSI probe of the caller's terminal.
#pragma once

#include <cstdint>
#include <string_view>

void DoorHangUp();
bool DoorDetectAnsi();
