// The console with no terminal on Linux.
#pragma once

#include <string_view>

// Installs the headless console as gConsole (the console until one is chosen).
void LinuxConsoleHeadlessDefault();
// Chooses the headless console; notes for after the end go to standard error unless that
// is the caller's line.
void LinuxConsoleHeadlessInstall(bool stderrIsCallerLine);
// Tells the sysop on the screen, and on standard error as well when headless.
void LinuxConsoleTellSysop(std::string_view text);
