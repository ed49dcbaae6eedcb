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
#include "door/session/door_start.h"
#include "door/session/drop_file_readers.h"
#include "door/session/line_choice.h"
#include "door/session/session_state.h"
#include "door/session/text_file.h"
#include "platform/console.h"
#include "platform/files.h"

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
void LocalLogon() {
    ConsoleWriteText("\xFE Local Logon\r\n");
    if (gSessionState.checkOnly) return;
    do {
        ConsoleWriteText("\xFE Please enter your name: ");
        if (!ConsoleReadLine(gSession.callerName, static_cast<int>(kMaxText))) {
            DoorAbort("ERROR: No local keyboard to enter the name on!");
        }
    } while (gSession.callerName.empty());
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

void DoorReadConfig(int argc, char** argv) {
    if (argc < 2) {
        const std::string message = "ERROR: Config file name not specified on command line!";
        // A sysop who typed just "dalk" learns where the command line is explained.
        DoorAbort(gSessionState.checkOnly
                      ? message
                      : message + "\r\n\xFE Run \"dalk --help\" for the command line.");
    }
    const std::string name = argv[1];
    TextFile file;
    if (!OpenConfig(file, name)) DoorAbort("ERROR: Unable to open file '" + name + "'!");
    std::string kind, unused;
    TextReadLine(file, kind);
    TextReadLine(file, gSession.dropFilePath);
    TextReadLine(file, unused);
    TextReadLine(file, unused);
    TextReadField(file, gSession.lockedRate);
    if (file.failed) DoorAbort("Error in configuration file '" + name + "'!");

    if (argc >= 3 && DoorUpperCase(argv[2]) == "/L") {
        LocalLogon();
        return;
    }
    AddSeparator(gSession.dropFilePath);
    gSessionState.bbsKind = DoorUpperCase(kind);
    const BbsKind* bbs = DoorFindBbsKind(gSessionState.bbsKind);
    if (bbs == nullptr) {
        DoorAbort("Error in configuration--invalid BBS type '" + gSessionState.bbsKind + "'!");
    }
    bbs->read();
    DoorChooseLine();
    if (gSession.lockedRate != 0) {
        ConsoleWriteText("\xFE Serial port locked at: " + std::to_string(gSession.lockedRate) +
                         "\r\n");
    }
}

void DoorReadIrqParameter(int argc, char** argv) {
    if (argc < 3) return;
    int64_t value = 0;
    if (!TextToNumber(argv[2], value)) value = 0;
    gSession.nonstandardIrq = HoldInRange<int16_t>(value);
    if (gSession.nonstandardIrq < 0 || gSession.nonstandardIrq > 15) {
        DoorAbort("ERROR: Invalid Nonstandard IRQ!");
    }
}
