// The run-time error report for the door's own files.
#include "platform/runtime_error.h"

#include <cerrno>
#include <string>

#include "platform/console.h"
#include "platform/process.h"

int RuntimeErrorFromErrno(int err, int fallback) {
    switch (err) {
        case ENOENT: return kRuntimeFileNotFound;
        case ENOTDIR: return kRuntimePathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return kRuntimeAccessDenied;
        default: return fallback;
    }
}

void RuntimeError(int code, std::string_view fileName) {
    std::string text = "Runtime error " + std::to_string(code);
    if (!fileName.empty()) text += " (" + std::string(fileName) + ")";
    text += "\r\n";
    ConsoleWriteText("\r\n");
    ConsoleWriteText(text);
    ConsoleNoteForAfterEnd(text);
    ProcessEnd(code);
}
