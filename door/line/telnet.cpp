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
constexpr uint8_t kOptionBinary = 0;
constexpr uint8_t kOptionEcho = 1;
constexpr uint8_t kOptionSga = 3;  // suppress go-ahead

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;

// Parser phases: plain data, after IAC, after a verb, inside SB, after IAC inside SB.
enum Phase : uint8_t { kData, kCommand, kOption, kSub, kSubIac };

bool Answered(uint8_t option) {
    return (gTelnet.answered[option >> 3] >> (option & 7)) & 1;
}

void Reply(uint8_t verb, uint8_t option, std::string& replies) {
    replies.push_back(static_cast<char>(kIac));
    replies.push_back(static_cast<char>(verb));
    replies.push_back(static_cast<char>(option));
}

// Binary transmission is agreed either way when the peer asks, and given up when it says
// so (the one refusal answered: it changes what was agreed).
bool NegotiateBinary(uint8_t verb, std::string& replies) {
    bool& agreed = verb == kWill || verb == kWont ? gTelnet.peerBinary : gTelnet.doorBinary;
    const bool wanted = verb == kWill || verb == kDo;
    if (agreed == wanted) return true;
    agreed = wanted;
    if (verb == kWill) Reply(kDo, kOptionBinary, replies);
    if (verb == kDo) Reply(kWill, kOptionBinary, replies);
    if (verb == kWont) Reply(kDont, kOptionBinary, replies);
    if (verb == kDont) Reply(kWont, kOptionBinary, replies);
    return true;
}

// Answers a peer's WILL or DO once per option: echo and suppressed go-ahead are what the
// door offers, binary is agreed, everything else is refused. WONT and DONT of other
// options are never answered, so no loop.
void Negotiate(uint8_t verb, uint8_t option, std::string& replies) {
    if (option == kOptionBinary && NegotiateBinary(verb, replies)) return;
    if (verb == kWont || verb == kDont || Answered(option)) return;
    gTelnet.answered[option >> 3] |= static_cast<uint8_t>(1 << (option & 7));
    uint8_t answer = 0;
    if (verb == kDo) {
        if (option == kOptionEcho || option == kOptionSga) return;  // offered at start
        answer = kWont;
    } else {
        answer = option == kOptionSga ? kDo : kDont;
    }
    Reply(answer, option, replies);
}

// How a CR from the caller is followed up: keys take CR NUL and CR LF as CR; a relayed
// transfer takes CR NUL as CR only when the caller does not send binary.
enum class CrRule : uint8_t { kKeys, kNvt, kBinary };

// One received byte; true when it is a data byte.
bool TakeByte(uint8_t b, std::string& replies, CrRule cr) {
    switch (gTelnet.phase) {
        case kData:
            if (b == kIac) {
                gTelnet.phase = kCommand;
                return false;
            }
            if (gTelnet.afterCr) {
                gTelnet.afterCr = false;
                if (b == 0 && cr != CrRule::kBinary) return false;
                if (b == kLf && cr == CrRule::kKeys) return false;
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
        if (TakeByte(bytes[i], replies, CrRule::kKeys)) bytes[kept++] = bytes[i];
    }
    return kept;
}

int TelnetRelayFromCaller(uint8_t* bytes, int count, std::string& replies) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        // The rule follows the negotiation byte by byte: binary may be agreed mid-read.
        const CrRule cr = gTelnet.peerBinary ? CrRule::kBinary : CrRule::kNvt;
        if (TakeByte(bytes[i], replies, cr)) bytes[kept++] = bytes[i];
    }
    return kept;
}

void TelnetRelayToCaller(const uint8_t* bytes, int count, std::string& out) {
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<char>(bytes[i]));
        if (bytes[i] == kIac) out.push_back(static_cast<char>(kIac));
        if (bytes[i] == kCr && !gTelnet.doorBinary) out.push_back('\0');
    }
}

const LineRelay* TelnetTransferRelay() {
    static constexpr LineRelay kRelay = {TelnetRelayFromCaller, TelnetRelayToCaller};
    if (!TelnetActive()) return nullptr;
    gTelnet.phase = kData;
    gTelnet.afterCr = false;
    return &kRelay;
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
