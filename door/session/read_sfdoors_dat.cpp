// SFDOORS.DAT (BBS kind SF).
//
// LINE   READ AS  EFFECT
// 1      skipped
// 2      text     callerName
// 3-4    skipped
// 5      number   baudRate
// 6      number   comPort
// 7      number   minutesAllowed
// 8-9    skipped
// 10     text     ansiGraphics exactly when "TRUE"
// 11     number   securityLevel
// 12-20  skipped
// 21     text     error-correcting connection, not used
// 22-23  skipped
// 24     number   node (shown to watchers only)
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/drop_file_readers.h"

namespace {
const DropFileKind kSfdoorsDat = {"SFDOORS.DAT", "ERROR reading from file: ", "!"};
}

SessionStatus ReadSfdoorsDat(DropRead& read) {
    DoorSession& session = read.session;
    TextFile file;
    if (SessionStatus s = DropFileOpen(kSfdoorsDat, read, file); !s.ok()) return s;
    std::string text;
    DropSkipLines(file, 1);
    TextReadLine(file, session.callerName);
    DropSkipLines(file, 2);
    TextReadField(file, session.baudRate);
    TextReadField(file, session.comPort);
    TextReadField(file, session.minutesAllowed);
    DropSkipLines(file, 2);
    if (TextReadLine(file, text)) session.ansiGraphics = text == "TRUE";
    TextReadField(file, session.securityLevel);
    DropSkipLines(file, 9);
    TextReadLine(file, text);
    DropSkipLines(file, 2);
    TextReadField(file, session.node);
    return DropFileClose(kSfdoorsDat, read, file);
}
