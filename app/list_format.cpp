// The list written out for other programs.
//
//   csv   RFC 4180: CR LF row ends, a header row "RECNO,NAME,...,FIDO_ADDR", a field in
//         double quotes (quotes doubled) when it holds a comma, a quote or starts or ends
//         with a blank
//   json  one array of objects {"RECNO":n,"NAME":"...",...}, one board a line
//   html  one page, no outside files: a table of the boards and a search box that a few
//         lines of script make filter the rows as one types
// Text is CP437 in the table and UTF-8 in these three: each byte becomes the Unicode
// character of its glyph, the control bytes their PC pictures (0x01 a smiling face), so
// that no field carries a line break or a control character; fields lose their padding.
#include "app/list_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "app/list_layout.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace {

// What each CP437 byte becomes in one of the UTF-8 formats: nothing (the byte goes as it
// is: printable ASCII that needs no escape), or its replacement: an escape, or the UTF-8
// form of its glyph (the control bytes as their PC pictures).
struct Utf8Table {
    bool plain[256];
    std::string replacement[256];
};

enum class Escapes { kCsv, kJson, kHtml };

Utf8Table MakeTable(Escapes escapes) {
    Utf8Table t;
    for (int b = 0; b < 256; ++b) {
        t.plain[b] = b >= 0x20 && b < 0x7F;
        if (!t.plain[b]) Cp437AppendUtf8(t.replacement[b], static_cast<uint8_t>(b));
    }
    const auto escape = [&t](char c, const char* with) {
        t.plain[static_cast<uint8_t>(c)] = false;
        t.replacement[static_cast<uint8_t>(c)] = with;
    };
    switch (escapes) {
        case Escapes::kCsv: escape('"', "\"\""); break;
        case Escapes::kJson:
            escape('"', "\\\"");
            escape('\\', "\\\\");
            break;
        case Escapes::kHtml:
            escape('&', "&amp;");
            escape('<', "&lt;");
            escape('>', "&gt;");
            escape('"', "&quot;");
            escape('\'', "&#39;");
            break;
    }
    return t;
}

const Utf8Table& TableFor(Escapes escapes) {
    static const Utf8Table kTables[] = {MakeTable(Escapes::kCsv), MakeTable(Escapes::kJson),
                                        MakeTable(Escapes::kHtml)};
    return kTables[static_cast<int>(escapes)];
}

// The field in UTF-8 with the format's escapes; runs of plain bytes go out in one piece.
void AppendUtf8(ListBuffer& out, std::string_view cp437, const Utf8Table& t) {
    const char* p = cp437.data();
    const char* end = p + cp437.size();
    while (p < end) {
        const char* run = p;
        while (run < end && t.plain[static_cast<uint8_t>(*run)]) ++run;
        out.Append({p, static_cast<size_t>(run - p)});
        if (run == end) return;
        out.Append(t.replacement[static_cast<uint8_t>(*run)]);
        p = run + 1;
    }
}

void AppendNumber(ListBuffer& out, int64_t n) {
    char digits[24];
    out.Append({digits, static_cast<size_t>(std::to_chars(digits, digits + 24, n).ptr - digits)});
}

// What comes before each field's value in a JSON object.
constexpr std::string_view kJsonKeys[kBbsFieldCount] = {
    ",\"NAME\":\"",      ",\"LOCATION\":\"", ",\"SYSOP\":\"",      ",\"MAXBAUD\":\"",
    ",\"MDM_EQUIP\":\"", ",\"PHONE_NR\":\"", ",\"OTHER_INFO\":\"", ",\"FIDO_ADDR\":\"",
};

// The page's labels of the columns, in kBbsFields order.
constexpr const char* kHtmlLabels[kBbsFieldCount] = {
    "Name", "Location", "Sysop", "Max. baud", "Modem", "Phone", "Other info", "FidoNet",
};

constexpr std::string_view kHtmlStyle =
    "body{font-family:system-ui,sans-serif;margin:0;padding:1em;color:#111;background:#fff}"
    "h1{font-size:1.4em;margin:0 0 .2em}p{margin:.2em 0 1em;color:#444}"
    "input{font-size:1em;padding:.4em;width:100%;max-width:30em;box-sizing:border-box;"
    "margin-bottom:1em}"
    "table{border-collapse:collapse;width:100%}th,td{text-align:left;padding:.3em .5em;"
    "border-bottom:1px solid #ddd;vertical-align:top;overflow-wrap:anywhere}"
    "th{background:#eee;white-space:nowrap}"
    "@media "
    "(max-width:40em){table,tbody{display:block}thead{display:none}tr{display:block;border-bottom:"
    "2px solid #999;"
    "padding:.4em 0}td{display:block;border:0;padding:.1em .3em;overflow-wrap:anywhere}"
    "td::before{font-weight:bold}}";

// Filters the rows as one types; the box is hidden until the script shows it.
constexpr std::string_view kHtmlScript =
    "<script>(function(){var q=document.getElementById('q'),rows=document.querySelectorAll("
    "'#boards tbody tr');q.hidden=false;q.addEventListener('input',function(){"
    "var t=q.value.toLowerCase();for(var i=0;i<rows.length;i++){"
    "rows[i].hidden=t!==''&&rows[i].textContent.toLowerCase().indexOf(t)<0;}});})();"
    "</script>\n";

// Text that is UTF-8 already (the BBS's name, the time): the markup characters escaped,
// control bytes as blanks.
void AppendHtmlUtf8(ListBuffer& out, std::string_view text) {
    const Utf8Table& t = TableFor(Escapes::kHtml);
    for (const char c : text) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x20 || b == 0x7F) {
            out.Push(' ');
        } else if (b >= 0x80 || t.plain[b]) {
            out.Push(c);
        } else {
            out.Append(t.replacement[b]);
        }
    }
}

void HtmlHead(const ListWriter& w, ListBuffer& out) {
    out.Append(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    AppendHtmlUtf8(out, w.page.bbsName);
    out.Append(" - list of boards</title>\n<style>");
    out.Append(kHtmlStyle);
    // On a narrow screen each row stands as a block of labelled lines.
    out.Append("@media (max-width:40em){td:nth-child(1)::before{content:\"No \"}");
    for (int i = 0; i < kBbsFieldCount; ++i) {
        out.Append("td:nth-child(");
        AppendNumber(out, i + 2);
        out.Append(")::before{content:\"");
        out.Append(kHtmlLabels[i]);
        out.Append(": \"}");
    }
    out.Append("}");
    out.Append("</style></head>\n<body>\n<h1>");
    AppendHtmlUtf8(out, w.page.bbsName);
    out.Append("</h1>\n<p>The list of boards, exported ");
    AppendHtmlUtf8(out, w.page.exportTime);
    out.Append(
        ".</p>\n<input id=\"q\" type=\"search\" placeholder=\"Search the boards\" "
        "aria-label=\"Search the boards\" hidden>\n<table id=\"boards\"><thead><tr><th>No");
    for (const char* label : kHtmlLabels) {
        out.Append("<th>");
        out.Append(label);
    }
    out.Append("</thead>\n<tbody>\n");
}

}  // namespace

bool ListParseFormat(std::string_view word, ListFormat& format) {
    static constexpr std::pair<std::string_view, ListFormat> kNames[] = {
        {"txt", ListFormat::kTxt},
        {"csv", ListFormat::kCsv},
        {"json", ListFormat::kJson},
        {"html", ListFormat::kHtml},
    };
    for (const auto& [name, f] : kNames) {
        if (word == name) {
            format = f;
            return true;
        }
    }
    return false;
}

bool ListFindPlaces(const DbfTable& table, ListPlaces& places) {
    for (int i = 0; i < kBbsFieldCount; ++i) {
        const DbfField* f = DbfFindField(table, kBbsFields[i].name);
        if (f == nullptr || f->offset + f->width > table.recordLength) return false;
        places.fields[i] = {f->offset, f->width};
    }
    return true;
}

namespace {

// Sixteen bytes as one value of the compiler's vector code (SSE2, NEON or plain words).
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
constexpr size_t kSlack = 16;

// True when one of the first n bytes (rounded up to 16; the bytes past n are blanks) is a
// control byte: below 32, or 127.
bool HasControlByte(const uint8_t* bytes, size_t n) {
    Bytes16 any = {};
    for (size_t i = 0; i < n; i += 16) {
        Bytes16 v;
        std::memcpy(&v, bytes + i, 16);
        any |= (v < 32) | (v == 127);
    }
    uint64_t words[2];
    std::memcpy(words, &any, 16);
    return (words[0] | words[1]) != 0;
}

// True when the record's fields hold only printable ASCII other than the format's special
// bytes (up to five; 0 for none): each field can then go out as it is stored.
bool PlainRecord(const ListPlaces& places, const uint8_t* record, const char (&special)[5]) {
    uint16_t end = 0;
    for (const ListPlace& p : places.fields) {
        end = std::max<uint16_t>(end, static_cast<uint16_t>(p.offset + p.width));
    }
    uint8_t copy[65536 + kSlack];
    std::memcpy(copy, record, end);
    std::memset(copy + end, ' ', kSlack);
    Bytes16 any = {};
    for (size_t i = 1; i < end; i += 16) {
        Bytes16 v;
        std::memcpy(&v, copy + i, 16);
        any |= (v < 0x20) | (v >= 0x7F) | (v == special[0]) | (v == special[1]) |
               (v == special[2]) | (v == special[3]) | (v == special[4]);
    }
    uint64_t words[2];
    std::memcpy(words, &any, 16);
    return (words[0] | words[1]) == 0;
}

// Copies a field eight bytes at a time: `from` is read and `to` written up to 7 bytes past
// the field.
char* CopyField(char* to, const uint8_t* from, size_t width) {
    for (size_t i = 0; i < width; i += 8) std::memcpy(to + i, from + i, 8);
    return to + width;
}

// One board of DALK.TXT in one piece: the eight field lines and the dash line, every
// control byte shown as '?'. Fields nearly never hold one: the record is checked whole
// first, and only a record that holds one is copied byte by byte.
void TxtBoard(const ListPlaces& places, const uint8_t* record, ListBuffer& out) {
    size_t size = kListDashLineEnded.size();
    uint16_t end = 0;
    for (const ListPlace& p : places.fields) {
        size += p.width + 2;
        end = std::max<uint16_t>(end, static_cast<uint16_t>(p.offset + p.width));
    }
    uint8_t copy[65536 + kSlack];
    std::memcpy(copy, record, end);
    std::memset(copy + end, ' ', kSlack);
    const bool control = HasControlByte(copy + 1, end - 1u);
    char* to = out.Room(size + kSlack);
    for (const int i : kListFieldOrder) {
        const ListPlace& p = places.fields[i];
        char* field = to;
        to = CopyField(to, copy + p.offset, p.width);
        if (control) {
            for (char* c = field; c < to; ++c) {
                if (static_cast<uint8_t>(*c) < 32 || static_cast<uint8_t>(*c) == 127)
                    *c = kControlStandIn;
            }
        }
        std::memcpy(to, "\r\n", 2);
        to += 2;
    }
    std::memcpy(to, kListDashLineEnded.data(), kListDashLineEnded.size());
    out.Commit(to + kListDashLineEnded.size());
}

}  // namespace

std::string_view ListTrimmedField(const uint8_t* record, const ListPlace& place) {
    size_t width = place.width;
    const char* text = reinterpret_cast<const char*>(record + place.offset);
    // The padding is passed over eight blanks at a time.
    while (width >= 8) {
        uint64_t word;
        std::memcpy(&word, text + width - 8, 8);
        if (word != 0x2020202020202020ull) break;
        width -= 8;
    }
    while (width > 0 && text[width - 1] == ' ') --width;
    return {text, width};
}

void ListWriteHead(ListWriter& w, ListBuffer& out) {
    switch (w.format) {
        case ListFormat::kTxt:
            for (const std::string_view line : {kListTitleLine, kListContentsLine}) {
                out.Append(line);
                out.Append(kListLineEnd);
            }
            out.Append(kListDashLineEnded);
            break;
        case ListFormat::kCsv:
            out.Append("RECNO");
            for (const BbsField& f : kBbsFields) {
                out.Push(',');
                out.Append(f.name);
            }
            out.Append("\r\n");
            break;
        case ListFormat::kJson: out.Append("["); break;
        case ListFormat::kHtml: HtmlHead(w, out); break;
    }
}

namespace {

char* PutText(char* to, std::string_view text) {
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

char* PutNumber(char* to, int64_t n) {
    return std::to_chars(to, to + 24, n).ptr;
}

// A CSV field goes in quotes when it starts or ends with a blank or holds a comma or a quote.
bool CsvQuoted(std::string_view v) {
    return !v.empty() &&
           (v.front() == ' ' || v.back() == ' ' || v.find(',') != v.npos || v.find('"') != v.npos);
}

// Where a board of CSV, JSON or the page goes. A board whose fields need no escape and no
// conversion (PlainRecord) is written in one piece into room taken beforehand; any other
// goes into the buffer with each field escaped and in UTF-8.
struct PlainSink {
    char* to;
    void Text(std::string_view text) { to = PutText(to, text); }
    void Number(int64_t n) { to = PutNumber(to, n); }
    void Field(std::string_view v, Escapes escapes) {
        const bool quote = escapes == Escapes::kCsv && CsvQuoted(v);
        if (quote) *to++ = '"';
        to = PutText(to, v);
        if (quote) *to++ = '"';
    }
};
struct EscapingSink {
    ListBuffer& out;
    void Text(std::string_view text) { out.Append(text); }
    void Number(int64_t n) { AppendNumber(out, n); }
    void Field(std::string_view v, Escapes escapes) {
        const bool quote = escapes == Escapes::kCsv && CsvQuoted(v);
        if (quote) out.Push('"');
        AppendUtf8(out, v, TableFor(escapes));
        if (quote) out.Push('"');
    }
};

// One board of CSV, JSON or the page: the record number, then the eight fields trimmed.
template <class Sink>
void BoardRow(const ListWriter& w, int32_t recNo, const uint8_t* record, Sink& sink) {
    const ListPlace* p = w.places.fields;
    switch (w.format) {
        case ListFormat::kCsv:
            sink.Number(recNo);
            for (int i = 0; i < kBbsFieldCount; ++i) {
                sink.Text(",");
                sink.Field(ListTrimmedField(record, p[i]), Escapes::kCsv);
            }
            sink.Text("\r\n");
            break;
        case ListFormat::kJson:
            sink.Text(w.boards == 0 ? "\n{\"RECNO\":" : ",\n{\"RECNO\":");
            sink.Number(recNo);
            for (int i = 0; i < kBbsFieldCount; ++i) {
                sink.Text(kJsonKeys[i]);
                sink.Field(ListTrimmedField(record, p[i]), Escapes::kJson);
                sink.Text("\"");
            }
            sink.Text("}");
            break;
        case ListFormat::kHtml:
            sink.Text("<tr><td>");
            sink.Number(recNo);
            for (int i = 0; i < kBbsFieldCount; ++i) {
                sink.Text("<td>");
                sink.Field(ListTrimmedField(record, p[i]), Escapes::kHtml);
            }
            sink.Text("\n");
            break;
        case ListFormat::kTxt: break;
    }
}

}  // namespace

void ListWriteBoard(ListWriter& w, int32_t recNo, const uint8_t* record, ListBuffer& out) {
    static constexpr char kSpecials[][5] = {{}, {'"'}, {'"', '\\'}, {'&', '<', '>', '"', '\''}};
    if (w.format == ListFormat::kTxt) {
        TxtBoard(w.places, record, out);
    } else if (PlainRecord(w.places, record, kSpecials[static_cast<int>(w.format)])) {
        size_t most = 64;
        for (const ListPlace& p : w.places.fields) most += p.width + 16;
        PlainSink sink{out.Room(most)};
        BoardRow(w, recNo, record, sink);
        out.Commit(sink.to);
    } else {
        EscapingSink sink{out};
        BoardRow(w, recNo, record, sink);
    }
    ++w.boards;
}

void ListWriteEnd(ListWriter& w, ListBuffer& out) {
    switch (w.format) {
        case ListFormat::kTxt:
            out.Append(kListEndLine);
            out.Append(kListLineEnd);
            break;
        case ListFormat::kCsv: break;
        case ListFormat::kJson: out.Append(w.boards == 0 ? "]\n" : "\n]\n"); break;
        case ListFormat::kHtml:
            out.Append("</tbody></table>\n<p>");
            AppendNumber(out, w.boards);
            out.Append(w.boards == 1 ? " board.</p>\n" : " boards.</p>\n");
            out.Append(kHtmlScript);
            out.Append("</body></html>\n");
            break;
    }
}
