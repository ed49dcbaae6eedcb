// CALLINFO.BBS (BBS kind WC).
//
// LINE   READ AS                       EFFECT
// 1      text                          callerName
// 2      text, converted (else 0)      baudRate by the speed-code table below
// 3      text                          location, not used
// 4      number                        securityLevel
// 5      number                        minutesAllowed
// 6      text                          ansiGraphics exactly when "COLOR"
// 7-16   skipped
// 17     text                          phone, not used
// 18-28  skipped
// 29     text                          comPort: the fourth character (COM1 gives 1)
// 30-32  skipped
// 33     text                          connection type, not used
// 34     skipped
// 35     number                        node (shown to watchers only)
//
// Speed codes: 0 2400, 1 300, 2 1200, 3 9600, 4 19200, 5 local (0); any other code leaves
// baudRate as it was.
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/drop_file_readers.h"

namespace {

const DropFileKind kCallinfoBbs = {"CALLINFO.BBS", "ERROR reading from file: ", "!"};

constexpr int32_t kSpeedCodes[] = {2400, 300, 1200, 9600, 19200, 0};

void ApplySpeedCode(DoorSession& session, const std::string& text) {
    int64_t code = 0;
    if (!TextToNumber(text, code)) code = 0;
    if (code >= 0 && code < static_cast<int64_t>(std::size(kSpeedCodes))) {
        session.baudRate = kSpeedCodes[code];
    }
}

}  // namespace

SessionStatus ReadCallinfoBbs(DropRead& read) {
    DoorSession& session = read.session;
    TextFile file;
    if (SessionStatus s = DropFileOpen(kCallinfoBbs, read, file); !s.ok()) return s;
    std::string text;
    TextReadLine(file, session.callerName);
    if (TextReadLine(file, text)) ApplySpeedCode(session, text);
    TextReadLine(file, text);
    TextReadField(file, session.securityLevel);
    TextReadField(file, session.minutesAllowed);
    if (TextReadLine(file, text)) session.ansiGraphics = text == "COLOR";
    DropSkipLines(file, 10);
    TextReadLine(file, text);
    DropSkipLines(file, 11);
    if (TextReadLine(file, text)) session.comPort = DropPortFromLine(text);
    DropSkipLines(file, 3);
    TextReadLine(file, text);
    DropSkipLines(file, 1);
    TextReadField(file, session.node);
    return DropFileClose(kCallinfoBbs, read, file);
}
