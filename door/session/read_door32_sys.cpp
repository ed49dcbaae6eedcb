// DOOR32.SYS (BBS kind DOOR32).
//
// LINE  READ AS  EFFECT
// 1     number   comm type: 0 local, 1 serial, 2 telnet
// 2     number   comm handle: the caller's descriptor, or -1
// 3     number   baudRate (for a remote session)
// 4     text     BBS id, not used
// 5     number   user record, not used
// 6     text     callerName (the real name)
// 7     text     alias, not used
// 8     number   securityLevel
// 9     number   minutesAllowed
// 10    number   emulation: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP...; ansiGraphics from 1 up
// 11    number   node (shown to watchers only)
// The comm type and handle choose the caller's line (line_choice.cpp).
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/drop_file_readers.h"
#include "door/session/line_choice.h"

namespace {
const DropFileKind kDoor32Sys = {"DOOR32.SYS", "ERROR reading from file: ", "!"};
}

SessionStatus ReadDoor32Sys(DropRead& read) {
    DoorSession& session = read.session;
    TextFile file;
    if (SessionStatus s = DropFileOpen(kDoor32Sys, read, file); !s.ok()) return s;
    std::string text;
    int32_t commType = 0, handle = -1, rate = 0, unused = 0;
    int16_t emulation = 0;
    TextReadField(file, commType);
    TextReadField(file, handle);
    TextReadField(file, rate);
    TextReadLine(file, text);
    TextReadField(file, unused);
    TextReadLine(file, session.callerName);
    TextReadLine(file, text);
    TextReadField(file, session.securityLevel);
    TextReadField(file, session.minutesAllowed);
    if (TextReadField(file, emulation)) session.ansiGraphics = emulation >= 1;
    int32_t node = 0;
    TextReadField(file, node);
    session.node = node > 0 && node <= 0x7FFF ? static_cast<int16_t>(node) : 0;
    if (SessionStatus s = DropFileClose(kDoor32Sys, read, file); !s.ok()) return s;
    DoorLineFromDoor32(session, commType, handle, rate);
    return {};
}
