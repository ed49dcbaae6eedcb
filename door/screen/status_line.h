// The sysop's two-row status line: the caller's data, or the legend of the sysop keys.
#pragma once

#include <cstdint>

// Redraws rows 24 and 25 (cleared first when asked), leaving the door's window as it was.
void UpdateStatusLine(bool clearFirst);
void DoorStatusLine();
// Forgets the saved cursor shape (tests).
void StatusLineResetState();
