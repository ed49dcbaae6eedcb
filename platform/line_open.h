// Opening the caller's line from its setting, and telling what a setting or a descriptor
// names: done by the platform (Linux: platform/linux/line_open.cpp) and installed by
// PlatformInstall.
#pragma once

#include "platform/line_device.h"
#include "platform/line_setting.h"

struct LineSystem {
    LineDevice* (*open)(const LineSetting& line);
    LineHangUpKind (*hangUpKindOf)(const LineSetting& line);
    bool (*isStdio)(const LineSetting& line);
    bool (*isTerminal)(const LineSetting& line, int terminalFd);
    bool (*descriptorOpen)(int fd);
    bool (*descriptorIsSocket)(int fd);
    bool (*descriptorIsTerminal)(int fd);
};
extern LineSystem gLineSystem;

// Opens the line; nullptr when the setting names nothing that can be opened.
inline LineDevice* LineOpenSetting(const LineSetting& line) {
    return gLineSystem.open(line);
}
// The kind of the line a setting names, looked at without keeping it open.
inline LineHangUpKind LineHangUpKindOf(const LineSetting& line) {
    return gLineSystem.hangUpKindOf(line);
}
// True when the line is the door's standard input or output (also as fd:0, fd:1, or the
// device or descriptor they are open on).
inline bool LineIsStdio(const LineSetting& line) {
    return gLineSystem.isStdio(line);
}
// True when the line is the terminal open on the descriptor.
inline bool LineIsTerminal(const LineSetting& line, int terminalFd) {
    return gLineSystem.isTerminal(line, terminalFd);
}
// What a descriptor the BBS may have left open is: open at all, a socket, a terminal.
inline bool LineDescriptorOpen(int fd) {
    return gLineSystem.descriptorOpen(fd);
}
inline bool LineDescriptorIsSocket(int fd) {
    return gLineSystem.descriptorIsSocket(fd);
}
inline bool LineDescriptorIsTerminal(int fd) {
    return gLineSystem.descriptorIsTerminal(fd);
}
