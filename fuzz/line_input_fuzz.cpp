// libFuzzer target: a caller's bytes through the line (telnet off, the character set PC or
// UTF-8) into line input, on the test doubles of the platform. Whatever the bytes (broken
// UTF-8, lone ESCs, half sequences, sequences of any length, arriving in any pieces), every
// line read holds no control byte and no more than its maximum, and the door ends when the
// caller hangs up. The same bytes through the UTF-8 decoder give only valid characters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/interact/line_input.h"
#include "door/line/charset.h"
#include "door/line/serial_port.h"
#include "door/session/door_session.h"
#include "door_test_env.h"
#include "fake_platform.h"
#include "platform/utf8.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckDecoder(std::string_view bytes) {
    Utf8Decoder d;
    for (const char b : bytes) {
        char32_t c = 0;
        if (Utf8Decode(d, static_cast<uint8_t>(b), c) != Utf8Step::kChar) continue;
        Check(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
    }
}

// A fresh door with a caller on line, as the start-up leaves it.
void StartDoor(bool utf8) {
    DoorTestStart();
    gSession.minutesAllowed = 60;
    FakeLineEnabled(true);
    gSession.baudRate = 38400;
    gSession.comPort = 1;
    TestComOpen(1);
    if (utf8) CharsetUse(LineCharset::kUtf8);
}

}  // namespace

// Byte 0: bit 0 the UTF-8 character set, bits 1-3 the size of the pieces the rest arrives
// in (1 to 8 bytes, times 8 with bit 4), bits 5-7 the gap between pieces (0 to 700 ms).
// Byte 1: the maximum length of the lines. The rest: what the caller sends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    CheckDecoder(bytes);
    StartDoor((data[0] & 1) != 0);
    size_t piece = static_cast<size_t>(((data[0] >> 1) & 7) + 1);
    if (data[0] & 0x10) piece *= 8;
    const int64_t gap = ((data[0] >> 5) & 7) * 100;
    int64_t at = 0;
    for (size_t i = 0; i < bytes.size(); i += piece, at += gap) {
        FakeLineBytes(bytes.substr(i, piece), at);
    }
    FakeCarrierLossAt(at + 1);
    const int16_t maxLength = static_cast<int16_t>(data[1]);
    const size_t limit = maxLength <= 0 ? 80 : static_cast<size_t>(maxLength);
    try {
        for (;;) {
            const std::string line = DoorReadLine(maxLength);
            Check(line.size() <= limit);
            for (const char c : line) {
                const auto b = static_cast<uint8_t>(c);
                Check(b >= 32 && b != 127);
            }
        }
    } catch (const FakeExit& e) {
        Check(e.code == 0);
    }
    return 0;
}
