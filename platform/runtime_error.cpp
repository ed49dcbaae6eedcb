// The run-time error report for the door's own files.
#include "platform/runtime_error.h"

#include <cerrno>
#include <string>

#include "platform/console.h"
#include "platform/process.h"

// Code 2 with file A.DAT gives "Runtime error 2 (A.DAT)"; an empty name drops the brackets.
// ProcessEnd comes last because it never returns.
void RuntimeError(int code, std::string_view fileName) {
    std::string text = "Runtime error " + std::to_string(code);
    if (!fileName.empty()) text += " (" + std::string(fileName) + ")";
    text += "\r\n";
    ConsoleWriteText("\r\n");
    ConsoleWriteText(text);
    ConsoleNoteForAfterEnd(text);
    ProcessEnd(code);
}
