// The watcher on Linux: what PlatformInstall puts in gConsoleShare.watch.
#pragma once

#include <string>

int LinuxConsoleWatch(const std::string& path, std::string& message);
