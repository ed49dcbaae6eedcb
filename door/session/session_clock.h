// The caller's minutes: time on and time left, counted from the session's start time.
#pragma once

#include <cstdint>

#include "door/session/door_session.h"
#include "platform/clock.h"

// Seconds since the session started, across midnight.
int32_t SessionSecondsOn(const DoorSession& session, const TimeOfDay& now);
// Seconds left of the caller's time at a time of day (negative once it is up).
int64_t SessionSecondsLeft(const DoorSession& session, const TimeOfDay& now);
// Minutes left at a time of day, in 32 bits so that no limit overflows.
int32_t SessionMinutesLeft(const DoorSession& session, const TimeOfDay& now);

// The same for the session record now, held to 16 bits.
int16_t DoorMinutesOn();
int16_t DoorMinutesLeft();
