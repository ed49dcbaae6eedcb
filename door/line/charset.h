// The caller's character set: the door's text is in the PC character set (CP437); a caller
// whose terminal decodes UTF-8 gets it translated on the way out and his typing translated
// back on the way in. Telnet commands are taken out below this layer, transfers bypass it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/line/caller_line.h"
#include "door/session/door_settings.h"
#include "platform/utf8.h"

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
// Cursor reports a probe gave up on and still owes: taken out of the input when they come.
void CharsetOweReports(uint8_t reports);
// Forgets the character set (tests, and every opening of the line).
void CharsetResetState();
