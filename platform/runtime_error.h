// The run-time error report: a failed read or write of one of the door's own files.
#pragma once

#include <string_view>

// DOS-style error numbers that become the exit code.
enum RuntimeErrorCode : int {
    kRuntimeFileNotFound = 2,
    kRuntimePathNotFound = 3,
    kRuntimeAccessDenied = 5,
    kRuntimeDiskRead = 100,
    kRuntimeDiskWrite = 101,
};

// Maps an errno value to the nearest DOS-style error number (fallback when errno says nothing).
int RuntimeErrorFromErrno(int err, int fallback);

// Shows "Runtime error N" with the file name on the local console and ends the program
// with exit code N after the door shutdown.
[[noreturn]] void RuntimeError(int code, std::string_view fileName);
