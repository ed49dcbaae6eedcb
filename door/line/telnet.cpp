// The telnet layer: a byte-at-a-time parser of telnet commands that keeps its place
// between reads, and the doubling of 0xFF on output.
#include "door/line/telnet.h"

#include <cstdlib>

TelnetState gTelnet;

namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;  // subnegotiation begins
constexpr uint8_t kSe = 240;  // subnegotiation ends
constexpr uint8_t kOptionEcho = 1;
constexpr uint8_t kOptionSga = 3;  // suppress go-ahead

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;

// Parser phases: plain data, after IAC, after a verb, inside SB, after IAC inside SB.
enum Phase : uint8_t { kData, kCommand, kOption, kSub, kSubIac };

bool Answered(uint8_t option) {
    return (gTelnet.answered[option >> 3] >> (option & 7)) & 1;
}

// Answers a peer's WILL or DO once per option: echo and suppressed go-ahead are what the
// door offers, everything else is refused. WONT and DONT are never answered, so no loop.
void Negotiate(uint8_t verb, uint8_t option, std::string& replies) {
    if (verb == kWont || verb == kDont || Answered(option)) return;
    gTelnet.answered[option >> 3] |= static_cast<uint8_t>(1 << (option & 7));
    uint8_t answer = 0;
    if (verb == kDo) {
        if (option == kOptionEcho || option == kOptionSga) return;  // offered at start
        answer = kWont;
    } else {
        answer = option == kOptionSga ? kDo : kDont;
    }
    replies.push_back(static_cast<char>(kIac));
    replies.push_back(static_cast<char>(answer));
    replies.push_back(static_cast<char>(option));
}

// One received byte; true when it is a data byte for the ring.
bool TakeByte(uint8_t b, std::string& replies) {
    switch (gTelnet.phase) {
        case kData:
            if (b == kIac) {
                gTelnet.phase = kCommand;
                return false;
            }
            if (gTelnet.afterCr) {
                gTelnet.afterCr = false;
                if (b == 0 || b == kLf) return false;
            }
            gTelnet.afterCr = b == kCr;
            return true;
        case kCommand:
            gTelnet.phase = kData;
            if (b == kIac) {
                gTelnet.afterCr = false;
                return true;
            }
            if (b >= kWill) {
                gTelnet.verb = b;
                gTelnet.phase = kOption;
            } else if (b == kSb) {
                gTelnet.phase = kSub;
            }
            return false;
        case kOption:
            gTelnet.phase = kData;
            Negotiate(gTelnet.verb, b, replies);
            return false;
        case kSub:
            if (b == kIac) gTelnet.phase = kSubIac;
            return false;
        default: gTelnet.phase = b == kSe ? kData : kSub; return false;
    }
}

}  // namespace

void TelnetStart(std::string& out) {
    TelnetResetState();
    gTelnet.on = true;
    for (const uint8_t option : {kOptionEcho, kOptionSga}) {
        out.push_back(static_cast<char>(kIac));
        out.push_back(static_cast<char>(kWill));
        out.push_back(static_cast<char>(option));
    }
}

bool TelnetActive() {
    return gTelnet.on && !gTelnet.paused;
}

int TelnetInput(uint8_t* bytes, int count, std::string& replies) {
    if (!TelnetActive()) return count;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (TakeByte(bytes[i], replies)) bytes[kept++] = bytes[i];
    }
    return kept;
}

void TelnetOutputByte(uint8_t b, std::string& out) {
    out.push_back(static_cast<char>(b));
    if (b == kIac && TelnetActive()) out.push_back(static_cast<char>(kIac));
}

void TelnetPause(bool paused) {
    if (!gTelnet.on) return;
    gTelnet.paused = paused;
    gTelnet.phase = kData;
    gTelnet.afterCr = false;
}

void TelnetResetState() {
    gTelnet = TelnetState{};
}
