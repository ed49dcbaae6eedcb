// Cursor-position reports (ESC "[" row ";" column "R") read from the caller's line.
#pragma once

#include <cstdint>
#include <string>

struct CursorReport {
    bool complete = false;  // ESC "[" row ";" column "R" arrived whole
    int row = 0;
    int column = 0;
};

// Reads the rest of a cursor report whose ESC has been read, up to its final "R": each
// byte within a second, at most a report's length, stopping at a byte no report holds.
CursorReport ComReadReportRest();
// How long a probe of the caller's terminal waits for each answer: 6 seconds below 2400
// bit/s, else 3 (the ANSI probe and the character-set probe alike).
inline uint16_t ComProbeSeconds(int32_t baudRate) {
    constexpr int32_t kSlowRate = 2400;
    return baudRate < kSlowRate ? 6 : 3;
}
// Waits the seconds for a cursor report and reads it; keys that come before its ESC are
// added to keys.
CursorReport ComWaitReport(uint16_t seconds, std::string& keys);
