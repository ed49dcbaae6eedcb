// The termios settings of a serial line or terminal on Linux.
#pragma once

#include <termios.h>

// Raw 8N1 with the modem lines counted (CLOCAL off) and DTR kept when the descriptor closes
// (HUPCL off); the nearest termios speed to a rate; a line-control byte as word length,
// stop bits and parity.
void LineTermiosRaw(termios& t, bool modemLines);
speed_t LineTermiosSpeed(long bitsPerSecond);
void LineTermiosFormat(termios& t, unsigned char lineControl);
