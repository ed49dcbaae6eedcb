// The caller's character set: the door's text is in the PC character set (CP437); a caller
// whose terminal decodes UTF-8 gets it translated on the way out and his typing translated
// back on the way in. Telnet commands are taken out below this layer, transfers bypass it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/utf8.h"

enum class LineCharset : uint8_t { kCp437, kUtf8 };

// What DALK_CHARSET asks for: cp437, utf8, or auto (the default: the terminal is probed).
enum class CharsetSetting : uint8_t { kAuto, kCp437, kUtf8 };

struct CharsetState {
    LineCharset charset = LineCharset::kCp437;
    Utf8Decoder decoder;
    uint8_t lateReports = 0;  // cursor reports still owed by a probe that gave up on them
};
extern CharsetState gCharset;

// The DALK_CHARSET setting; an unknown value means auto.
CharsetSetting CharsetSettingFromEnvironment();
// Reads a setting's text: "cp437", "utf8" or "utf-8", "auto" (any letter case).
CharsetSetting CharsetSettingFromText(std::string_view text);
// Switches the caller's character set; the input decoder starts afresh.
void CharsetUse(LineCharset charset);
// Translates received bytes in place and returns how many are left: from UTF-8 to the PC
// character set while the caller uses UTF-8 (a character with no PC form, and broken UTF-8,
// leave nothing); a cursor report owed by an earlier probe is taken out as well.
int CharsetInput(uint8_t* bytes, int count);
// A text of the door in the caller's character set: the text itself, or its translation
// made in `translated`.
std::string_view CharsetOutput(std::string_view text, std::string& translated);
// Forgets the character set (tests, and every opening of the line).
void CharsetResetState();
