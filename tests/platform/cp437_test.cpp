// The PC character set as Unicode and as ASCII stand-ins.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437, GlyphsOfTheDoorsScreens) {
    const struct {
        uint8_t glyph;
        char32_t unicode;
        const char* utf8;
    } kGlyphs[] = {
        {0x00, U' ', " "},
        {0x01, U'\u263A', "\xE2\x98\xBA"},
        {0x07, U'\u2022', "\xE2\x80\xA2"},
        {0x1B, U'\u2190', "\xE2\x86\x90"},
        {0x41, U'A', "A"},
        {0x7F, U'\u2302', "\xE2\x8C\x82"},
        {0x82, U'\u00E9', "\xC3\xA9"},
        {0xB0, U'\u2591', "\xE2\x96\x91"},
        {0xC9, U'\u2554', "\xE2\x95\x94"},
        {0xCD, U'\u2550', "\xE2\x95\x90"},
        {0xDB, U'\u2588', "\xE2\x96\x88"},
        {0xE1, U'\u00DF', "\xC3\x9F"},
        {0xFE, U'\u25A0', "\xE2\x96\xA0"},
        {0xFF, U'\u00A0', "\xC2\xA0"},
    };
    for (const auto& g : kGlyphs) {
        SCOPED_TRACE(static_cast<int>(g.glyph));
        EXPECT_EQ(Cp437ToUnicode(g.glyph), g.unicode);
        std::string utf8;
        Cp437AppendUtf8(utf8, g.glyph);
        EXPECT_EQ(utf8, g.utf8);
    }
}

TEST(Cp437, NoGlyphReachesTheTerminalAsAControl) {
    for (int g = 0; g < 256; ++g) {
        SCOPED_TRACE(g);
        const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(g));
        EXPECT_TRUE(u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0));
        const char a = Cp437ToAscii(static_cast<uint8_t>(g));
        EXPECT_TRUE(a >= 0x20 && a < 0x7F);
    }
}

TEST(Cp437, EveryGlyphComesBackFromItsUnicode) {
    // A glyph entered twice in the table would map back to the wrong code.
    for (int g = 1; g < 256; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(Cp437FromUnicode(Cp437ToUnicode(static_cast<uint8_t>(g))), g);
    }
    EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), -1);  // the euro sign is not in the code page
}

}  // namespace

namespace {

// Every glyph a caller's UTF-8 terminal is sent, read back by the decoder, is the glyph's
// Unicode character; what a caller types comes back to the same glyph.
TEST(Cp437, TextForAUtf8TerminalAndWhatItTypes) {
    for (int g = 0; g < 256; ++g) {
        SCOPED_TRACE(g);
        const auto glyph = static_cast<uint8_t>(g);
        std::string out;
        Cp437TextToUtf8(std::string_view(reinterpret_cast<const char*>(&glyph), 1), out);
        if (glyph < 0x80) {
            EXPECT_EQ(out, std::string(1, static_cast<char>(glyph)));  // controls stay controls
            EXPECT_EQ(Cp437FromTyped(glyph), glyph);
            continue;
        }
        std::string expected;
        Cp437AppendUtf8(expected, glyph);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(Cp437FromTyped(Cp437ToUnicode(glyph)), glyph);
    }
    // The pictures of the control codes and characters outside the code page are no text.
    for (const char32_t u : {U'\u263A', U'\u2302', U'\u2190', U'\u20AC', U'\U0001F600'}) {
        EXPECT_EQ(Cp437FromTyped(u), -1) << static_cast<uint32_t>(u);
    }
}

}  // namespace
