// The run-time error report: a failed read or write of one of the door's own files.
#pragma once

#include <string_view>

#include "platform/dos_error.h"

// Shows "Runtime error N" with the file name on the local console and ends the program
// with exit code N after the door shutdown.
[[noreturn]] void RuntimeError(int code, std::string_view fileName);
