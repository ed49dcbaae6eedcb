// The caller's line as a setting names it: "stdio", "fd:N", "tcp:HOST:PORT" or a device
// path, each perhaps followed by ",telnet".
#pragma once

#include <string>
#include <string_view>

enum class LineSettingKind {
    None,        // no line named
    Stdio,       // the door's standard input and output
    Descriptor,  // a descriptor left open by the BBS
    Tcp,         // a connection back to HOST:PORT
    Device,      // a serial device, a USB adapter or a pty
    Invalid,     // "fd:" without a descriptor number, "tcp:" without a port
};

struct LineSetting {
    LineSettingKind kind = LineSettingKind::None;
    int fd = -1;          // Descriptor
    std::string address;  // Device: the path; Tcp: HOST:PORT as written
    bool telnet = false;  // the stream carries telnet commands
    std::string text;     // the setting as written, for messages
};

// Reads a line setting; an empty text names no line.
LineSetting LineSettingParse(std::string_view text);
