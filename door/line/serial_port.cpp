// The serial port driver on the line device: the receive ring refilled from the device
// whenever the door looks at it, XON/XOFF taken out of the input, output gathered and
// handed over in one write before every wait, with CTS and XOFF holding it.
#include "door/line/serial_port.h"

#include <algorithm>
#include <string>

#include "door/line/charset.h"
#include "door/line/telnet.h"
#include "door/session/door_session.h"
#include "door/session/session_clock.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_open.h"
#include "platform/line_device.h"
#include "platform/wait.h"

namespace {

struct PortConfig {
    uint16_t base;
    uint8_t irq;
    uint8_t vector;
    uint8_t mask;
};
// Ports 1 to 4: UART base address, standard IRQ, its vector and mask bit.
constexpr PortConfig kPorts[4] = {
    {.base = 0x3F8, .irq = 4, .vector = 0x0C, .mask = 0x10},
    {.base = 0x2F8, .irq = 3, .vector = 0x0B, .mask = 0x08},
    {.base = 0x3E8, .irq = 4, .vector = 0x0C, .mask = 0x10},
    {.base = 0x2E8, .irq = 3, .vector = 0x0B, .mask = 0x08},
};
constexpr uint16_t kMasterPic = 0x20;
constexpr uint16_t kSlavePic = 0xA0;

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;
constexpr uint16_t kRingMask = kRxRingSize - 1;
constexpr int kRingRoom = kRxRingSize - 1;  // a full ring must differ from an empty one
constexpr uint16_t kSendBudgetTicks = 2160;
constexpr size_t kGatherLimit = 16384;  // a screen and more go out in one write
constexpr long kUartClock = 115200;

constexpr int64_t kStallLimitMs = 60000;
// A serial device reports no carrier loss as an event: a wait on it ends this often so that
// its waiter can look at DCD; so does a wait with the ring full, which cannot wait on the line.
constexpr int kCarrierCheckMs = 1000;
// CTS cannot be waited for: it is looked at this often while it holds the output.
constexpr int kCtsCheckMs = 250;
// Output never holds more than a gathered screen and the telnet answers to a few reads:
// a caller whose commands pile up more answers than this without reading them floods the
// line, and the call is dropped.
constexpr size_t kOutputLimit = 4 * kGatherLimit;

uint16_t RingUsed() {
    return static_cast<uint16_t>((gCallerLine.port.rxHead - gCallerLine.port.rxTail) & kRingMask);
}
bool RingFull() {
    return RingUsed() >= kRingRoom;
}

void RingStore(uint8_t b) {
    gCallerLine.port.rxBuffer[gCallerLine.port.rxHead] = b;
    gCallerLine.port.rxHead = static_cast<uint16_t>((gCallerLine.port.rxHead + 1) & kRingMask);
}

bool LineReady() {
    return gCallerLine.port.portOpen && gLineDevice != nullptr;
}

int LineFd() {
    return LineReady() ? gLineDevice->inputFd() : -1;
}

// XON and XOFF steer the output and are not stored; any other byte ends an XOFF.
// True when the byte is data.
bool FlowFilter(uint8_t b) {
    if (gCallerLine.port.xonXoffFlowControl && (b == kXoff || b == kXon)) {
        gCallerLine.port.xoffReceived = b == kXoff;
        return false;
    }
    gCallerLine.port.xoffReceived = false;
    return true;
}

// Reads up to capacity bytes from the device through the telnet layer and the caller's
// character set; the data bytes left, 0 when nothing came, -1 when the device reports a
// hang-up or the caller floods the line with commands.
int ReadLine(uint8_t* chunk, int capacity) {
    const int n = gLineDevice->read(chunk, capacity);
    if (n <= 0) return n;
    const int data = CharsetInput(chunk, TelnetInput(chunk, n, gCallerLine.output));
    if (gCallerLine.output.size() > kOutputLimit) {
        gCallerLine.output.clear();
        gCallerLine.stalled = true;  // the carrier reads as lost from now on
        return -1;
    }
    return data;
}

// Moves received bytes from the device into the ring. A full ring leaves them in the
// kernel, in order: nothing is overwritten and nothing lost.
void FillRing() {
    if (!LineReady()) return;
    if (gCallerLine.ahead >= 0 && !RingFull()) {
        RingStore(static_cast<uint8_t>(gCallerLine.ahead));
        gCallerLine.ahead = -1;
    }
    uint8_t chunk[512];
    while (gCallerLine.ahead < 0 && !RingFull()) {
        const int want = std::min<int>(kRingRoom - RingUsed(), sizeof chunk);
        const int data = ReadLine(chunk, want);
        if (data < 0) return;
        for (int i = 0; i < data; ++i) {
            if (FlowFilter(chunk[i])) RingStore(chunk[i]);
        }
        if (data < want) return;
    }
}

// Before output goes out, the bytes behind a full ring are looked at up to the first data
// byte, so that an XOFF or XON from the caller is not stuck behind the ring.
void LookPastFullRing() {
    FillRing();
    while (gCallerLine.ahead < 0 && RingFull()) {
        uint8_t b = 0;
        if (ReadLine(&b, 1) <= 0) return;
        if (FlowFilter(b)) gCallerLine.ahead = b;
    }
}

bool CarrierPresent() {
    return LineReady() && !gCallerLine.stalled && gLineDevice->carrier();
}

// Milliseconds until output stops waiting for a caller who takes none: a minute without
// progress (then byStall), or the caller's minutes used up; 0 or less when it stops now.
int64_t MsUntilOutputGivesUp(bool& byStall) {
    const int64_t now = gClock.monotonicMs();
    const int64_t toStall =
        (gCallerLine.stallSinceMs < 0 ? now : gCallerLine.stallSinceMs) + kStallLimitMs - now;
    int64_t left = toStall;
    if (gSession.baudRate != 0) {
        const TimeOfDay t = gClock.timeOfDay();
        left = std::min(left, SessionSecondsLeft(gSession, t) * 1000 - int64_t{t.hundredths} * 10);
    }
    byStall = toStall <= 0;
    return left;
}

// A caller who takes no output for a minute is treated as gone (the carrier reads as lost
// from then on), and output stops waiting once the caller's minutes are used up; the key
// wait then ends the session.
bool KeepWaitingForOutput() {
    if (gCallerLine.stallSinceMs < 0) gCallerLine.stallSinceMs = gClock.monotonicMs();
    bool byStall = false;
    if (MsUntilOutputGivesUp(byStall) > 0) return true;
    if (byStall) gCallerLine.stalled = true;
    return false;
}

// Holds output while the caller has sent XOFF and the carrier lasts; no time limit.
void HoldForXon() {
    if (!gCallerLine.port.xonXoffFlowControl) return;
    LookPastFullRing();
    while (gCallerLine.port.xoffReceived && CarrierPresent()) {
        ComWaitLine(kWaitForever);
        LookPastFullRing();
    }
}

// Counts down a budget of tick changes from the tick word last seen (immune to its wrap).
// False once the budget is used up.
bool TicksLeft(uint16_t& last, uint16_t& budget) {
    const uint16_t now = ClockTicks();
    const uint16_t passed = static_cast<uint16_t>(now - last);
    last = now;
    if (passed >= budget) {
        budget = 0;
        return false;
    }
    budget = static_cast<uint16_t>(budget - passed);
    return true;
}

// Waits while CTS is low and the carrier lasts, within the byte's budget; false when the
// budget ran out.
bool WaitForCts(uint16_t& last, uint16_t& budget) {
    if (!gCallerLine.port.ctsFlowControl) return true;
    while (!gLineDevice->cts() && CarrierPresent()) {
        if (!TicksLeft(last, budget)) return false;
        gClock.sleepMs(std::min(WaitMsForTicks(budget), kCtsCheckMs));
    }
    return true;
}

// Waits until the device takes output again, within the budget; false when it ran out,
// the carrier went, or the caller has taken nothing for a minute. A hang-up ends the wait
// on every line but a serial device, whose carrier is looked at once a second.
bool WaitForTransmitter(uint16_t& last, uint16_t& budget) {
    for (;;) {
        if (!CarrierPresent() || !TicksLeft(last, budget) || !KeepWaitingForOutput()) {
            return false;
        }
        bool byStall = false;
        int64_t timeout = std::min<int64_t>(WaitMsForTicks(budget),
                                            std::max<int64_t>(MsUntilOutputGivesUp(byStall), 1));
        if (gLineDevice->hasModemLines()) timeout = std::min<int64_t>(timeout, kCarrierCheckMs);
        if (gLineDevice->waitWritable(static_cast<int>(timeout))) return true;
    }
}

// Sets the port's addresses from the table and the interrupt from a non-standard IRQ.
void ConfigurePort(int port, int irq) {
    const PortConfig& c = kPorts[port - 1];
    gCallerLine.port.slavePic = irq > 7;
    gCallerLine.port.picBase = gCallerLine.port.slavePic ? kSlavePic : kMasterPic;
    gCallerLine.port.portBase = c.base;
    if (irq <= 0) {
        gCallerLine.port.portVector = c.vector;
        gCallerLine.port.picMask = c.mask;
        return;
    }
    gCallerLine.port.portVector = static_cast<uint8_t>(irq <= 7 ? irq + 8 : irq + 0x68);
    gCallerLine.port.picMask = static_cast<uint8_t>(1 << (irq % 8));
}

}  // namespace

void ComOpen(int16_t port, const LineSetting& line, int16_t nonstandardIrq) {
    if (gCallerLine.port.portOpen || port < 1 || port > 4) return;
    ConfigurePort(port, nonstandardIrq);
    // A drop file can name the door's own terminal as the caller's line (DOOR32.SYS with
    // a tty handle, for one); the console then gives that terminal up before it opens.
    if (ConsoleIsLine(line)) ConsoleStepAside();
    gLineDevice = gLineOpen(line);
    if (gLineDevice == nullptr) return;
    gCallerLine.port.rxHead = 0;
    gCallerLine.port.rxTail = 0;
    gCallerLine.port.xoffReceived = false;
    gCallerLine.ahead = -1;
    gCallerLine.output.clear();
    gCallerLine.stalled = false;
    gCallerLine.stallSinceMs = -1;
    CharsetResetState();
    ComSetFifo(14);
    gCallerLine.port.portOpen = true;
    TelnetResetState();
    if (line.telnet) TelnetStart(gCallerLine.output);
}

bool ComPortOpen() {
    return gCallerLine.port.portOpen;
}

void ComClose() {
    if (!gCallerLine.port.portOpen) return;
    ComFlush();
    gCallerLine.port.portOpen = false;
    ComSetFifo(0);
    if (gLineDevice != nullptr) gLineDevice->close();
    gLineDevice = nullptr;
    TelnetResetState();
}

void ComSetBaud(int32_t rate) {
    if (rate == 0) return;
    gCallerLine.port.divisor = static_cast<uint16_t>(kUartClock / rate);
    if (LineReady() && gCallerLine.port.divisor != 0)
        gLineDevice->setSpeed(kUartClock / gCallerLine.port.divisor);
}

void ComSetLine(int16_t dataBits, int16_t parity, int16_t stopBits) {
    if (parity < 0 || parity > 2 || dataBits < 5 || dataBits > 8 || stopBits < 1 || stopBits > 2) {
        return;
    }
    uint8_t value = static_cast<uint8_t>(dataBits - 5);
    if (stopBits == 2) value |= kLineTwoStopBits;
    if (parity == 2) value |= kLineParityOn;                    // odd
    if (parity == 1) value |= kLineParityOn | kLineParityEven;  // even
    gCallerLine.port.lineControl = value;
    if (LineReady()) gLineDevice->setLineControl(value);
}

void ComSetParams(int32_t rate, int16_t dataBits, int16_t parity, int16_t stopBits) {
    if (!gCallerLine.port.portOpen) return;
    ComSetBaud(rate);
    ComSetLine(dataBits, parity, stopBits);
}

void ComSetFifo(int16_t triggerLevel) {
    switch (triggerLevel) {
        case 1: gCallerLine.port.fifoControl = 0x01; break;
        case 4: gCallerLine.port.fifoControl = 0x41; break;
        case 8: gCallerLine.port.fifoControl = 0x81; break;
        case 14: gCallerLine.port.fifoControl = 0xC1; break;
        default: gCallerLine.port.fifoControl = 0x00; break;
    }
}

bool ComCharReady() {
    FillRing();
    return gCallerLine.port.rxHead != gCallerLine.port.rxTail;
}

uint16_t ComReadChar() {
    if (gCallerLine.port.rxTail == gCallerLine.port.rxHead) FillRing();
    if (gCallerLine.port.rxTail == gCallerLine.port.rxHead) return 0xFFFF;
    const uint8_t b = gCallerLine.port.rxBuffer[gCallerLine.port.rxTail];
    gCallerLine.port.rxTail = static_cast<uint16_t>((gCallerLine.port.rxTail + 1) & kRingMask);
    return b;
}

void ComPutBack(std::string_view bytes) {
    for (size_t i = bytes.size(); i-- > 0 && !RingFull();) {
        gCallerLine.port.rxTail = static_cast<uint16_t>((gCallerLine.port.rxTail - 1) & kRingMask);
        gCallerLine.port.rxBuffer[gCallerLine.port.rxTail] = static_cast<uint8_t>(bytes[i]);
    }
}

bool ComCarrier() {
    return CarrierPresent();
}

void ComSetDtr(bool on) {
    if (!LineReady()) return;
    if (!on) ComFlush();
    gLineDevice->setDtr(on);
}

bool ComHasModemLines() {
    return LineReady() && gLineDevice->hasModemLines();
}

void ComHangUp() {
    if (!LineReady()) return;
    ComFlush();
    gLineDevice->hangUp();
}

void ComSendChar(uint8_t b) {
    if (!gCallerLine.port.portOpen) return;
    TelnetOutputByte(b, gCallerLine.output);
    if (gCallerLine.output.size() >= kGatherLimit && !gCallerLine.flushing) ComFlush();
}

void ComSendString(std::string_view text) {
    for (char c : text) ComSendChar(static_cast<uint8_t>(c));
}

void ComSendText(std::string_view text) {
    ComSendString(CharsetOutput(text, gCallerLine.translated));
}

// Hands the gathered output to the device, as much as it takes in one write. Each byte
// has the budget of 2160 tick changes for CTS and for the device to take it; a byte whose
// budget runs out while CTS is low is dropped. A device that takes nothing for a whole
// budget, fails, or waits for output with the carrier gone, drops the rest.
void ComFlush() {
    if (!LineReady()) {
        gCallerLine.output.clear();
        return;
    }
    if (gCallerLine.flushing) return;
    gCallerLine.flushing = true;
    size_t sent = 0;
    while (sent < gCallerLine.output.size()) {
        HoldForXon();
        uint16_t last = ClockTicks();
        uint16_t budget = kSendBudgetTicks;
        if (!WaitForCts(last, budget)) {
            ++sent;
            continue;
        }
        const int n =
            gLineDevice->write(reinterpret_cast<const uint8_t*>(gCallerLine.output.data()) + sent,
                               static_cast<int>(gCallerLine.output.size() - sent));
        if (n < 0) break;
        if (n > 0) gCallerLine.stallSinceMs = -1;
        if (n == 0 && !WaitForTransmitter(last, budget)) break;
        sent += static_cast<size_t>(n);
    }
    gCallerLine.output.clear();
    gCallerLine.flushing = false;
}

void ComWaitLine(int timeoutMs) {
    // Keys are queued and received bytes taken into the ring first: input left waiting
    // must not make the wait return at once, again and again. With the ring full the line
    // stays readable, so the wait sleeps instead.
    // Output goes first. Whatever comes in meanwhile (a long flush at a low speed takes
    // the caller's keys into the ring) ends the wait at once; input that was already
    // waiting before the call does not, so a waiter that leaves it alone does not spin.
    const uint16_t head = gCallerLine.port.rxHead;
    const size_t keys = ConsoleQueuedKeys();
    ComFlush();
    if (gConsole.pumpKeys != nullptr) gConsole.pumpKeys();
    FillRing();
    const bool modem = LineReady() && gLineDevice->hasModemLines();
    if (RingFull() || modem) {
        if (timeoutMs < 0 || timeoutMs > kCarrierCheckMs) timeoutMs = kCarrierCheckMs;
    }
    if (RingFull()) {
        PlatformWaitConsole(timeoutMs);
        return;
    }
    if (gCallerLine.port.rxHead != head || ConsoleQueuedKeys() > keys) return;
    PlatformWaitInput(LineFd(), timeoutMs);
}

void LineTelnetPause(bool paused) {
    ComFlush();
    TelnetPause(paused);
}

int ComInputFd() {
    return LineReady() ? gLineDevice->inputFd() : -1;
}

int ComOutputFd() {
    return LineReady() ? gLineDevice->outputFd() : -1;
}

void ComResetState() {
    gCallerLine = CallerLine{};
}
