// Reading a list of boards written by another program or another BBS.
//
// CSV:  RFC 4180 with CR LF or LF row ends; the first row names the columns (NAME,
//       LOCATION, SYSOP, MAXBAUD, MDM_EQUIP, PHONE_NR, OTHER_INFO, FIDO_ADDR in any letter
//       case and order, RECNO and other columns are passed over); UTF-8, an optional
//       byte-order mark first.
// JSON: [ {"NAME": "...", ...}, ... ] with the same names; a number stands for its text,
//       null for an empty field; UTF-8.
// TXT:  DALK.TXT: the three head lines, then per board its eight field lines in export
//       order and a line of dashes, then "End of info"; CP437 as the door writes it.
#include "app/list_read.h"

#include <cstdio>
#include <vector>

#include "app/list_layout.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace {

constexpr size_t kMaxLine = 64 * 1024;  // longer lines are malformed rows

int SourceNext(ListReader& r) {
    if (r.file != nullptr) return TextReaderNext(*r.file);
    if (r.at < r.text.size()) return static_cast<uint8_t>(r.text[r.at++]);
    return -1;
}

int RawNext(ListReader& r) {
    if (r.aheadAt < r.ahead.size()) return static_cast<uint8_t>(r.ahead[r.aheadAt++]);
    return SourceNext(r);
}

// The next byte, counting lines (a CR LF, a CR or an LF is one line end).
int Next(ListReader& r) {
    int c;
    if (r.last != -2) {
        c = r.last;
        r.last = -2;
    } else {
        c = RawNext(r);
    }
    if (c == '\n') ++r.line;
    return c;
}
void PutBack(ListReader& r, int c) {
    if (c == '\n') --r.line;
    r.last = c;
}

// The field of that name (kBbsFields index), -1 for none.
int FieldOf(std::string_view name) {
    for (int i = 0; i < kBbsFieldCount; ++i) {
        if (TextSameLetters(name, kBbsFields[i].name)) return i;
    }
    return -1;
}

// Reads a line of bytes (without its end); false at the end of the file.
bool ReadLine(ListReader& r, std::string& line) {
    line.clear();
    int c = Next(r);
    if (c < 0) return false;
    while (c >= 0 && c != '\n' && c != '\r') {
        if (line.size() < kMaxLine) line.push_back(static_cast<char>(c));
        c = Next(r);
    }
    if (c == '\r') {
        const int n = Next(r);
        if (n != '\n') {
            ++r.line;  // a lone CR ends a line too
            if (n >= 0) PutBack(r, n);
        }
    }
    return true;
}

// Tells the format from the first bytes: "[" JSON, DALK.TXT's first line, else CSV.
void Start(ListReader& r) {
    r.started = true;
    for (int i = 0; i < 64; ++i) {
        const int c = SourceNext(r);
        if (c < 0) break;
        r.ahead.push_back(static_cast<char>(c));
    }
    if (r.ahead.compare(0, 3, "\xEF\xBB\xBF") == 0) r.aheadAt = 3;
    size_t i = r.aheadAt;
    while (i < r.ahead.size() &&
           (r.ahead[i] == ' ' || r.ahead[i] == '\t' || r.ahead[i] == '\r' || r.ahead[i] == '\n'))
        ++i;
    if (i < r.ahead.size() && r.ahead[i] == '[') {
        r.format = ListFormat::kJson;
    } else if (std::string_view(r.ahead).substr(r.aheadAt).starts_with(kListTitleLine)) {
        r.format = ListFormat::kTxt;
    } else {
        r.format = ListFormat::kCsv;
    }
}

void SetField(BbsEntry& e, int field, std::string value) {
    e.*kBbsFields[field].member = std::move(value);
}

// A text value of the file (UTF-8) into a field; the first fault is kept.
void PutUtf8(ListRow& row, int field, std::string_view value) {
    std::string cp437;
    std::string fault;
    if (!ListUtf8ToCp437(value, cp437, fault) && row.fault.empty()) {
        row.fault = std::string(kBbsFields[field].name) + ": " + fault;
    }
    SetField(row.entry, field, std::move(cp437));
}

// ---- CSV -------------------------------------------------------------------------------

enum class CsvEnd { kField, kRow, kFile, kBroken };

// One field; what ended it.
CsvEnd CsvField(ListReader& r, std::string& field) {
    field.clear();
    int c = Next(r);
    if (c == '"') {
        for (;;) {
            c = Next(r);
            if (c < 0) return CsvEnd::kBroken;
            if (c == '"') {
                c = Next(r);
                if (c != '"') break;
            }
            if (field.size() < kMaxLine) field.push_back(static_cast<char>(c));
        }
        // After the closing quote only a separator or a row end may come.
        if (c != ',' && c != '\r' && c != '\n' && c >= 0) {
            while (c >= 0 && c != '\n') c = Next(r);
            return CsvEnd::kBroken;
        }
    } else {
        while (c >= 0 && c != ',' && c != '\r' && c != '\n') {
            if (field.size() < kMaxLine) field.push_back(static_cast<char>(c));
            c = Next(r);
        }
    }
    if (c == ',') return CsvEnd::kField;
    if (c == '\r') {
        const int n = Next(r);
        if (n != '\n') {
            ++r.line;
            if (n >= 0) PutBack(r, n);
        }
        return CsvEnd::kRow;
    }
    return c == '\n' ? CsvEnd::kRow : CsvEnd::kFile;
}

// One row of fields; false at the end of the file (no field read). broken: a quote not
// closed or text after a closing quote.
bool CsvRow(ListReader& r, std::vector<std::string>& fields, bool& broken) {
    fields.clear();
    broken = false;
    const int first = Next(r);
    if (first < 0) return false;
    PutBack(r, first);
    std::string field;
    for (;;) {
        const CsvEnd end = CsvField(r, field);
        fields.push_back(field);
        if (end == CsvEnd::kBroken) {
            broken = true;
            return true;
        }
        if (end != CsvEnd::kField) return true;
    }
}

bool CsvHeader(ListReader& r, ListRow& row) {
    std::vector<std::string> names;
    bool broken = false;
    row.line = r.line;
    if (!CsvRow(r, names, broken)) return false;
    r.headRead = true;
    bool hasName = false;
    r.columns = static_cast<int>(names.size());
    for (int i = 0; i < r.columns && i < 64; ++i) {
        r.columnField[i] = FieldOf(TextTrimBlanks(names[i]));
        hasName = hasName || r.columnField[i] == 0;
    }
    if (broken || !hasName || r.columns > 64) {
        row.fault = "the first row must name the columns, NAME among them";
        r.ended = true;
        return true;
    }
    return false;
}

bool CsvRead(ListReader& r, ListRow& row) {
    if (!r.headRead && CsvHeader(r, row)) return true;
    if (r.ended) return false;
    std::vector<std::string> fields;
    for (;;) {
        bool broken = false;
        row.line = r.line;
        if (!CsvRow(r, fields, broken)) return false;
        if (fields.size() == 1 && fields[0].empty() && !broken) continue;  // an empty line
        if (broken) {
            row.fault = "a quoted field is not closed where it should be";
        } else if (static_cast<int>(fields.size()) != r.columns) {
            row.fault = std::to_string(fields.size()) + " fields where the first row names " +
                        std::to_string(r.columns);
        } else {
            for (int i = 0; i < r.columns; ++i) {
                if (r.columnField[i] >= 0) PutUtf8(row, r.columnField[i], fields[i]);
            }
        }
        return true;
    }
}

// ---- JSON ------------------------------------------------------------------------------

int SkipBlanks(ListReader& r) {
    int c = Next(r);
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = Next(r);
    return c;
}

int HexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Hex4(ListReader& r, char32_t& u) {
    u = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = HexDigit(Next(r));
        if (d < 0) return false;
        u = u << 4 | static_cast<char32_t>(d);
    }
    return true;
}

// A string after its opening quote, as UTF-8; false when it is broken.
bool JsonString(ListReader& r, std::string& out) {
    out.clear();
    for (;;) {
        int c = Next(r);
        if (c < 0 || c == '\n' || c == '\r') return false;
        if (c == '"') return true;
        if (c != '\\') {
            if (c < 0x20) return false;
            if (out.size() < kMaxLine) out.push_back(static_cast<char>(c));
            continue;
        }
        c = Next(r);
        char32_t u = 0;
        switch (c) {
            case '"': u = '"'; break;
            case '\\': u = '\\'; break;
            case '/': u = '/'; break;
            case 'b': u = 8; break;
            case 'f': u = 12; break;
            case 'n': u = 10; break;
            case 'r': u = 13; break;
            case 't': u = 9; break;
            case 'u':
                if (!Hex4(r, u)) return false;
                if (u >= 0xD800 && u < 0xDC00) {
                    char32_t low = 0;
                    if (Next(r) != '\\' || Next(r) != 'u' || !Hex4(r, low) || low < 0xDC00 ||
                        low >= 0xE000) {
                        return false;
                    }
                    u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                } else if (u >= 0xDC00 && u < 0xE000) {
                    return false;
                }
                break;
            default: return false;
        }
        Utf8Append(out, u);
    }
}

// A value other than a string: a number, true, false or null, as its text ("" for null).
bool JsonBareValue(ListReader& r, int c, std::string& out) {
    out.clear();
    while (c >= 0 && (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9') ||
                      (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
        out.push_back(static_cast<char>(c));
        c = Next(r);
    }
    PutBack(r, c);
    if (out == "null") {
        out.clear();
        return true;
    }
    if (out == "true" || out == "false") return true;
    if (out.empty()) return false;
    for (const char d : out) {
        if (!(d == '-' || d == '+' || d == '.' || d == 'e' || d == 'E' || (d >= '0' && d <= '9'))) {
            return false;
        }
    }
    return true;
}

// Reads one object after its "{"; false when the JSON is broken.
bool JsonObject(ListReader& r, ListRow& row) {
    int c = SkipBlanks(r);
    if (c == '}') return true;
    std::string key;
    std::string value;
    for (;;) {
        if (c != '"' || !JsonString(r, key)) return false;
        if (SkipBlanks(r) != ':') return false;
        c = SkipBlanks(r);
        if (c == '"') {
            if (!JsonString(r, value)) return false;
        } else if (c == '{' || c == '[') {
            return false;
        } else if (!JsonBareValue(r, c, value)) {
            return false;
        }
        if (const int field = FieldOf(key); field >= 0) PutUtf8(row, field, value);
        c = SkipBlanks(r);
        if (c == '}') return true;
        if (c != ',') return false;
        c = SkipBlanks(r);
    }
}

bool JsonRead(ListReader& r, ListRow& row) {
    int c = SkipBlanks(r);
    if (!r.arrayOpen) {
        r.arrayOpen = true;
        if (c != '[') {
            row.line = r.line;
            row.fault = "the file is no JSON array";
            r.ended = true;
            return true;
        }
        c = SkipBlanks(r);
        if (c == ']') {
            r.ended = true;
            return false;
        }
    } else if (c == ',') {
        c = SkipBlanks(r);
    } else if (c == ']') {
        r.ended = true;
        return false;
    } else {
        row.line = r.line;
        row.fault = "broken JSON: a \",\" or \"]\" must follow a board";
        r.ended = true;
        return true;
    }
    row.line = r.line;
    if (c != '{' || !JsonObject(r, row)) {
        row.line = r.line;
        row.fault = "broken JSON: the rest of the file is not read";
        r.ended = true;
    }
    return true;
}

// ---- DALK.TXT --------------------------------------------------------------------------

bool IsDashLine(std::string_view line) {
    return line.size() >= 10 && line.find_first_not_of('-') == std::string_view::npos;
}

bool TxtRead(ListReader& r, ListRow& row) {
    std::string line;
    if (!r.headRead) {
        r.headRead = true;
        for (int i = 0; i < 3; ++i) {
            if (!ReadLine(r, line)) return false;
        }
    }
    row.line = r.line;
    if (!ReadLine(r, line)) return false;
    while (line.empty()) {
        row.line = r.line;
        if (!ReadLine(r, line)) return false;
    }
    if (line == kListEndLine) {
        r.ended = true;
        return false;
    }
    for (int i = 0; i < kBbsFieldCount; ++i) {
        if (i > 0 && !ReadLine(r, line)) {
            row.fault = "the file ends inside the board";
            r.ended = true;
            return true;
        }
        if (IsDashLine(line) || line == kListEndLine) {
            row.fault = "the board has " + std::to_string(i) + " lines where 8 belong";
            if (line == kListEndLine) r.ended = true;
            return true;
        }
        const size_t end = line.find_last_not_of(' ');
        SetField(row.entry, kListFieldOrder[i],
                 line.substr(0, end == std::string::npos ? 0 : end + 1));
    }
    if (!ReadLine(r, line) || !IsDashLine(line)) {
        row.fault = "the board has more than 8 lines";
        while (ReadLine(r, line) && !IsDashLine(line)) {
            if (line == kListEndLine) {
                r.ended = true;
                break;
            }
        }
    }
    return true;
}

}  // namespace

bool ListUtf8ToCp437(std::string_view utf8, std::string& out, std::string& fault) {
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        char32_t u = 0;
        const size_t n = Utf8CharAt(utf8.substr(i), u);
        if (n == 0) {
            fault = "broken UTF-8";
            return false;
        }
        i += n;
        if (u >= 0x20 && u < 0x7F) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        if (u < 0x20 || u == 0x7F) {
            fault = "a control character (code " + std::to_string(u) + ")";
            return false;
        }
        const int glyph = Cp437FromUnicode(u);
        if (glyph < 0) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(u));
            fault = std::string("the character ") + code + " has no CP437 form";
            return false;
        }
        out.push_back(static_cast<char>(glyph));
    }
    return true;
}

std::string ListCheckEntry(const BbsEntry& e) {
    if (e.name.find_first_not_of(' ') == std::string::npos) return "NAME is empty";
    for (const BbsField& f : kBbsFields) {
        const std::string& value = e.*f.member;
        const size_t end = value.find_last_not_of(' ');
        const size_t length = end == std::string::npos ? 0 : end + 1;
        if (length > static_cast<size_t>(f.width)) {
            return std::string(f.name) + " is " + std::to_string(length) +
                   " characters long, the field holds " + std::to_string(f.width);
        }
    }
    return {};
}

bool ListReadRow(ListReader& r, ListRow& row) {
    row = ListRow{};
    if (!r.started) Start(r);
    if (r.ended) return false;
    bool got = false;
    switch (r.format) {
        case ListFormat::kCsv: got = CsvRead(r, row); break;
        case ListFormat::kJson: got = JsonRead(r, row); break;
        case ListFormat::kTxt: got = TxtRead(r, row); break;
        case ListFormat::kHtml: break;
    }
    if (got && row.fault.empty()) row.fault = ListCheckEntry(row.entry);
    return got;
}
