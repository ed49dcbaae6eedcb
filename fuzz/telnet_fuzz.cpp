// libFuzzer target: a caller's bytes through the telnet filter, for keys and for a relayed
// transfer. Whatever the bytes, in whatever pieces they arrive: the data and the answers
// are those of the same bytes in one piece, only whole answers (IAC, a verb, an option)
// are sent and never more of them than the bytes that asked, and what the door sends comes
// back as it was through a peer's filter (0xFF doubled, CR NUL on a relayed line).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/line/telnet.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

constexpr uint8_t kIac = 255;

struct Filtered {
    std::string data;
    std::string replies;
};

// The bytes through a fresh filter in pieces of the size (0: one piece).
Filtered Filter(std::string_view bytes, size_t piece, bool relay) {
    TelnetResetState();
    std::string offer;
    TelnetStart(offer);
    Filtered f;
    if (piece == 0) piece = bytes.size() + 1;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        std::string chunk(bytes.substr(at, piece));
        const size_t before = f.replies.size();
        auto* b = reinterpret_cast<uint8_t*>(chunk.data());
        const int n = static_cast<int>(chunk.size());
        const int kept =
            relay ? TelnetRelayFromCaller(b, n, f.replies) : TelnetInput(b, n, f.replies);
        Check(kept >= 0 && kept <= n);
        f.data.append(chunk, 0, static_cast<size_t>(kept));
        // Answers are whole: IAC, WILL/WONT/DO/DONT, an option.
        Check((f.replies.size() - before) % 3 == 0);
        for (size_t i = before; i < f.replies.size(); i += 3) {
            Check(static_cast<uint8_t>(f.replies[i]) == kIac);
            Check(static_cast<uint8_t>(f.replies[i + 1]) >= 251);
        }
    }
    // Every answer takes a command of three bytes at least.
    Check(f.replies.size() <= bytes.size());
    return f;
}

}  // namespace

// Byte 0: bit 0 a relayed transfer's rule for CR, bits 1-7 the size of the pieces (0: one
// piece). The rest: what the caller sends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool relay = (data[0] & 1) != 0;
    const size_t piece = data[0] >> 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const Filtered whole = Filter(bytes, 0, relay);
    const Filtered pieces = Filter(bytes, piece, relay);
    Check(pieces.data == whole.data);
    Check(pieces.replies == whole.replies);

    // What the door sends of those bytes comes back unchanged through a peer's filter.
    TelnetResetState();
    std::string offer;
    TelnetStart(offer);
    std::string sent;
    if (relay) {
        TelnetRelayToCaller(reinterpret_cast<const uint8_t*>(whole.data.data()),
                            static_cast<int>(whole.data.size()), sent);
    } else {
        for (const char c : whole.data) {
            if (c != '\r') TelnetOutputByte(static_cast<uint8_t>(c), sent);
        }
    }
    const Filtered back = Filter(sent, piece, relay);
    std::string expected;
    for (const char c : whole.data) {
        if (relay || c != '\r') expected.push_back(c);
    }
    Check(back.data == expected);
    Check(back.replies.empty());
    TelnetResetState();
    return 0;
}
