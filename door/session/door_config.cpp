// The door configuration file, the local logon and the choice of the drop-file reader.
//
// LINE  READ AS  EFFECT
// 1     text     BBS kind, upper-cased and compared exactly with the keywords
// 2     text     dropFilePath, as written; "/" and "\" both separate
// 3, 4  text     not used
// 5     number   lockedRate (0: not locked)
#include "door/session/door_config.h"

#include <string>

#include "door/session/door_helpers.h"
#include "door/session/door_session.h"
#include "door/session/drop_file_readers.h"
#include "door/session/line_choice.h"
#include "door/session/session_state.h"
#include "door/session/text_file.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

const BbsKind kBbsKinds[] = {
    {"GAP", "DOOR.SYS", ReadDoorSys},        {"PCB", "PCBOARD.SYS", ReadPcboardSys},
    {"SF", "SFDOORS.DAT", ReadSfdoorsDat},   {"RBBS", "DORINFO1.DEF", ReadDorinfoDef},
    {"WC", "CALLINFO.BBS", ReadCallinfoBbs}, {"TRIBBS", "TRIBBS.SYS", ReadTribbsFile},
    {"WWIV", "CHAIN.TXT", ReadChainTxt},     {"DOOR32", "DOOR32.SYS", ReadDoor32Sys},
};

// Opens the configuration under the name as typed, else with "\" taken as "/".
bool OpenConfig(TextFile& file, const std::string& name) {
    return TextFileOpen(file, name) ||
           (FilesDosToUnix(name) != name && TextFileOpen(file, FilesDosToUnix(name)));
}

// Asks for the caller's name at the local keyboard until one is typed.
SessionStatus LocalLogon(DoorSession& session, const SessionStart& start) {
    ConsoleWriteText("\xFE Local Logon\r\n");
    if (!start.askName) return {};
    do {
        ConsoleWriteText("\xFE Please enter your name: ");
        if (!ConsoleReadLine(session.callerName, static_cast<int>(kMaxText))) {
            return {"ERROR: No local keyboard to enter the name on!"};
        }
    } while (session.callerName.empty());
    session.callerName = TextVisible(session.callerName);
    return {};
}

// Gives the drop-file directory its trailing separator: "\" when the path is written with
// backslashes, else "/" (an empty path becomes the root directory).
void AddSeparator(std::string& path) {
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) return;
    const bool dos = path.find('\\') != std::string::npos && path.find('/') == std::string::npos;
    path.push_back(dos ? '\\' : '/');
}

}  // namespace

const BbsKind* DoorFindBbsKind(std::string_view keyword) {
    for (const BbsKind& kind : kBbsKinds) {
        if (keyword == kind.keyword) return &kind;
    }
    return nullptr;
}

SessionStatus DoorReadConfig(int argc, char** argv, DoorSession& session, SessionStart& start) {
    if (argc < 2) {
        const std::string message = "ERROR: Config file name not specified on command line!";
        // A sysop who typed just "dalk" learns where the command line is explained.
        return {start.askName ? message + "\r\n\xFE Run \"dalk --help\" for the command line."
                              : message};
    }
    const std::string name = argv[1];
    TextFile file;
    if (!OpenConfig(file, name)) return {"ERROR: Unable to open file '" + name + "'!"};
    std::string kind, unused;
    TextReadLine(file, kind);
    TextReadLine(file, session.dropFilePath);
    TextReadLine(file, unused);
    TextReadLine(file, unused);
    TextReadField(file, session.lockedRate);
    if (file.failed) return {"Error in configuration file '" + name + "'!"};

    if (argc >= 3 && DoorUpperCase(argv[2]) == "/L") return LocalLogon(session, start);
    AddSeparator(session.dropFilePath);
    start.bbsKind = DoorUpperCase(kind);
    const BbsKind* bbs = DoorFindBbsKind(start.bbsKind);
    if (bbs == nullptr) {
        return {"Error in configuration--invalid BBS type '" + start.bbsKind + "'!"};
    }
    DropRead read{session, start};
    if (SessionStatus s = bbs->read(read); !s.ok()) return s;
    // A name is shown to other callers and stored with their boards: no byte of it may
    // reach a terminal as a command.
    session.callerName = TextVisible(session.callerName);
    DoorChooseLine(session, &start.changes);
    if (session.lockedRate != 0) {
        ConsoleWriteText("\xFE Serial port locked at: " + std::to_string(session.lockedRate) +
                         "\r\n");
    }
    return {};
}

SessionStatus DoorReadIrqParameter(int argc, char** argv, DoorSession& session) {
    if (argc < 3) return {};
    int64_t value = 0;
    if (!TextToNumber(argv[2], value)) value = 0;
    session.nonstandardIrq = HoldInRange<int16_t>(value);
    if (session.nonstandardIrq < 0 || session.nonstandardIrq > 15) {
        return {"ERROR: Invalid Nonstandard IRQ!"};
    }
    return {};
}
