// Who may add, edit and delete boards: the visiting-sysop level of RURIDOZ.CFG's first line,
// and the optional moderators of its second and third lines, as read; app/rights decides.
//
// RURIDOZ.CFG, as read here:
//   line 1  anything, "=", the visiting-sysop level in the two characters after it
//   line 2  optional: MODERATOR=NN, the moderator level in the same form
//   line 3  optional: LOCALSYSOP=YES (a "Y" after the "="): the sysop at a local logon
//           moderates too
// A level that is missing or not a number grants nothing; an explicit 0 grants level 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The level a negative or unusable number stands for: no signed 16-bit security level
// equals it, so no caller gets the rights.
constexpr uint16_t kNoVisitingSysop = 0xFFFF;

struct AccessRules {
    uint16_t visitingSysopLevel = kNoVisitingSysop;
    uint16_t moderatorLevel = kNoVisitingSysop;  // kNoVisitingSysop: no moderators
    bool localSysopModerates = false;
    std::vector<std::string> notes;  // what the sysop should know about the file
};

// The rules of the run, read once at start-up; app/rights decides by them.
extern AccessRules gAccess;

// Reads RURIDOZ.CFG (any letter case) in the current directory. A file that exists but
// cannot be read ends the program with a run-time error report.
AccessRules ReadAccessRules();
// The level in the two characters after the first "=" of a line; false when the line has
// no "=" or they are not a number.
bool AccessLevelOfLine(std::string_view line, uint16_t& level);
