// The caller's line as the operating system offers it: a serial device, a socket,
// a pipe or a pty. Linux: platform/linux/line_*.cpp. Tests: a scripted double.
#pragma once

#include <cstdint>
#include <string>

#include "platform/line_setting.h"

struct LineDevice {
    // Reads what is available without blocking: >0 bytes read, 0 nothing there,
    // -1 the peer hung up or the descriptor failed (carrier gone).
    int (*read)(uint8_t* buffer, int capacity);
    // Writes without blocking: bytes taken (0 when the kernel buffer is full), -1 on failure.
    int (*write)(const uint8_t* data, int length);
    // Blocks until the line can take output or the timeout passes.
    bool (*waitWritable)(int timeoutMs);
    bool (*carrier)();
    bool (*cts)();
    void (*setDtr)(bool on);
    // Speed in bit/s (115200 div divisor) and the line-control byte (word length,
    // stop bits, parity) as the driver computes them; no effect on sockets and pipes.
    void (*setSpeed)(long bitsPerSecond);
    void (*setLineControl)(uint8_t lineControl);
    // Descriptors: to poll for input, and to hand to a child program (-1 none).
    int (*inputFd)();
    int (*outputFd)();
    // Releases the line; a serial device keeps DTR raised, a socket stays connected.
    void (*close)();
    // True when the line has modem lines the door can read and set (a serial device): it
    // is hung up by dropping DTR. Any other line is hung up by hangUp.
    bool (*hasModemLines)();
    // Ends the connection the way this line ends, at once: a socket is shut down, a
    // terminal or pipe is let go (the door's standard descriptors then read /dev/null).
    // The carrier is gone afterwards.
    void (*hangUp)();
};

// What a line is, as far as hanging it up goes: a serial device with modem lines, a
// socket, a terminal without modem lines (a pty), a pipe or file; unknown when the setting
// names nothing that can be looked at now.
enum class LineHangUpKind { kModem, kSocket, kTerminal, kPipe, kUnknown };

// The kind of the line a setting names, looked at without opening a device: opening a
// serial port raises DTR and closing it drops DTR, which a modem takes for a hang-up
// (Linux: line_open.cpp, by the device's type and major number).
LineHangUpKind LineHangUpKindOf(const LineSetting& line);
// Why this user could not open the line the setting names, found out without opening a
// device or connecting: empty when nothing stands in the way that can be seen beforehand.
// openError, when not 0, is the error of an open that failed: its text is the reason when
// nothing else explains it.
std::string LineOpenProblem(const LineSetting& line, int openError = 0);

// The open line, or nullptr while no line is open.
extern LineDevice* gLineDevice;

// Opens the line a setting names (Linux: LineOpenSetting; tests install a double). Returns
// nullptr when it cannot be opened.
extern LineDevice* (*gLineOpen)(const LineSetting& line);
