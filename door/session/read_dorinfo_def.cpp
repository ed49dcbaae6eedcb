// DORINFO1.DEF (BBS kind RBBS).
//
// LINE  READ AS  EFFECT
// 1-3   skipped
// 4     text     comPort: the fourth character (COM1 gives 1)
// 5     number   baudRate: the leading token of "2400 BAUD,N,8,1"
// 6     skipped
// 7     text     first name
// 8     text     last name; callerName is line 7, a blank, line 8 (at most 255 characters)
// 9     text     location, not used
// 10    text     ansiGraphics exactly when "1"
// 11    number   securityLevel
// 12    number   minutesAllowed
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/drop_file_readers.h"

namespace {
const DropFileKind kDorinfoDef = {"DORINFO1.DEF", "ERROR reading from file: ", ""};
}

SessionStatus ReadDorinfoDef(DropRead& read) {
    DoorSession& session = read.session;
    TextFile file;
    if (SessionStatus s = DropFileOpen(kDorinfoDef, read, file); !s.ok()) return s;
    std::string text;
    DropSkipLines(file, 3);
    if (TextReadLine(file, text)) session.comPort = DropPortFromLine(text);
    TextReadField(file, session.baudRate);
    DropSkipLines(file, 1);
    std::string first, last;
    if (TextReadLine(file, first) && TextReadLine(file, last)) {
        session.callerName = (first + " " + last).substr(0, kMaxText);
    }
    TextReadLine(file, text);
    if (TextReadLine(file, text)) session.ansiGraphics = text == "1";
    TextReadField(file, session.securityLevel);
    TextReadField(file, session.minutesAllowed);
    return DropFileClose(kDorinfoDef, read, file);
}
