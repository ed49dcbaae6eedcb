// PCBOARD.SYS and USERS (BBS kind PCB): binary files, numbers little-endian.
//
// PCBOARD.SYS, the first 128 bytes:
// OFFSET  SIZE  MEANING                                     EFFECT
// 11      1     graphics flag                               ansiGraphics exactly when "Y"
// 18      5     connect speed as text, or "Local"           baudRate: trimmed, converted, else 0
// 23      2     the caller's USERS record, signed, from 1   selects the record
// 84      25    the caller's name, blank-padded             callerName, trimmed
// 109     2     minutes left, signed                        minutesAllowed
// 125     1     port as an ASCII digit                      comPort = byte - 48
//
// USERS, records of 400 bytes; record R starts at (R - 1) * 400:
// OFFSET  SIZE  MEANING                                     EFFECT
// 107     1     security level, unsigned                    securityLevel (0 to 255)
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/drop_file_readers.h"
#include "door/session/session_state.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

const DropFileKind kPcboardSys = {"PCBOARD.SYS", "ERROR reading from file: ", "!"};
const DropFileKind kUsers = {"USERS", "ERROR reading from file: ", "!"};

constexpr size_t kPcboardRecord = 128;
constexpr size_t kUsersRecord = 400;

int16_t Int16At(const uint8_t* record, size_t offset) {
    return static_cast<int16_t>(record[offset] | (record[offset + 1] << 8));
}

std::string TextAt(const uint8_t* record, size_t offset, size_t width) {
    return std::string(
        TextTrimBlanks(std::string_view(reinterpret_cast<const char*>(record) + offset, width)));
}

// Reads the record, else gives the file's open or read message.
SessionStatus ReadRecordOf(const DropFileKind& kind, DropRead& read, int64_t offset, size_t size,
                           uint8_t* out) {
    const std::string path = DropFileOnDisk(read.session, kind.name);
    switch (FilesReadRecord(path, offset, size, out)) {
        case FilesRecord::Ok: break;
        case FilesRecord::CannotOpen: return DropFileCannotOpen(read.session, kind.name);
        case FilesRecord::Short: return DropFileReadFailed(read.session, kind);
    }
    read.start.filesRead.push_back(path);
    return {};
}

}  // namespace

SessionStatus ReadPcboardSys(DropRead& read) {
    DoorSession& session = read.session;
    if (SessionStatus s = DropFileRequire(session, kPcboardSys.name); !s.ok()) return s;
    if (SessionStatus s = DropFileRequire(session, kUsers.name); !s.ok()) return s;
    uint8_t pcboard[kPcboardRecord];
    if (SessionStatus s = ReadRecordOf(kPcboardSys, read, 0, kPcboardRecord, pcboard); !s.ok()) {
        return s;
    }
    const int64_t record = Int16At(pcboard, 23);
    const int64_t offset = record >= 1 ? (record - 1) * int64_t{kUsersRecord} : -1;
    uint8_t user[kUsersRecord];
    if (SessionStatus s = ReadRecordOf(kUsers, read, offset, kUsersRecord, user); !s.ok()) {
        return s;
    }

    session.comPort = static_cast<int16_t>(pcboard[125] - '0');
    int64_t speed = 0;
    session.baudRate =
        TextToNumber(TextAt(pcboard, 18, 5), speed) ? HoldInRange<int32_t>(speed) : 0;
    session.callerName = TextAt(pcboard, 84, 25);
    session.ansiGraphics = pcboard[11] == 'Y';
    session.securityLevel = user[107];
    session.minutesAllowed = Int16At(pcboard, 109);
    return {};
}
