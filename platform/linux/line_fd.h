// The caller's line on a descriptor: a serial device with modem lines, a terminal without
// them (a pty), a socket, or a pipe. One line is open at a time.
#pragma once

#include <termios.h>

#include "platform/line_device.h"

enum class LineKind { kSerial, kTerminal, kSocket, kStream };

// Takes over the descriptors (in and out differ only for stdio): raw mode on a terminal,
// non-blocking, SIGHUP noted as carrier loss, SIGPIPE ignored. ownsFd: close() closes it.
LineDevice* LineFdStart(int in, int out, bool ownsFd, bool isStdio);
// The kind of the open line (tests and --check), and of any open descriptor.
LineKind LineFdKind();
LineKind LineFdKindOf(int fd);

// Terminal settings: raw 8N1 with the modem lines counted (CLOCAL off) and DTR kept when
// the descriptor closes (HUPCL off); the nearest termios speed to a rate; a line-control
// byte as word length, stop bits and parity.
void LineTermiosRaw(termios& t, bool modemLines);
speed_t LineTermiosSpeed(long bitsPerSecond);
void LineTermiosFormat(termios& t, unsigned char lineControl);
