// The serial port driver on the line device: the receive ring refilled from the device,
// XON/XOFF taken out of the input, output gathered and flushed before every wait.
#include "door/line/serial_port.h"

#include <string>

#include "platform/line_device.h"
#include "platform/wait.h"

SerialPort gPort;

namespace {

std::string gOutput;  // gathered output, flushed before waits

int LineFd() {
    return gPort.portOpen && gLineDevice != nullptr ? gLineDevice->inputFd() : -1;
}

uint16_t RingUsed() { return static_cast<uint16_t>((gPort.rxHead - gPort.rxTail) & 1023); }

// Moves received bytes from the device into the ring; a full ring leaves them in the kernel.
void FillRing() {
    if (!gPort.portOpen || gLineDevice == nullptr) return;
    uint8_t chunk[256];
    while (RingUsed() < kRxRingSize - 1) {
        const int room = kRxRingSize - 1 - RingUsed();
        const int n = gLineDevice->read(chunk, room < 256 ? room : 256);
        if (n <= 0) return;
        for (int i = 0; i < n; ++i) {
            const uint8_t b = chunk[i];
            if (gPort.xonXoffFlowControl && b == 0x13) {
                gPort.xoffReceived = true;
            } else if (gPort.xonXoffFlowControl && b == 0x11) {
                gPort.xoffReceived = false;
            } else {
                gPort.xoffReceived = false;
                gPort.rxBuffer[gPort.rxHead] = b;
                gPort.rxHead = static_cast<uint16_t>((gPort.rxHead + 1) & 1023);
            }
        }
    }
}

}  // namespace

void ComOpen(int16_t port) {
    if (gPort.portOpen || port < 1 || port > 4) return;
    gLineDevice = gLineOpen(port);
    if (gLineDevice == nullptr) return;
    gPort.rxHead = 0;
    gPort.rxTail = 0;
    gPort.xoffReceived = false;
    gPort.portOpen = true;
    gWaitLineFd = LineFd;
    gWaitLineFlush = ComFlush;
}

void ComClose() {
    if (!gPort.portOpen) return;
    ComFlush();
    gPort.portOpen = false;
    if (gLineDevice != nullptr) gLineDevice->close();
    gLineDevice = nullptr;
}

void ComSetBaud(int32_t rate) {
    if (rate == 0) return;
    gPort.divisor = static_cast<uint16_t>(115200 / rate);
    if (gPort.portOpen && gLineDevice != nullptr && gPort.divisor != 0) {
        gLineDevice->setSpeed(115200L / gPort.divisor);
    }
}

void ComSetLine(int16_t dataBits, int16_t parity, int16_t stopBits) {
    if (parity < 0 || parity > 2 || dataBits < 5 || dataBits > 8 || stopBits < 1 || stopBits > 2) {
        return;
    }
    uint8_t value = static_cast<uint8_t>(dataBits - 5);
    if (stopBits == 2) value |= 0x04;
    if (parity == 2) value |= 0x08;
    if (parity == 1) value |= 0x18;
    gPort.lineControl = value;
    if (gPort.portOpen && gLineDevice != nullptr) gLineDevice->setLineControl(value);
}

void ComSetParams(int32_t rate, int16_t dataBits, int16_t parity, int16_t stopBits) {
    if (!gPort.portOpen) return;
    ComSetBaud(rate);
    ComSetLine(dataBits, parity, stopBits);
}

void ComSetFifo(int16_t triggerLevel) {
    switch (triggerLevel) {
    case 1: gPort.fifoControl = 0x01; break;
    case 4: gPort.fifoControl = 0x41; break;
    case 8: gPort.fifoControl = 0x81; break;
    case 14: gPort.fifoControl = 0xC1; break;
    default: gPort.fifoControl = 0x00; break;
    }
}

bool ComCharReady() {
    FillRing();
    return gPort.rxHead != gPort.rxTail;
}

uint16_t ComReadChar() {
    if (gPort.rxTail == gPort.rxHead) FillRing();
    if (gPort.rxTail == gPort.rxHead) return 0xFFFF;
    const uint8_t b = gPort.rxBuffer[gPort.rxTail];
    gPort.rxTail = static_cast<uint16_t>((gPort.rxTail + 1) & 1023);
    return b;
}

bool ComCarrier() {
    if (!gPort.portOpen || gLineDevice == nullptr) return false;
    return gLineDevice->carrier();
}

void ComSetDtr(bool on) {
    if (gPort.portOpen && gLineDevice != nullptr) gLineDevice->setDtr(on);
}

void ComSendChar(uint8_t b) {
    if (!gPort.portOpen) return;
    gOutput.push_back(static_cast<char>(b));
    if (gOutput.size() >= 4096) ComFlush();
}

void ComSendString(std::string_view text) {
    for (char c : text) ComSendChar(static_cast<uint8_t>(c));
}

void ComFlush() {
    if (!gPort.portOpen || gLineDevice == nullptr) {
        gOutput.clear();
        return;
    }
    size_t sent = 0;
    while (sent < gOutput.size()) {
        const int n = gLineDevice->write(reinterpret_cast<const uint8_t*>(gOutput.data()) + sent,
                                         static_cast<int>(gOutput.size() - sent));
        if (n < 0) break;
        if (n == 0 && !gLineDevice->waitWritable(250)) break;
        sent += static_cast<size_t>(n);
    }
    gOutput.clear();
}

void ComResetState() {
    gPort = SerialPort{};
    gOutput.clear();
    gWaitLineFd = nullptr;
    gWaitLineFlush = nullptr;
}
