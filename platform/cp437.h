// The PC character set (code page 437) as the sysop's terminal shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode character of a CP437 glyph; 0x00 shows as a blank, 0x01-0x1F and 0x7F as
// their PC pictures (0x01 smiling face, 0x7F house).
char32_t Cp437ToUnicode(uint8_t glyph);
// An ASCII stand-in for a glyph, for terminals that cannot show Unicode.
char Cp437ToAscii(uint8_t glyph);
// Appends the UTF-8 form of a glyph.
void Cp437AppendUtf8(std::string& out, uint8_t glyph);
// The CP437 glyph of a Unicode character, or -1 when the code page has none.
int Cp437FromUnicode(char32_t unicode);
// Appends a text of the PC character set as UTF-8 for a caller's terminal: bytes below 0x80
// (the control bytes among them) pass as they are, the glyphs 0x80-0xFF become their
// Unicode characters.
void Cp437TextToUtf8(std::string_view text, std::string& out);
// The PC character for a Unicode character a caller typed, or -1 when there is none: ASCII
// as it is, else one of the glyphs 0x80-0xFF (the pictures of the control codes are not
// typed text).
int Cp437FromTyped(char32_t unicode);
