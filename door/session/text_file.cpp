// The line and number reading rules of the door's text files.
#include "door/session/text_file.h"

#include "door/session/door_session.h"
#include "platform/text_reader.h"

namespace {

bool AtEnd(const TextFile& file) {
    return file.pos >= file.data.size();
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool IsBlank(char c) {
    // Without the cast, bytes from 128 up would be negative where char is signed and would count
    // as blanks.
    return static_cast<uint8_t>(c) <= 32;
}

// Consumes one line end: CR with the LF after it, or LF alone.
void ConsumeLineEnd(TextFile& file) {
    if (AtEnd(file)) return;
    if (file.data[file.pos] == '\r') {
        ++file.pos;
        if (!AtEnd(file) && file.data[file.pos] == '\n') ++file.pos;
    } else if (file.data[file.pos] == '\n') {
        ++file.pos;
    }
}

// Passes over the rest of the current line and its line end.
void SkipRestOfLine(TextFile& file) {
    while (!AtEnd(file) && !IsLineEnd(file.data[file.pos])) ++file.pos;
    ConsumeLineEnd(file);
}

}  // namespace

bool TextFileOpen(TextFile& file, std::string_view path) {
    // Starting from a fresh TextFile also resets pos and failed, so the same object can be opened
    // again.
    file = TextFile{};
    TextReader reader;
    if (!TextReaderOpen(reader, path, kTextFileLimit)) return false;
    for (int c = TextReaderNext(reader); c >= 0; c = TextReaderNext(reader)) {
        file.data.push_back(static_cast<char>(c));
    }
    if (!reader.failed) return true;
    // A read error partway drops the bytes gathered so far, so no caller works on half a file.
    file.data.clear();
    return false;
}

bool TextReadLine(TextFile& file, std::string& line) {
    if (file.failed) return false;
    line.clear();
    while (!AtEnd(file) && !IsLineEnd(file.data[file.pos])) {
        if (line.size() < kMaxText) line.push_back(file.data[file.pos]);
        // The position moves on even when the line is full, or the characters after the 255th
        // would come back as the next line.
        ++file.pos;
    }
    ConsumeLineEnd(file);
    return true;
}

void TextSkipLine(TextFile& file) {
    if (!file.failed) SkipRestOfLine(file);
}

// Line ends count as blanks here, so an empty line where a number is expected does not read as 0:
// the number is taken from the next line that has text, and later reads go on after that line.
bool TextReadNumber(TextFile& file, int64_t& value) {
    if (file.failed) return false;
    while (!AtEnd(file) && IsBlank(file.data[file.pos])) ++file.pos;
    // Running out of text is a success with 0, so a file that is too short sets its remaining
    // number fields to 0 instead of leaving them alone.
    if (AtEnd(file)) {
        value = 0;
        return true;
    }
    const size_t start = file.pos;
    while (!AtEnd(file) && !IsBlank(file.data[file.pos]) && file.pos - start < kNumberTokenMax) {
        ++file.pos;
    }
    int64_t number = 0;
    if (!TextToNumber(std::string_view(file.data).substr(start, file.pos - start), number)) {
        // The failure is lasting: every later read returns false, so the fields not yet read keep
        // the values they had.
        file.failed = true;
        return false;
    }
    SkipRestOfLine(file);
    value = number;
    return true;
}

bool TextToNumber(std::string_view text, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t magnitude = 0;  // negative numbers are built downwards so INT64_MIN fits
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        if (negative) {
            // The limit is tested before multiplying, since signed overflow is undefined. At
            // -922337203685477580 a digit 8 still fits and gives INT64_MIN, while a 9 is held
            // there. The loop runs on after that, so a later letter still rejects the text.
            magnitude = magnitude < (-kMax - 1 + digit) / 10 ? -kMax - 1 : magnitude * 10 - digit;
        } else {
            magnitude = magnitude > (kMax - digit) / 10 ? kMax : magnitude * 10 + digit;
        }
    }
    value = magnitude;
    return true;
}
