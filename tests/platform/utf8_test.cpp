// The UTF-8 decoder: whole characters, characters cut across feeds, and what is not UTF-8.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Decodes the bytes one at a time; an invalid step shows as U+FFFD in the result.
std::u32string Decode(Utf8Decoder& d, std::string_view bytes) {
    // Bytes that only advance an unfinished character add nothing here, so the result shows whole
    // characters and refusals alone.
    std::u32string out;
    for (const char b : bytes) {
        char32_t c = 0;
        // The decoder is handed in by the caller and keeps its state, so a second call goes on
        // where the first stopped.
        const Utf8Step step = Utf8Decode(d, static_cast<uint8_t>(b), c);
        if (step == Utf8Step::kChar) out.push_back(c);
        if (step == Utf8Step::kInvalid) out.push_back(U'\uFFFD');
    }
    return out;
}

TEST(Utf8, DecodesWholeCharactersAndRefusesWhatIsNotUtf8) {
    // The strings are held with their length because the first case contains a NUL, which would
    // end a plain C string early.
    const struct {
        const char* what;
        std::string bytes;
        std::u32string chars;
    } kCases[] = {
        {"ASCII and controls", std::string("a\x1b\r\0", 4), std::u32string(U"a\x1b\r\0", 4)},
        {"two, three and four bytes", "\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80",
         U"\u00E9\u2554\U0001F600"},
        {"a stray continuation byte", "a\xA9z", U"a\uFFFDz"},
        {"lead bytes that never start a character", "\xC0\xC1\xF5\xFF",
         U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"an overlong form", "\xE0\x80\xAF", U"\uFFFD"},
        {"a surrogate", "\xED\xA0\x80", U"\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD"},
        {"a character cut short by ASCII", "\xE2\x95x", U"x"},
        {"a character cut short by a new one", "\xE2\xC3\xA9", U"\u00E9"},
    };
    // The number of U+FFFD matters: C0 C1 F5 FF gives one for each byte, the three bytes E0 80 AF
    // give one together, and a character cut short gives none.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Utf8Decoder d;
        EXPECT_EQ(Decode(d, c.bytes), c.chars);
    }
}

TEST(Utf8, KeepsItsPlaceBetweenFeeds) {
    const std::string bytes = "\xE2\x95\x94\xC3\xA9";
    // Both ends are included, so one feed may be empty. Cuts 1 and 2 fall inside the three-byte
    // character and cut 4 inside the two-byte one.
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        Utf8Decoder d;
        std::u32string out = Decode(d, bytes.substr(0, cut));
        out += Decode(d, bytes.substr(cut));
        EXPECT_EQ(out, U"\u2554\u00E9");
    }
}

}  // namespace
