// The serial port driver: the caller's line with a 1024-byte receive ring, flow control
// on output, DTR and carrier.
#pragma once

#include <cstdint>
#include <string_view>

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
    uint8_t lineControl = 0x03;
    uint8_t fifoControl = 0;
};
extern SerialPort gPort;

#include "platform/line_setting.h"

// Opens port n (1 to 4) on the line named, with the interrupt line of a non-standard port
// (0 for the standard one); the port stays closed when the line cannot be opened.
void ComOpen(int16_t port, const LineSetting& line, int16_t nonstandardIrq);
void ComClose();
void ComSetBaud(int32_t rate);
void ComSetLine(int16_t dataBits, int16_t parity, int16_t stopBits);
void ComSetParams(int32_t rate, int16_t dataBits, int16_t parity, int16_t stopBits);
void ComSetFifo(int16_t triggerLevel);
bool ComCharReady();
uint16_t ComReadChar();
// Puts received bytes back in front of the ring, to be read again first (keys a probe of
// the terminal read past); what finds no room is dropped.
void ComPutBack(std::string_view bytes);
bool ComCarrier();
void ComSetDtr(bool on);
// True when the open line has modem lines (a serial device): DTR and the modem hang it up.
bool ComHasModemLines();
// Ends the connection the line's own way (socket shut down, pty or pipe let go), output
// flushed first; the carrier is gone afterwards.
void ComHangUp();
void ComSendChar(uint8_t b);
void ComSendString(std::string_view text);
// Sends a text of the door in the caller's character set (see door/line/charset.h).
void ComSendText(std::string_view text);
// Hands gathered output to the line (before every wait, child program and exit).
void ComFlush();
// Blocks until the line may have input, a key comes, the line hangs up or the timeout
// passes (kWaitForever: none), with output flushed and the screen up to date; keys typed
// meanwhile stay queued. On a serial device, whose carrier loss is no event, the wait ends
// after a second at most so that the waiter can look at the carrier.
void ComWaitLine(int timeoutMs);
// Steps the telnet layer aside while a transfer program has the line (true) and brings it
// back after (false); the gathered output is flushed first.
void LineTelnetPause(bool paused);
// The line's descriptors for a child program (-1 none).
int ComInputFd();
int ComOutputFd();
// Forgets all driver state (tests).
void ComResetState();
