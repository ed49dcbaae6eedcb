// What each part of the Linux platform installs, and the few operations one part of it
// hands another; PlatformInstall (platform_linux.cpp) calls every install below.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console_share.h"

void LinuxClockInstall();
void LinuxProcessInstall();
void LinuxConsoleInstall();
void LinuxLineInstall();
void LinuxFilesInstall();
void LinuxFileReplaceInstall();

// The headless console (console_headless.cpp): installed as gConsole at start-up, and when
// chosen (then notes go to standard error unless that is the caller's line).
void LinuxConsoleHeadlessDefault();
void LinuxConsoleHeadlessInstall(bool stderrIsCallerLine);
void LinuxConsoleTellSysop(std::string_view text);

// The console share (console_share.cpp) and the watcher (console_watch.cpp).
ShareStatus LinuxShareListen(const std::string& path);
const std::string& LinuxSharePath();
size_t LinuxShareWatchers();
int LinuxShareRunShell();
void LinuxShareStop();
int LinuxConsoleWatch(const std::string& path, std::string& message);
