// Key input under the time limit, the inactivity limit and the carrier watch; the
// session clock.
#pragma once

#include <cstdint>

#include "door/session/session_clock.h"

// One key from the local keyboard or the caller: an ordinary byte, or byte 0 and the PC
// scan code of a named key of the caller's (cursor, editing and function keys).
struct DoorKey {
    uint8_t byte = 0;
    uint8_t scanCode = 0;
};

// Waits for one key from the local keyboard or the caller, named keys passed over; may end
// the program.
uint8_t DoorGetKey();
// DoorGetKey that returns the caller's named keys as well, for the prompts that give one
// a meaning.
DoorKey DoorReadKey();
// The menu's wait: true once a key is ready (not read), false when no minutes are left
// (exactly 0); the carrier and the inactivity limit are watched as DoorGetKey does.
bool DoorWaitKeyOrNoMinutes();
// A key waits on the local keyboard or, in a remote session, in the receive ring.
bool DoorKeyReady();
// Blocks until a key may be ready or the carrier goes (the menu's own waits).
void DoorWaitForKey();
// Reads one local key; acts on the sysop keys (F6, F7, F9, F10, Home, Alt-D) and returns 0
// for them and for other two-byte keys.
uint8_t ReadLocalKey();
// ReadLocalKey that gives a two-byte key the door does not act on as byte 0 and its scan
// code (0 and 0 for a sysop key acted on).
DoorKey ReadLocalNamedKey();
