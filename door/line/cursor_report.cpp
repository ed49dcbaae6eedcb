// Cursor-position reports read from the caller's line.
#include "door/line/cursor_report.h"

#include "door/line/modem.h"

namespace {

constexpr int kMaxReport = 24;  // ESC "[" and two numbers of up to 10 digits, ";" and "R"
constexpr uint16_t kByteSeconds = 1;
constexpr int16_t kEsc = 27;

bool FinalByte(int16_t c) {
    return c >= 0x40 && c <= 0x7E;
}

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
    int field = -1;  // -1 before "[", 0 the row, 1 the column, 2 a malformed report
    bool digits[2] = {false, false};
    for (int n = 1; n < kMaxReport; ++n) {
        const int16_t c = ComWaitChar(kByteSeconds);
        if (c < 0) return report;
        if (field < 0) {
            if (c != '[') return report;
            field = 0;
        } else if (Digit(c) && field < 2) {
            int& number = field == 0 ? report.row : report.column;
            number = AddDigit(number, c);
            digits[field] = true;
        } else if (c == ';' && field == 0) {
            field = 1;
        } else if (FinalByte(c)) {
            // A malformed report (ESC "[" ";" "R", three numbers) is read to its end all
            // the same, so that none of it is left over as keys.
            report.complete = c == 'R' && field == 1 && digits[0] && digits[1];
            return report;
        } else if (c >= 0x20 && c < 0x40) {
            field = 2;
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
