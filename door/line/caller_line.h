// The caller's line as one value: the driver's port and receive ring, the output gathered
// for it and the state of its flow, the telnet layer and the caller's character set. The
// line layer owns it and reaches it through gCallerLine alone; ComOpen starts it afresh.
#pragma once

#include <cstdint>
#include <string>

#include "platform/line_device.h"
#include "platform/utf8.h"

// The driver's port (serial_port.cpp).
constexpr int kRxRingSize = 1024;

struct SerialPort {
    bool portOpen = false;
    uint16_t portBase = 0;
    uint8_t portVector = 0;
    uint8_t picMask = 0;
    uint16_t picBase = 0x20;
    bool slavePic = false;
    uint8_t rxBuffer[kRxRingSize] = {};
    uint16_t rxHead = 0;
    uint16_t rxTail = 0;
    bool ctsFlowControl = true;
    bool xonXoffFlowControl = true;
    bool xoffReceived = false;
    uint16_t divisor = 0;
    uint8_t lineControl = kLineWordLength;  // 8N1
    uint8_t fifoControl = 0;
};
// The telnet layer's parser (telnet.cpp).
struct TelnetState {
    bool on = false;
    bool paused = false;  // a transfer program has the line: bytes pass untouched
    uint8_t phase = 0;    // where the parser stands inside a command (see telnet.cpp)
    uint8_t verb = 0;     // WILL, WONT, DO or DONT waiting for its option byte
    bool afterCr = false;
    bool peerBinary = false;    // the caller sends binary (agreed TRANSMIT-BINARY)
    bool doorBinary = false;    // the door sends binary
    uint8_t answered[32] = {};  // options already answered, one bit each
};
// The caller's character set and the UTF-8 decoder between reads (charset.cpp).
enum class LineCharset : uint8_t { kCp437, kUtf8 };

struct CharsetState {
    LineCharset charset = LineCharset::kCp437;
    Utf8Decoder decoder;
    uint8_t lateReports = 0;  // cursor reports still owed by a probe that gave up on them
};
struct CallerLine {
    SerialPort port;
    std::string output;         // gathered output, flushed before waits
    int ahead = -1;             // a data byte read past a full ring, next in line for it
    bool flushing = false;      // ComFlush is running (a telnet answer may join the output)
    bool stalled = false;       // the caller took no output for a whole minute: the call is over
    int64_t stallSinceMs = -1;  // output has waited without progress since then (-1: it has not)
    std::string translated;     // where ComSendText translates a text (kept: no allocation each)
    TelnetState telnet;
    CharsetState charset;
};
extern CallerLine gCallerLine;
