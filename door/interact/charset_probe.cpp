// The character-set probe of the caller's terminal.
#include "door/interact/charset_probe.h"

#include <string_view>

#include "door/line/charset.h"
#include "door/line/cursor_report.h"
#include "door/line/serial_port.h"
#include "door/screen/door_console.h"
#include "door/session/door_session.h"

namespace {

// The request, the UTF-8 form of the PC glyph 0x82 (e acute), the request again.
constexpr std::string_view kCharsetProbe =
    "\x1b[6n"
    "\xC3\xA9"
    "\x1b[6n";
constexpr std::string_view kEraseOne = "\b \b";
constexpr int kProbeBytes = 2;  // columns the probe's character takes on a PC terminal
constexpr int32_t kSlowRate = 2400;
constexpr uint16_t kSlowProbeSeconds = 6;
constexpr uint16_t kProbeSeconds = 3;

}  // namespace

void DoorDetectCharset() {
    CharsetUse(LineCharset::kCp437);
    if (gSession.baudRate == 0) return;
    const CharsetSetting setting = CharsetSettingFromEnvironment();
    if (setting == CharsetSetting::kUtf8) CharsetUse(LineCharset::kUtf8);
    if (setting != CharsetSetting::kAuto || !gSession.ansiGraphics) return;
    ComSendString(kCharsetProbe);
    const uint16_t seconds = gSession.baudRate < kSlowRate ? kSlowProbeSeconds : kProbeSeconds;
    std::string keys;
    const CursorReport before = ComWaitReport(seconds, keys);
    const CursorReport after = before.complete ? ComWaitReport(seconds, keys) : CursorReport{};
    ComPutBack(keys);
    if (!after.complete) gCharset.lateReports = before.complete ? 1 : 2;
    const bool measured = before.complete && after.complete && before.row == after.row;
    const int moved = measured ? after.column - before.column : kProbeBytes;
    for (int i = 0; i < moved && i < kProbeBytes; ++i) ComSendString(kEraseOne);
    DoorForgetCallerScreen();  // the probe went out past the screen output's model
    if (measured && moved == 1) CharsetUse(LineCharset::kUtf8);
}
