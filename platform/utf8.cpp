// A byte-at-a-time UTF-8 decoder that keeps its place between reads.
#include "platform/utf8.h"

#include "platform/text.h"

namespace {

constexpr char32_t kMaxUnicode = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;
// The smallest character each length may encode (shorter forms are overlong).
constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};

bool Continuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// Starts a character at a byte that is not a continuation byte.
Utf8Step Start(Utf8Decoder& d, uint8_t b, char32_t& out) {
    d = Utf8Decoder{};
    if (b < 0x80) {
        out = b;
        return Utf8Step::kChar;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        d.partial = b & 0x1F;
        d.length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        d.partial = b & 0x0F;
        d.length = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
        d.partial = b & 0x07;
        d.length = 4;
    } else {
        return Utf8Step::kInvalid;
    }
    d.left = static_cast<uint8_t>(d.length - 1);
    return Utf8Step::kMore;
}

}  // namespace

Utf8Step Utf8Decode(Utf8Decoder& d, uint8_t b, char32_t& out) {
    if (!Continuation(b)) return Start(d, b, out);
    if (d.left == 0) return Utf8Step::kInvalid;
    d.partial = (d.partial << 6) | (b & 0x3F);
    if (--d.left > 0) return Utf8Step::kMore;
    const char32_t c = d.partial;
    const uint8_t length = d.length;
    d = Utf8Decoder{};
    if (c < kSmallest[length] || c > kMaxUnicode || (c >= kSurrogateFirst && c <= kSurrogateLast)) {
        return Utf8Step::kInvalid;
    }
    out = c;
    return Utf8Step::kChar;
}

size_t Utf8CharAt(std::string_view text, char32_t& out) {
    Utf8Decoder d;
    for (size_t i = 0; i < text.size() && i < 4; ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        // The decoder restarts at a byte that cuts a character short; here that is a fault.
        if (i > 0 && !Continuation(b)) return 0;
        switch (Utf8Decode(d, b, out)) {
            case Utf8Step::kMore: break;
            case Utf8Step::kChar: return i + 1;
            case Utf8Step::kInvalid: return 0;
        }
    }
    return 0;
}

std::string Utf8Shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        char32_t u = 0;
        const size_t n = b >= 0x20 ? Utf8CharAt(text.substr(i), u) : 0;
        if (n > 0 && u != 0x7F && (u < 0x80 || u >= 0xA0)) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            TextAppendHexEscape(out, b);
            ++i;
        }
    }
    return out;
}
