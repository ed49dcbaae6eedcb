// The frame shared by the drop-file readers: find the file, open it, report failures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/session/door_session.h"
#include "door/session/session_state.h"
#include "door/session/text_file.h"

struct DropFileKind {
    const char* name;            // in capitals; found on disk in any letter case
    const char* readFailure;     // the read-failure message up to the path
    const char* readFailureEnd;  // what follows the file name in it ("" or "!")
};

// What a reader works on: the session it fills and the start-up's list of files found.
struct DropRead {
    DoorSession& session;
    SessionStart& start;
};

// The drop-file directory as messages show it: upper-cased, with its separator.
std::string DropFileShownPath(const DoorSession& session);
// The file of that name in the drop-file directory, as it is found on disk.
std::string DropFileOnDisk(const DoorSession& session, std::string_view name);
// "ERROR: " P name " not found!" unless the file exists; a named pipe under the name is
// called what it is (a directory or a file marked read-only counts as missing).
SessionStatus DropFileRequire(const DoorSession& session, std::string_view name);
// "ERROR opening file:  " P name "!".
SessionStatus DropFileCannotOpen(const DoorSession& session, std::string_view name);
// The kind's read-failure message.
SessionStatus DropFileReadFailed(const DoorSession& session, const DropFileKind& kind);

// Tests that the text drop file exists and opens it.
SessionStatus DropFileOpen(const DropFileKind& kind, DropRead& read, TextFile& file);
// The kind's read-failure message when a read of the file failed.
SessionStatus DropFileClose(const DropFileKind& kind, const DropRead& read, const TextFile& file);

// Passes over count lines.
void DropSkipLines(TextFile& file, int count);
// The port of a line such as COM2: its fourth character as a digit; anything else is 0.
int16_t DropPortFromLine(std::string_view line);
