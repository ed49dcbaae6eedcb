// Opening the caller's line from its setting, and telling what a setting or a descriptor
// names: done by the platform (Linux: platform/linux/line_open.cpp) and installed by
// PlatformInstall.
#pragma once

#include <string>

#include "platform/line_device.h"
#include "platform/line_setting.h"

struct LineSystem {
    LineDevice* (*open)(const LineSetting& line);
    std::string (*openProblem)(const LineSetting& line, int openError);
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
// Why this user could not open the line the setting names, found out without opening a
// device or connecting: empty when nothing stands in the way that can be seen beforehand.
// openError, when not 0, is the error of an open that failed: its text is the reason when
// nothing else explains it.
inline std::string LineOpenProblem(const LineSetting& line, int openError = 0) {
    return gLineSystem.openProblem(line, openError);
}
// The kind of the line a setting names, looked at without opening a device: opening a
// serial port raises DTR and closing it drops DTR, which a modem takes for a hang-up
// (Linux: by the device's type and major number).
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
