// Who may add, edit and delete boards.
#include "app/access_rules.h"

#include <cerrno>
#include <cstdio>

#include "app/app_helpers.h"
#include "door/interact/line_input.h"
#include "door/session/door_session.h"
#include "platform/files.h"
#include "platform/runtime_error.h"
#include "platform/text_reader.h"

namespace {

// The name is fixed and has no path, so the file is looked for in the current directory.
constexpr const char* kLevelFile = "RURIDOZ.CFG";

// Line 3 says yes when the first character after its "=" is a Y.
bool SaysYes(std::string_view line) {
    const size_t equals = line.find('=');
    // The size test must come before the indexing, since a line such as "LOCALSYSOP=" has nothing
    // after the sign.
    return equals != std::string_view::npos && equals + 1 < line.size() &&
           (line[equals + 1] == 'Y' || line[equals + 1] == 'y');
}

}  // namespace

AccessRules gAccess;

// Takes at most two characters after the first "=", so "LEVEL=100" gives "10" and level 10. On
// false, level keeps the value it had.
bool AccessLevelOfLine(std::string_view line, uint16_t& level) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    int16_t number = 0;
    if (!DoorConvertNumber(line.substr(equals + 1, 2), number)) return false;
    // The cast alone would turn -1 into 65535 but -5 into 65531; folding all negative numbers into
    // one value keeps a single mark for "nobody".
    level = number < 0 ? kNoVisitingSysop : static_cast<uint16_t>(number);
    return true;
}

AccessRules ReadAccessRules() {
    AccessRules rules;
    if (!FileExists(kLevelFile)) {
        rules.notes.push_back(std::string(kLevelFile) +
                              " is missing: no caller may add, edit or delete boards");
        return rules;
    }
    TextReader file;
    if (!TextReaderOpen(file, kLevelFile)) {
        RuntimeError(RuntimeErrorFromErrno(errno, kRuntimeDiskRead), kLevelFile);
    }
    std::string lines[3];
    int read = 0;
    while (read < 3 && TextReaderLine(file, lines[read], kMaxText)) ++read;
    // The loop ends alike at the end of the file and on a read error, so the flag is checked
    // before a low count is taken for a short file.
    if (file.failed) RuntimeError(RuntimeErrorFromErrno(file.error, kRuntimeDiskRead), kLevelFile);
    if (read == 0 || !AccessLevelOfLine(lines[0], rules.visitingSysopLevel)) {
        rules.visitingSysopLevel = kNoVisitingSysop;
        rules.notes.push_back(std::string(kLevelFile) +
                              ": the first line holds no level after \"=\": no caller may add, "
                              "edit or delete boards");
    }
    // An absent or empty second line is a valid choice and leaves no note; only text without a
    // usable level does.
    if (read >= 2 && !lines[1].empty() && !AccessLevelOfLine(lines[1], rules.moderatorLevel)) {
        rules.moderatorLevel = kNoVisitingSysop;
        rules.notes.push_back(std::string(kLevelFile) +
                              ": the second line holds no moderator level after \"=\": no "
                              "moderators");
    }
    rules.localSysopModerates = read >= 3 && SaysYes(lines[2]);
    return rules;
}
