// The frame shared by the drop-file readers.
#include "door/session/drop_file.h"

#include "door/door_start.h"
#include "door/session/door_helpers.h"
#include "door/session/door_session.h"
#include "door/session/session_state.h"
#include "platform/files.h"

std::string DropFileShownPath() {
    return DoorUpperCase(gSession.dropFilePath);
}

std::string DropFileOnDisk(std::string_view name) {
    return FilesResolve(FilesDosToUnix(gSession.dropFilePath + std::string(name)));
}

void DropFileRequire(std::string_view name) {
    if (!DoorFileExists(gSession.dropFilePath + std::string(name))) {
        DoorAbort("ERROR: " + DropFileShownPath() + std::string(name) + " not found!");
    }
}

void DropFileCannotOpen(std::string_view name) {
    DoorAbort("ERROR opening file:  " + DropFileShownPath() + std::string(name) + "!");
}

void DropFileReadFailed(const DropFileKind& kind) {
    DoorAbort(std::string(kind.readFailure) + DropFileShownPath() + kind.name +
              kind.readFailureEnd);
}

void DropFileOpen(const DropFileKind& kind, TextFile& file) {
    DropFileRequire(kind.name);
    const std::string path = DropFileOnDisk(kind.name);
    if (!TextFileOpen(file, path)) DropFileCannotOpen(kind.name);
    gSessionState.filesRead.push_back(path);
}

void DropFileClose(const DropFileKind& kind, const TextFile& file) {
    if (file.failed) DropFileReadFailed(kind);
}

void DropSkipLines(TextFile& file, int count) {
    for (int i = 0; i < count; ++i) TextSkipLine(file);
}

int16_t DropPortFromLine(std::string_view line) {
    if (line.size() < 4 || line[3] < '0' || line[3] > '9') return 0;
    return static_cast<int16_t>(line[3] - '0');
}
