// The console share on a Unix socket on Linux: what PlatformInstall puts in gConsoleShare.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console_share.h"

std::string LinuxShareDefaultName(std::string_view base);
void LinuxShareClearGone(std::string_view base);
ShareStatus LinuxShareListen(const std::string& path);
void LinuxShareDescribeWith(ShareAbout (*describe)());
size_t LinuxShareWatchers();
int LinuxShareRunShell();
void LinuxShareStop();
