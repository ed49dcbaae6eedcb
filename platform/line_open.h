// Opening the caller's line on Linux from its description: a device path, "stdio",
// "fd:N" or "tcp:HOST:PORT", each perhaps followed by ",telnet" (the telnet layer above
// the device takes that part; the device ignores it).
#pragma once

#include <string>
#include <string_view>

#include "platform/line_device.h"

// The line the session chose (empty: the port's own line); the next open uses it.
void LineSetSpec(std::string_view lineName);
// The description of port n's line: the chosen one, else DALK_COM<n>, else /dev/ttyS(n-1).
std::string LineSpecForPort(int port);
// Opens a description; nullptr when it names nothing that can be opened.
LineDevice* LineOpenSpec(std::string_view lineName);
// The Linux way of opening port n (the default of gLineOpen).
LineDevice* LinuxLineOpen(int port);
