// Cursor-position reports from the caller's terminal, and the probe that tells a terminal
// decoding UTF-8 from one showing the PC character set.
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
// Chooses the caller's character set after the ANSI probe: DALK_CHARSET when it names
// one; else, for an ANSI terminal, one two-byte UTF-8 character between two cursor
// requests (it moves a UTF-8 terminal one column, a PC one two), erased again afterwards;
// a missing answer, and every caller without ANSI, gets the PC character set. Keys typed
// meanwhile are kept.
void DoorDetectCharset();
