// The door's session: the one global record of the caller and the door's set-up.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/line_spec.h"

struct DoorSession {
    std::string callerName;
    std::string doorName;
    bool ansiGraphics = true;
    int16_t securityLevel = 0;
    int32_t baudRate = 0;  // 0: local session, no caller on a line
    int16_t minutesAllowed = 60;
    int32_t lockedRate = 0;
    std::string dropFilePath;
    int16_t comPort = 0;
    int16_t nonstandardIrq = 0;
    TimeOfDay startTime{0, 0, 0, 0};
    int16_t multitasker = 0;
    bool statusHelp = false;
    bool chatActive = false;
    uint16_t videoSegment = 0xB800;
    LineSpec line;           // the caller's line when chosen by name; none: the port's own
    std::string lineReason;  // why that line (shown by --check)
};
extern DoorSession gSession;

// A caller is on the line: the session is not a local one.
inline bool DoorCallerOnLine() {
    return gSession.baudRate != 0;
}

// Texts hold at most 255 characters.
constexpr size_t kMaxText = 255;
