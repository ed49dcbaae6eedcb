// The console share on a Unix socket on Linux: what PlatformInstall puts in gConsoleShare.
#pragma once

#include <cstddef>
#include <string>

#include "platform/console_share.h"

ShareStatus LinuxShareListen(const std::string& path);
const std::string& LinuxSharePath();
size_t LinuxShareWatchers();
int LinuxShareRunShell();
void LinuxShareStop();
