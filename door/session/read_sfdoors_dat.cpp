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
// 24     number   node number, not used
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/drop_file_readers.h"

namespace {
const DropFileKind kSfdoorsDat = {"SFDOORS.DAT", "ERROR reading from file: ", "!"};
}

void ReadSfdoorsDat() {
    TextFile file;
    DropFileOpen(kSfdoorsDat, file);
    std::string text;
    int16_t unused = 0;
    DropSkipLines(file, 1);
    TextReadLine(file, gSession.callerName);
    DropSkipLines(file, 2);
    TextReadField(file, gSession.baudRate);
    TextReadField(file, gSession.comPort);
    TextReadField(file, gSession.minutesAllowed);
    DropSkipLines(file, 2);
    if (TextReadLine(file, text)) gSession.ansiGraphics = text == "TRUE";
    TextReadField(file, gSession.securityLevel);
    DropSkipLines(file, 9);
    TextReadLine(file, text);
    DropSkipLines(file, 2);
    TextReadField(file, unused);
    DropFileClose(kSfdoorsDat, file);
}
