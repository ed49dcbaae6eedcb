// The caller's line on a descriptor: a serial device with modem lines, a terminal without
// them (a pty), a socket, or a pipe. One line is open at a time.
#pragma once

#include "platform/line_device.h"
#include "platform/linux/line_termios.h"

enum class LineKind { kSerial, kTerminal, kSocket, kStream };

// Takes over the descriptors (in and out differ only for stdio): raw mode on a terminal,
// non-blocking, SIGHUP noted as carrier loss, SIGPIPE ignored. ownsFd: close() closes it.
LineDevice* LineFdStart(int in, int out, bool ownsFd, bool isStdio);
// The kind of the open line (tests and --check), and of any open descriptor.
LineKind LineFdKind();
LineKind LineFdKindOf(int fd);
