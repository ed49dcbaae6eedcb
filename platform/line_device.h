// The caller's line as the operating system offers it: a serial device, a socket,
// a pipe or a pty. Linux: platform/linux/line_*.cpp. Tests: a scripted double.
#pragma once

#include <cstdint>

#include "platform/line_setting.h"

// The line-control byte's bits, as a UART's line-control register has them: the word
// length (0 to 3 for 5 to 8 bits), two stop bits, parity on, even parity.
constexpr uint8_t kLineWordLength = 0x03;
constexpr uint8_t kLineTwoStopBits = 0x04;
constexpr uint8_t kLineParityOn = 0x08;
constexpr uint8_t kLineParityEven = 0x10;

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

// (The kind of the line a setting names, and why it could not be opened: LineHangUpKindOf
// and LineOpenProblem in platform/line_open.h.)

// The open line, or nullptr while no line is open.
extern LineDevice* gLineDevice;

// Opens the line a setting names (PlatformInstall puts LineOpenSetting here; tests install a
// double). Returns nullptr when it cannot be opened.
extern LineDevice* (*gLineOpen)(const LineSetting& line);
