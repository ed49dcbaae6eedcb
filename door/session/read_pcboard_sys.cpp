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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/session/door_helpers.h"
#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/drop_file_readers.h"
#include "door/session/session_state.h"

namespace {

const DropFileKind kPcboardSys = {"PCBOARD.SYS", "ERROR reading from file: ", "!"};
const DropFileKind kUsers = {"USERS", "ERROR reading from file: ", "!"};

constexpr size_t kPcboardRecord = 128;
constexpr size_t kUsersRecord = 400;

enum class RecordRead { kOk, kCannotOpen, kCannotRead };

// Reads one whole record of size bytes at the offset of a regular file.
[[nodiscard]] RecordRead ReadRecord(const std::string& path, int64_t offset, size_t size,
                                    uint8_t* out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return RecordRead::kCannotOpen;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return RecordRead::kCannotOpen;
    }
    size_t got = 0;
    while (offset >= 0 && got < size) {
        const ssize_t n = pread(fd, out + got, size - got, static_cast<off_t>(offset) + got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return got == size ? RecordRead::kOk : RecordRead::kCannotRead;
}

int16_t Int16At(const uint8_t* record, size_t offset) {
    return static_cast<int16_t>(record[offset] | (record[offset + 1] << 8));
}

std::string TextAt(const uint8_t* record, size_t offset, size_t width) {
    return DoorTrim(std::string_view(reinterpret_cast<const char*>(record) + offset, width));
}

// Reads the record or ends the door with the file's open or read message.
void ReadOrAbort(const DropFileKind& kind, int64_t offset, size_t size, uint8_t* out) {
    const std::string path = DropFileOnDisk(kind.name);
    switch (ReadRecord(path, offset, size, out)) {
        case RecordRead::kOk: break;
        case RecordRead::kCannotOpen: DropFileCannotOpen(kind.name);
        case RecordRead::kCannotRead: DropFileReadFailed(kind);
    }
    gSessionState.filesRead.push_back(path);
}

}  // namespace

void ReadPcboardSys() {
    DropFileRequire(kPcboardSys.name);
    DropFileRequire(kUsers.name);
    uint8_t pcboard[kPcboardRecord];
    ReadOrAbort(kPcboardSys, 0, kPcboardRecord, pcboard);
    const int64_t record = Int16At(pcboard, 23);
    uint8_t user[kUsersRecord];
    ReadOrAbort(kUsers, record >= 1 ? (record - 1) * kUsersRecord : -1, kUsersRecord, user);

    gSession.comPort = static_cast<int16_t>(pcboard[125] - '0');
    int64_t speed = 0;
    gSession.baudRate =
        TextToNumber(TextAt(pcboard, 18, 5), speed) ? HoldInRange<int32_t>(speed) : 0;
    gSession.callerName = TextAt(pcboard, 84, 25);
    gSession.ansiGraphics = pcboard[11] == 'Y';
    gSession.securityLevel = user[107];
    gSession.minutesAllowed = Int16At(pcboard, 109);
}
