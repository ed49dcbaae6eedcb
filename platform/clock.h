// The door's only source of time.
#pragma once

#include <cstdint>
#include <string>

struct TimeOfDay {
    uint16_t hour, minute, second, hundredths;
};

struct Date {
    int year, month, day;
};

struct Clock {
    TimeOfDay (*timeOfDay)();
    Date (*today)();
    int64_t (*monotonicMs)();
    void (*sleepMs)(int ms);
    // Blocks until one of the descriptors is readable or the timeout passes (below 0: no
    // timeout; a signal ends the wait too); returns true when one is readable.
    // Descriptors below 0 are skipped.
    bool (*waitReadable)(const int* fds, int count, int timeoutMs);
};
extern Clock gClock;  // Linux by default; tests install a fake they advance

// The wall-clock time now as ISO 8601 local time with its offset from UTC
// ("2024-05-01T21:04:09+02:00"), for records kept beyond the run (not behind the seam).
std::string ClockLocalIso8601();

// The 18.2065 Hz tick word, low 16 bits, from the monotonic clock.
uint16_t ClockTicks();
// Tick changes since the tick word `last`, which moves on to now (immune to its wrap).
inline int32_t ClockTicksPassed(uint16_t& last) {
    const uint16_t now = ClockTicks();
    const int32_t passed = static_cast<uint16_t>(now - last);
    last = now;
    return passed;
}
// Seconds since midnight of a time of day.
inline int32_t SecondsOfDay(const TimeOfDay& t) {
    return t.hour * 3600 + t.minute * 60 + t.second;
}
// Elapsed seconds from one time of day to a later one, across midnight once.
inline int32_t SecondsBetween(int32_t earlier, int32_t later) {
    return later >= earlier ? later - earlier : later + 86400 - earlier;
}
