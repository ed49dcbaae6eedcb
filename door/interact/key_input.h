// Key input under the time limit, the inactivity limit and the carrier watch; the
// session clock.
#pragma once

#include <cstdint>

// Waits for one key from the local keyboard or the caller; may end the program.
uint8_t DoorGetKey();
// A key waits on the local keyboard or, in a remote session, in the receive ring.
bool DoorKeyReady();
int16_t DoorMinutesOn();
int16_t DoorMinutesLeft();
// Blocks until a key may be ready or a quarter second passes (the menu's own waits).
void DoorWaitForKey();
// Waits up to the milliseconds for a key; true when one is ready.
bool DoorKeyWithin(int timeoutMs);
// Installs this layer's hooks into the layers below (the status line redraw).
void DoorInstallHooks();
