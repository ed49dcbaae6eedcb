// Key input under the time limit, the inactivity limit and the carrier watch; the
// session clock.
#pragma once

#include <cstdint>

#include "door/session/session_clock.h"

// Waits for one key from the local keyboard or the caller; may end the program.
uint8_t DoorGetKey();
// The menu's wait: true once a key is ready (not read), false when no minutes are left
// (exactly 0); the carrier and the inactivity limit are watched as DoorGetKey does.
bool DoorWaitKeyOrNoMinutes();
// A key waits on the local keyboard or, in a remote session, in the receive ring.
bool DoorKeyReady();
// Blocks until a key may be ready or the carrier goes (the menu's own waits).
void DoorWaitForKey();
// Waits up to the milliseconds for a key; true when one is ready.
bool DoorKeyWithin(int timeoutMs);
// Reads one local key; acts on the sysop keys (F6, F7, F9, F10, Home, Alt-D) and returns 0
// for them and for other two-byte keys.
uint8_t ReadLocalKey();
