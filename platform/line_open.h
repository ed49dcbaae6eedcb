// Opening the caller's line on Linux from its setting, and telling whether a setting
// names the door's own standard input and output.
#pragma once

#include "platform/line_device.h"
#include "platform/line_setting.h"

// Opens the line; nullptr when the setting names nothing that can be opened.
LineDevice* LineOpenSetting(const LineSetting& line);
// True when the line is the door's standard input or output (also as fd:0, fd:1, or the
// device or descriptor they are open on).
bool LineIsStdio(const LineSetting& line);
// True when the line is the terminal open on the descriptor.
bool LineIsTerminal(const LineSetting& line, int terminalFd);
// What a descriptor the BBS may have left open is: open at all, a socket, a terminal.
bool LineDescriptorOpen(int fd);
bool LineDescriptorIsSocket(int fd);
bool LineDescriptorIsTerminal(int fd);
