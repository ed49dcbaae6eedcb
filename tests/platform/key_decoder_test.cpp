// Terminal key sequences decoded into PC keys, whole, split and timed out.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// The keys as the key queue holds them: a two-byte key is 0 then its scan code.
std::string QueueForm(const std::vector<PcKey>& keys) {
    // Keys are flattened into one byte string so that a whole run of them compares with a single
    // EXPECT_EQ. F1 becomes the two bytes 00 3B, while a plain 'x' stays one byte.
    std::string out;
    for (const PcKey& k : keys) {
        out.push_back(static_cast<char>(k.byte));
        if (k.byte == 0) out.push_back(static_cast<char>(k.scanCode));
    }
    return out;
}

// Feeds the bytes in two pieces, the second gapMs after the first, then lets any held
// sequence expire well after the last byte.
std::string Decode(const std::string& bytes, size_t split = std::string::npos, int gapMs = 0) {
    // Each call starts a fresh, reset decoder, so nothing held by one case can leak into the next.
    // Time is passed in by hand, so no test sleeps.
    KeyDecoder d;
    KeyDecoderReset(d);
    std::vector<PcKey> out;
    int64_t now = 1000;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // With the default split of npos no index matches, and the bytes all arrive at the same
        // moment. Otherwise the clock jumps once, just before the byte at index split.
        if (i == split) now += gapMs;
        KeyDecoderFeed(d, static_cast<uint8_t>(bytes[i]), now, out);
    }
    KeyDecoderExpire(d, now + 1000, out);
    return QueueForm(out);
}

// Both sides are std::string because the expected keys contain zero bytes. The s suffix on those
// literals keeps the full length, where a plain C string would end at the first 0 and compare as
// empty.
struct KeyCase {
    const char* name;
    std::string bytes;
    std::string keys;
};

// Keys that several terminals send differently, such as Home, have one row for each form, all
// expecting the same scan code. Literals like "\x1b" "d" are written in two pieces because a hex
// escape takes in every hex digit after it, and 'd' would become part of the number.
const KeyCase kKeys[] = {
    {"xterm F1", "\x1bOP", "\0\x3b"s},
    {"xterm F4", "\x1bOS", "\0\x3e"s},
    {"vt220 F1", "\x1b[11~", "\0\x3b"s},
    {"linux F1", "\x1b[[A", "\0\x3b"s},
    {"linux F5", "\x1b[[E", "\0\x3f"s},
    {"F5", "\x1b[15~", "\0\x3f"s},
    {"F6", "\x1b[17~", "\0\x40"s},
    {"F7", "\x1b[18~", "\0\x41"s},
    {"F8", "\x1b[19~", "\0\x42"s},
    {"F9", "\x1b[20~", "\0\x43"s},
    {"F10", "\x1b[21~", "\0\x44"s},
    {"F11", "\x1b[23~", "\0\x85"s},
    {"F12", "\x1b[24~", "\0\x86"s},
    {"home 1~", "\x1b[1~", "\0\x47"s},
    {"home H", "\x1b[H", "\0\x47"s},
    {"home rxvt", "\x1b[7~", "\0\x47"s},
    {"home SS3", "\x1bOH", "\0\x47"s},
    {"end 4~", "\x1b[4~", "\0\x4f"s},
    {"end F", "\x1b[F", "\0\x4f"s},
    {"end rxvt", "\x1b[8~", "\0\x4f"s},
    {"page up", "\x1b[5~", "\0\x49"s},
    {"page down", "\x1b[6~", "\0\x51"s},
    {"insert", "\x1b[2~", "\0\x52"s},
    {"delete", "\x1b[3~", "\0\x53"s},
    {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", "\0\x48\0\x50\0\x4d\0\x4b"s},
    {"arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", "\0\x48\0\x50\0\x4d\0\x4b"s},
    {"alt d",
     "\x1b"
     "d",
     "\0\x20"s},
    {"alt D",
     "\x1b"
     "D",
     "\0\x20"s},
    {"alt 1 and alt 0",
     "\x1b"
     "1\x1b"
     "0",
     "\0\x78\0\x81"s},
    {"alt O after a pause", "\x1bO", "\0\x18"s},
    {"lone ESC", "\x1b", "\x1b"},
    {"ESC ESC", "\x1b\x1b", "\x1b\x1b"},
    {"ESC then a key with no Alt form", "\x1b.", "\x1b."},
    {"ESC [ alone", "\x1b[", "\x1b["},
    {"plain text", "Hello, 1!", "Hello, 1!"},
    {"CR and LF are Enter", "\r\n", "\r\r"},
    {"DEL and BS are Backspace", "\x7f\b", "\b\b"},
    {"Ctrl-C passes for the break key", "\x03", "\x03"},
    {"tab", "\t", "\t"},
    {"NUL has no key", "a\0b"s, "ab"},
    {"unknown CSI with parameters swallowed", "\x1b[1;5Ax", "x"},
    {"unknown tilde key swallowed", "\x1b[25~y", "y"},
    {"unknown SS3 swallowed", "\x1bOxz", "z"},
    {"SS3 with a modifier swallowed", "\x1bO2Pz", "z"},
    {"sequence then text", "\x1b[17~ab",
     "\0\x40"
     "ab"s},
    {"UTF-8 a-umlaut is CP437 84h", "\xc3\xa4", "\x84"},
    {"UTF-8 double line is CP437 CDh", "\xe2\x95\x90", "\xcd"},
    {"UTF-8 with no CP437 glyph dropped", "\xe2\x82\xac!", "!"},
    {"broken UTF-8 dropped, next byte kept", "\xc3q", "q"},
    {"stray continuation byte dropped", "\xa4r", "r"},
};

// Bytes that arrive in pieces must give the same keys as bytes that arrive together. One-byte
// cases have no inner split and run through the first check alone.
TEST(KeyDecoder, DecodesEverySequenceWholeAndSplitAtEveryByte) {
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.bytes), c.keys);
        for (size_t split = 1; split < c.bytes.size(); ++split) {
            SCOPED_TRACE(split);
            // One millisecond short of the timeout is the longest gap that must still join the two
            // parts; at the full timeout they come apart, as ALateSecondByteIsTypedOnItsOwn
            // checks.
            EXPECT_EQ(Decode(c.bytes, split, kKeyEscapeTimeoutMs - 1), c.keys);
        }
    }
}

TEST(KeyDecoder, AltLettersFollowThePcKeyboardRows) {
    // The scan codes run along the rows of the PC keyboard.
    const struct {
        const char* row;
        uint8_t first;
    } kRows[] = {{"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};
    int letters = 0;
    for (const auto& r : kRows) {
        for (int i = 0; r.row[i] != 0; ++i, ++letters) {
            SCOPED_TRACE(r.row[i]);
            // The letter's place in its row is added to the row's first code: 'd' is at index 2 of
            // the second row, so 0x1E + 2 = 0x20, the same code the "alt d" case expects.
            const std::string expected = "\0"s + static_cast<char>(r.first + i);
            EXPECT_EQ(Decode("\x1b"s + r.row[i]), expected);
        }
    }
    // 10 + 9 + 7 letters; a letter lost from a row string would otherwise go untested without a
    // failure.
    EXPECT_EQ(letters, 26);
}

TEST(KeyDecoder, HeldEscapeWaitsForTheTimeout) {
    KeyDecoder d;
    KeyDecoderReset(d);
    std::vector<PcKey> out;
    KeyDecoderFeed(d, 27, 100, out);
    EXPECT_TRUE(KeyDecoderHolding(d));
    EXPECT_EQ(KeyDecoderDeadline(d), 100 + kKeyEscapeTimeoutMs);
    // The deadline itself counts as expired: one millisecond before it the ESC is still held and
    // no key comes out, and exactly on it the ESC is delivered as a key.
    KeyDecoderExpire(d, 100 + kKeyEscapeTimeoutMs - 1, out);
    EXPECT_TRUE(out.empty());
    KeyDecoderExpire(d, 100 + kKeyEscapeTimeoutMs, out);
    EXPECT_EQ(QueueForm(out), "\x1b");
    EXPECT_FALSE(KeyDecoderHolding(d));
}

TEST(KeyDecoder, ALateSecondByteIsTypedOnItsOwn) {
    // The sequence is split by more than the timeout: each part is a key of its own.
    const struct {
        std::string bytes;
        size_t split;
        std::string keys;
    } kLate[] = {
        {"\x1b[A", 1, "\x1b[A"},
        {"\x1b"
         "d",
         1,
         "\x1b"
         "d"},
        {"\x1bOP", 2, "\0\x18P"s},  // ESC O timed out is Alt-O
        {"\xc3\xa4z", 1, "z"},      // an unfinished character is dropped
    };
    for (const auto& c : kLate) {
        SCOPED_TRACE(c.bytes);
        // Decode expires the decoder only after the last byte, so KeyDecoderFeed has to notice by
        // itself that the held part is too old before it takes the new byte. For C3 | A4 z both
        // halves of the character are dropped and only z is typed.
        EXPECT_EQ(Decode(c.bytes, c.split, kKeyEscapeTimeoutMs), c.keys);
    }
}

TEST(KeyDecoder, OverlongUnknownSequenceIsDroppedWithoutOverflow) {
    // A hundred parameter digits, then the final '~'. The decoder must keep swallowing up to that
    // final byte, so that 'k' is the first key to come out and no '1' is typed.
    const std::string junk = "\x1b[" + std::string(100, '1') + "~k";
    EXPECT_EQ(Decode(junk), "k");
}

}  // namespace
