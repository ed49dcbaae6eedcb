// CHAIN.TXT (BBS kind WWIV).
//
// LINE   READ AS  EFFECT
// 1      skipped
// 2      text     alias, not used
// 3      text     callerName
// 4-10   skipped
// 11     number   securityLevel
// 12-13  skipped
// 14     text     ansiGraphics exactly when "1"
// 15     skipped
// 16     number   seconds left; minutesAllowed is that divided by 60, towards zero
// 17-19  skipped
// 20     number   baudRate (0 local)
// 21     number   comPort
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/drop_file_readers.h"

namespace {
const DropFileKind kChainTxt = {"CHAIN.TXT", "ERROR reading from file: ", "!"};
}

SessionStatus ReadChainTxt(DropRead& read) {
    DoorSession& session = read.session;
    TextFile file;
    if (SessionStatus s = DropFileOpen(kChainTxt, read, file); !s.ok()) return s;
    std::string text;
    DropSkipLines(file, 1);
    TextReadLine(file, text);
    TextReadLine(file, session.callerName);
    DropSkipLines(file, 7);
    TextReadField(file, session.securityLevel);
    DropSkipLines(file, 2);
    if (TextReadLine(file, text)) session.ansiGraphics = text == "1";
    DropSkipLines(file, 1);
    int32_t seconds = 0;
    if (TextReadField(file, seconds)) session.minutesAllowed = HoldInRange<int16_t>(seconds / 60);
    DropSkipLines(file, 3);
    TextReadField(file, session.baudRate);
    TextReadField(file, session.comPort);
    return DropFileClose(kChainTxt, read, file);
}
