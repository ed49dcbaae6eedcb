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
// Waits the seconds for a cursor report and reads it; keys that come before its ESC are
// added to keys.
CursorReport ComWaitReport(uint16_t seconds, std::string& keys);
