// The frame shared by the drop-file readers: find the file, open it, report failures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/session/text_file.h"

struct DropFileKind {
    const char* name;            // in capitals; found on disk in any letter case
    const char* readFailure;     // the read-failure message up to the path
    const char* readFailureEnd;  // what follows the file name in it ("" or "!")
};

// The drop-file directory as messages show it: upper-cased, with its separator.
std::string DropFileShownPath();
// The file of that name in the drop-file directory, as it is found on disk.
std::string DropFileOnDisk(std::string_view name);
// Ends the door with "ERROR: " P name " not found!" unless the file exists.
void DropFileRequire(std::string_view name);
// Ends the door with "ERROR opening file:  " P name "!".
[[noreturn]] void DropFileCannotOpen(std::string_view name);
// Ends the door with the kind's read-failure message.
[[noreturn]] void DropFileReadFailed(const DropFileKind& kind);

// Tests that the text drop file exists and opens it; ends the door when either fails.
void DropFileOpen(const DropFileKind& kind, TextFile& file);
// Ends the door with the kind's read-failure message when a read of the file failed.
void DropFileClose(const DropFileKind& kind, const TextFile& file);

// Passes over count lines.
void DropSkipLines(TextFile& file, int count);
// The port of a line such as COM2: its fourth character as a digit; anything else is 0.
int16_t DropPortFromLine(std::string_view line);
