// The sysop's two-row status line and the sysop's function keys.
#pragma once

#include <cstdint>

void UpdateStatusLine(bool clearFirst);
void DoorStatusLine();
// Reads one local key; acts on sysop keys and returns 0 for them (and other two-byte keys).
uint8_t ReadLocalKey();
// Forgets the saved cursor shape (tests).
void StatusLineResetState();
