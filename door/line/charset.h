// The caller's character set: the door's text is in the PC character set (CP437); a caller
// whose terminal decodes UTF-8 gets it translated on the way out and his typing translated
// back on the way in. Telnet commands are taken out below this layer, transfers bypass it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/session/door_settings.h"
#include "platform/utf8.h"

enum class LineCharset : uint8_t { kCp437, kUtf8 };

struct CharsetState {
    LineCharset charset = LineCharset::kCp437;
    Utf8Decoder decoder;
    uint8_t lateReports = 0;  // cursor reports still owed by a probe that gave up on them
};
extern CharsetState gCharset;

// (What DALK_CHARSET asks for is the session's settings.charset: door/session/door_settings.h.)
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
