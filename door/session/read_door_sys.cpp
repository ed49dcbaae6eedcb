// DOOR.SYS (BBS kind GAP).
//
// LINE   READ AS                  EFFECT
// 1      text                     comPort: the fourth character (COM2: gives 2)
// 2      number, when comPort≠0   baudRate; with comPort 0 skipped and baudRate 0
// 3      skipped
// 4      number                   node (shown to watchers only)
// 5-9    skipped
// 10     text                     callerName
// 11-12  text                     location, phone: not used
// 13-14  skipped
// 15     number                   securityLevel
// 16-18  skipped
// 19     number                   minutesAllowed
// 20     text                     ansiGraphics exactly when "GR"
// 21-35  skipped
// 36     text                     alias, not used
// 37     skipped
// 38     text                     error-correcting connection, not used
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/drop_file_readers.h"

namespace {
const DropFileKind kDoorSys = {"DOOR.SYS", "ERROR: Could not read from file: ", ""};
}

SessionStatus ReadDoorSys(DropRead& read) {
    DoorSession& session = read.session;
    TextFile file;
    if (SessionStatus s = DropFileOpen(kDoorSys, read, file); !s.ok()) return s;
    std::string text;
    if (TextReadLine(file, text)) session.comPort = DropPortFromLine(text);
    if (session.comPort != 0) {
        TextReadField(file, session.baudRate);
    } else {
        TextSkipLine(file);
        session.baudRate = 0;
    }
    DropSkipLines(file, 1);
    TextReadField(file, session.node);
    DropSkipLines(file, 5);
    TextReadLine(file, session.callerName);
    TextReadLine(file, text);
    TextReadLine(file, text);
    DropSkipLines(file, 2);
    TextReadField(file, session.securityLevel);
    DropSkipLines(file, 3);
    TextReadField(file, session.minutesAllowed);
    if (TextReadLine(file, text)) session.ansiGraphics = text == "GR";
    DropSkipLines(file, 15);
    TextReadLine(file, text);
    DropSkipLines(file, 1);
    TextReadLine(file, text);
    return DropFileClose(kDoorSys, read, file);
}
