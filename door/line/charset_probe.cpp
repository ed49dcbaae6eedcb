// Cursor-position reports and the character-set probe of the caller's terminal.
#include "door/line/charset_probe.h"

#include <string_view>

#include "door/line/charset.h"
#include "door/line/hangup_ansi.h"
#include "door/line/serial_port.h"
#include "door/session/door_session.h"

namespace {

// The request, the UTF-8 form of the PC glyph 0x82 (e acute), the request again.
constexpr std::string_view kCharsetProbe =
    "\x1b[6n"
    "\xC3\xA9"
    "\x1b[6n";
constexpr std::string_view kEraseOne = "\b \b";
constexpr int kProbeBytes = 2;  // columns the probe's character takes on a PC terminal
constexpr int kMaxReport = 24;  // ESC "[" and two numbers of up to 10 digits, ";" and "R"
constexpr uint16_t kByteSeconds = 1;
constexpr int32_t kSlowRate = 2400;
constexpr uint16_t kSlowProbeSeconds = 6;
constexpr uint16_t kProbeSeconds = 3;
constexpr int16_t kEsc = 27;

bool Digit(int16_t c) {
    return c >= '0' && c <= '9';
}

// Adds a digit to a report's number; numbers beyond any screen stay large, not wrapped.
int AddDigit(int number, int16_t digit) {
    return number > 99999 ? number : number * 10 + (digit - '0');
}

}  // namespace

CursorReport ComReadReportRest() {
    CursorReport report;
    int field = -1;  // -1 before "[", 0 the row, 1 the column
    bool digits[2] = {false, false};
    for (int n = 1; n < kMaxReport; ++n) {
        const int16_t c = ComWaitChar(kByteSeconds);
        if (c < 0) return report;
        if (field < 0) {
            if (c != '[') return report;
            field = 0;
        } else if (Digit(c)) {
            int& number = field == 0 ? report.row : report.column;
            number = AddDigit(number, c);
            digits[field] = true;
        } else if (c == ';' && field == 0) {
            field = 1;
        } else if (c == 'R') {
            report.complete = field == 1 && digits[0] && digits[1];
            return report;
        } else {
            return report;
        }
    }
    return report;
}

CursorReport ComWaitReport(uint16_t seconds, std::string& keys) {
    for (int n = 0; n < kMaxReport; ++n) {
        const int16_t c = ComWaitChar(seconds);
        if (c < 0) break;
        if (c == kEsc) return ComReadReportRest();
        keys.push_back(static_cast<char>(c));
    }
    return CursorReport{};
}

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
    if (measured && moved == 1) CharsetUse(LineCharset::kUtf8);
}
