// The main menu's screen files, for ANSI and for plain-text callers (shown by the program
// body, looked at by --check).
#pragma once

constexpr const char* kMenuScreenAnsi = "DALK.ANS";
constexpr const char* kMenuScreenPlain = "DALK.ASC";
