// The door's session: the one global record of the caller and the door's set-up.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/line_setting.h"
#include "platform/table_files.h"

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
    LineSetting line;           // the caller's line when chosen by name; none: the port's own
    std::string lineReason;     // why that line (shown by --check)
    std::string configFile;     // the door configuration file named on the command line
    bool localLogon = false;    // started with /L: the sysop is at the console
    bool shellAllowed = false;  // the drop to the shell may run (DALK_SHELL=1)
    std::string htmlPage;       // DALK_HTML: the web page of the list, rewritten after changes
    std::string bbsName;        // DALK_BBS_NAME: the board's name on that page (UTF-8)
    int16_t node = 0;           // the drop file's node number, 0 none (shown to watchers)
    // The console may be the caller's own terminal: the sysop keys of the local keyboard
    // (F6, F7, F9, F10, Alt-D, the break key) do nothing.
    bool sysopKeysOff = false;
    TableSync tableSync = TableSync::Full;  // the syncs a change of the list pays (DALK_SYNC)
};
extern DoorSession gSession;

// A caller is on the line: the session is not a local one.
inline bool DoorCallerOnLineOf(const DoorSession& session) {
    return session.baudRate != 0;
}
inline bool DoorCallerOnLine() {
    return DoorCallerOnLineOf(gSession);
}

// Texts hold at most 255 characters.
constexpr size_t kMaxText = 255;
