// The frame shared by the drop-file readers.
#include "door/session/drop_file.h"

#include "door/session/door_helpers.h"
#include "platform/file_access.h"
#include "platform/files.h"

std::string DropFileShownPath(const DoorSession& session) {
    return DoorUpperCase(session.dropFilePath);
}

std::string DropFileOnDisk(const DoorSession& session, std::string_view name) {
    // Path and name are simply joined, so dropFilePath must already end in its separator;
    // AddSeparator in door_config.cpp sees to that before a reader runs.
    return FilesResolve(FilesDosToUnix(session.dropFilePath + std::string(name)));
}

SessionStatus DropFileRequire(const DoorSession& session, std::string_view name) {
    if (DoorFileExists(session.dropFilePath + std::string(name))) return {};
    const std::string shown = "ERROR: " + DropFileShownPath(session) + std::string(name);
    const std::string onDisk = DropFileOnDisk(session, name);
    // Only the wording depends on this test: DoorFileExists has already refused the pipe, before
    // DropFileOpen could open it and block waiting for a writer.
    if (FileAccessIsFifo(onDisk)) return {shown + " is a named pipe (FIFO), not a file!"};
    return {shown + " not found!"};
}

SessionStatus DropFileCannotOpen(const DoorSession& session, std::string_view name) {
    return {"ERROR opening file:  " + DropFileShownPath(session) + std::string(name) + "!"};
}

SessionStatus DropFileReadFailed(const DoorSession& session, const DropFileKind& kind) {
    return {std::string(kind.readFailure) + DropFileShownPath(session) + kind.name +
            kind.readFailureEnd};
}

SessionStatus DropFileOpen(const DropFileKind& kind, DropRead& read, TextFile& file) {
    if (SessionStatus s = DropFileRequire(read.session, kind.name); !s.ok()) return s;
    const std::string path = DropFileOnDisk(read.session, kind.name);
    if (!TextFileOpen(file, path)) return DropFileCannotOpen(read.session, kind.name);
    // Noted only after the open succeeded, so a file that was refused is not listed.
    read.start.filesRead.push_back(path);
    return {};
}

SessionStatus DropFileClose(const DropFileKind& kind, const DropRead& read, const TextFile& file) {
    // The readers ignore most results of their single reads and ask once here, so a failure can
    // leave the session partly filled.
    if (file.failed) return DropFileReadFailed(read.session, kind);
    return {};
}

void DropSkipLines(TextFile& file, int count) {
    for (int i = 0; i < count; ++i) TextSkipLine(file);
}

int16_t DropPortFromLine(std::string_view line) {
    // The length test guards line[3]. One digit is taken: "COM2" gives 2, "COM12" gives 1, "COM"
    // gives 0.
    if (line.size() < 4 || line[3] < '0' || line[3] > '9') return 0;
    return static_cast<int16_t>(line[3] - '0');
}
