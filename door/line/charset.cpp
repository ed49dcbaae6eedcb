// The caller's character set on the line: translation of what the door sends and of what
// the caller types, and the removal of a late cursor report.
#include "door/line/charset.h"

#include <cstring>
#include <string>

#include "platform/cp437.h"

namespace {

constexpr uint8_t kEsc = 27;

bool Digit(uint8_t b) {
    return b >= '0' && b <= '9';
}

// The length of a cursor report (ESC "[" row ";" column "R") at the start of the bytes,
// or 0 when they do not begin with a whole one.
int ReportLength(const uint8_t* bytes, int count) {
    if (count < 6 || bytes[0] != kEsc || bytes[1] != '[') return 0;
    int i = 2;
    int digits = 0;
    while (i < count && Digit(bytes[i])) ++i, ++digits;
    if (digits == 0 || i >= count || bytes[i] != ';') return 0;
    ++i;
    digits = 0;
    while (i < count && Digit(bytes[i])) ++i, ++digits;
    if (digits == 0 || i >= count || bytes[i] != 'R') return 0;
    return i + 1;
}

// Takes the cursor reports still owed out of one read; a report cut across two reads is
// left to the reader of keys.
int DropLateReports(uint8_t* bytes, int count) {
    for (int i = 0; i < count && gCallerLine.charset.lateReports > 0;) {
        const int length = ReportLength(bytes + i, count - i);
        if (length == 0) {
            ++i;
            continue;
        }
        std::memmove(bytes + i, bytes + i + length, static_cast<size_t>(count - i - length));
        count -= length;
        --gCallerLine.charset.lateReports;
    }
    return count;
}

// Decodes UTF-8 in place into PC characters; what has no PC form is dropped.
int DecodeUtf8(uint8_t* bytes, int count) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        char32_t c = 0;
        if (Utf8Decode(gCallerLine.charset.decoder, bytes[i], c) != Utf8Step::kChar) continue;
        const int glyph = Cp437FromTyped(c);
        if (glyph >= 0) bytes[kept++] = static_cast<uint8_t>(glyph);
    }
    return kept;
}

}  // namespace

void CharsetUse(LineCharset charset) {
    gCallerLine.charset.charset = charset;
    gCallerLine.charset.decoder = Utf8Decoder{};
}

int CharsetInput(uint8_t* bytes, int count) {
    if (gCallerLine.charset.charset == LineCharset::kUtf8) count = DecodeUtf8(bytes, count);
    if (gCallerLine.charset.lateReports > 0) count = DropLateReports(bytes, count);
    return count;
}

std::string_view CharsetOutput(std::string_view text, std::string& translated) {
    if (gCallerLine.charset.charset != LineCharset::kUtf8) return text;
    translated.clear();
    Cp437TextToUtf8(text, translated);
    return translated;
}

void CharsetOweReports(uint8_t reports) {
    gCallerLine.charset.lateReports = reports;
}

void CharsetResetState() {
    gCallerLine.charset = CharsetState{};
}
