// The caller's minutes.
#include "door/session/session_clock.h"

#include <algorithm>

namespace {

int16_t ToInt16(int32_t value) {
    // The clamp comes before the cast because a bare cast would wrap: 40000 minutes is held at
    // 32767 instead of turning into -25536.
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

int32_t SessionSecondsOn(const DoorSession& session, const TimeOfDay& now) {
    return SecondsBetween(SecondsOfDay(session.startTime), SecondsOfDay(now));
}

int64_t SessionSecondsLeft(const DoorSession& session, const TimeOfDay& now) {
    return int64_t{session.minutesAllowed} * 60 - SessionSecondsOn(session, now);
}

int32_t SessionMinutesLeft(const DoorSession& session, const TimeOfDay& now) {
    // The division drops an unfinished minute, so 30 minutes allowed with 119 seconds used gives
    // 29, although SessionSecondsLeft gives 1681 seconds.
    return session.minutesAllowed - SessionSecondsOn(session, now) / 60;
}

int16_t DoorMinutesOn() {
    return ToInt16(SessionSecondsOn(gSession, gClock.timeOfDay()) / 60);
}

int16_t DoorMinutesLeft() {
    return ToInt16(SessionMinutesLeft(gSession, gClock.timeOfDay()));
}
