// TRIBBS.SYS (BBS kind TRIBBS).
//
// LINE   READ AS  EFFECT
// 1      skipped
// 2      text     callerName
// 3      skipped
// 4      number   securityLevel
// 5      skipped
// 6      text     ansiGraphics exactly when "Y"
// 7      number   minutesAllowed
// 8-10   skipped
// 11     number   node (shown to watchers only)
// 12     number   comPort
// 13     number   baudRate (0 local, even with a port)
// 14-15  skipped
// 16     text     error-correcting connection, not used
// 17-18  skipped
// 19     text     alias, not used
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/drop_file_readers.h"

namespace {
const DropFileKind kTribbsSys = {"TRIBBS.SYS", "ERROR reading from file: ", "!"};
}

SessionStatus ReadTribbsFile(DropRead& read) {
    DoorSession& session = read.session;
    TextFile file;
    if (SessionStatus s = DropFileOpen(kTribbsSys, read, file); !s.ok()) return s;
    std::string text;
    DropSkipLines(file, 1);
    TextReadLine(file, session.callerName);
    DropSkipLines(file, 1);
    TextReadField(file, session.securityLevel);
    DropSkipLines(file, 1);
    if (TextReadLine(file, text)) session.ansiGraphics = text == "Y";
    TextReadField(file, session.minutesAllowed);
    DropSkipLines(file, 3);
    TextReadField(file, session.node);
    TextReadField(file, session.comPort);
    TextReadField(file, session.baudRate);
    DropSkipLines(file, 2);
    TextReadLine(file, text);
    DropSkipLines(file, 2);
    TextReadLine(file, text);
    return DropFileClose(kTribbsSys, read, file);
}
