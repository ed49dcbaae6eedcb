// One line of the journal.
#include "platform/journal_line.h"

#include "platform/text.h"

namespace {

bool BareCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == ':' || c == '+';
}

// An empty value is not bare, so the writer puts it down as "" and the reader refuses a key with
// nothing after its equals sign.
bool Bare(std::string_view value) {
    if (value.empty()) return false;
    for (const char c : value) {
        if (!BareCharacter(c)) return false;
    }
    return true;
}

bool IsControl(char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control bytes
    // without the cast.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a quoted value from line at i (on the opening quote); false when it is malformed.
bool ReadQuoted(std::string_view line, size_t& i, std::string& out) {
    // The first step skips the opening quote. On success i is left just past the closing one,
    // where JournalParseLine expects a blank or the end of the line.
    for (++i; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (IsControl(c)) return false;  // the door writes every control byte as \xNN
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i >= line.size()) return false;
        if (line[i] == '"' || line[i] == '\\') {
            out.push_back(line[i]);
        } else if (line[i] == 'x' && i + 2 < line.size() && HexDigit(line[i + 1]) >= 0 &&
                   HexDigit(line[i + 2]) >= 0) {
            // For example, \x1B gives 1 * 16 + 11 = 27.
            out.push_back(static_cast<char>(HexDigit(line[i + 1]) * 16 + HexDigit(line[i + 2])));
            i += 2;
        } else {
            return false;
        }
    }
    return false;
}

}  // namespace

// The key is written unchecked: it must be a non-empty bare word, or JournalParseLine refuses the
// whole line.
void JournalAppendField(std::string& line, std::string_view key, std::string_view value) {
    line.push_back(' ');
    line.append(key);
    line.push_back('=');
    if (Bare(value)) {
        line.append(value);
        return;
    }
    line.push_back('"');
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            line.push_back('\\');
            line.push_back(c);
        } else if (IsControl(c)) {
            TextAppendHexEscape(line, b);
        } else {
            line.push_back(c);
        }
    }
    line.push_back('"');
}

bool JournalParseLine(std::string_view line, std::string& time, std::vector<JournalField>& fields) {
    fields.clear();
    size_t i = line.find(' ');
    time = std::string(line.substr(0, i));
    // 19 is the length of 2024-05-01T21:04:09. Testing it first keeps the two index reads in
    // range; the digits themselves are not checked.
    if (time.size() < 19 || time[4] != '-' || time[10] != 'T' || !Bare(time)) return false;
    // Each round starts with i on the blank before a field. A line of a time alone skips the loop
    // and is valid with no fields, while a trailing blank fails for want of an equals sign.
    while (i != std::string_view::npos && i < line.size()) {
        if (line[i] != ' ') return false;
        ++i;
        const size_t equals = line.find('=', i);
        if (equals == std::string_view::npos || equals == i) return false;
        JournalField field{std::string(line.substr(i, equals - i)), {}};
        // This also catches a stray word: in "a b=1" the key would read "a b".
        if (!Bare(field.key)) return false;
        i = equals + 1;
        if (i < line.size() && line[i] == '"') {
            if (!ReadQuoted(line, i, field.value)) return false;
        } else {
            const size_t end = line.find(' ', i);
            field.value =
                std::string(line.substr(i, end == std::string_view::npos ? end : end - i));
            if (!Bare(field.value)) return false;
            i = end;
        }
        fields.push_back(std::move(field));
    }
    return true;
}

// The pointer leads into the vector's own element, so it holds only while fields is left
// unchanged.
const std::string* JournalFind(const std::vector<JournalField>& fields, std::string_view key) {
    for (const JournalField& f : fields) {
        if (f.key == key) return &f.value;
    }
    return nullptr;
}
