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

#include <array>
#include <cstring>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace {

constexpr std::string_view kTxtHead =
    "File: DALK.TXT\r\nContents: List of Bulletin Board Systems\r\n"
    "-------------------------------------------------------------------------------\r\n";
constexpr std::string_view kTxtDash =
    "-------------------------------------------------------------------------------\r\n";
constexpr std::string_view kTxtEnd = "End of info\r\n";

// DALK.TXT's order of the fields, as indexes into kBbsFields.
constexpr int kTxtOrder[kBbsFieldCount] = {0, 1, 3, 2, 4, 5, 6, 7};

// The UTF-8 form of every CP437 byte, control bytes as their pictures.
struct Utf8Glyph {
    uint8_t length;
    char bytes[3];
};
const std::array<Utf8Glyph, 256>& Utf8Glyphs() {
    static const std::array<Utf8Glyph, 256> table = [] {
        std::array<Utf8Glyph, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char32_t u = b >= 0x20 && b < 0x7F ? char32_t(b) : Cp437ToUnicode(uint8_t(b));
            const Utf8Form form = Utf8Encode(u);
            t[b].length = form.length;
            std::memcpy(t[b].bytes, form.bytes, 3);
        }
        return t;
    }();
    return table;
}

// The field in UTF-8; `escape` gives the replacement of an ASCII byte, or nullptr.
template <typename Escape>
void AppendUtf8(std::string& out, std::string_view cp437, Escape escape) {
    const auto& glyphs = Utf8Glyphs();
    for (const char c : cp437) {
        const auto b = static_cast<uint8_t>(c);
        if (const char* e = escape(b); e != nullptr) {
            out.append(e);
        } else if (b >= 0x20 && b < 0x7F) {
            out.push_back(c);
        } else {
            out.append(glyphs[b].bytes, glyphs[b].length);
        }
    }
}

const char* JsonEscape(uint8_t b) {
    return b == '"' ? "\\\"" : b == '\\' ? "\\\\" : nullptr;
}
const char* HtmlEscape(uint8_t b) {
    switch (b) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&#39;";
        default: return nullptr;
    }
}
const char* CsvEscape(uint8_t b) {
    return b == '"' ? "\"\"" : nullptr;
}

void AppendCsvField(std::string& out, std::string_view text) {
    const bool quote = !text.empty() && (text.find_first_of(",\"") != std::string_view::npos ||
                                         text.front() == ' ' || text.back() == ' ');
    if (quote) out.push_back('"');
    AppendUtf8(out, text, CsvEscape);
    if (quote) out.push_back('"');
}

void AppendNumber(std::string& out, int64_t n) {
    char digits[24];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (len > 0) out.push_back(digits[--len]);
}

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
    "th{background:#eee}"
    "@media (max-width:40em){thead{display:none}tr{display:block;border-bottom:2px solid #999;"
    "padding:.4em 0}td{display:block;border:0;padding:.1em .3em}"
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
void AppendHtmlUtf8(std::string& out, std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<uint8_t>(c);
        if (const char* e = HtmlEscape(b); e != nullptr) {
            out.append(e);
        } else {
            out.push_back(b < 0x20 || b == 0x7F ? ' ' : c);
        }
    }
}

void HtmlHead(const ListWriter& w, std::string& out) {
    out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    AppendHtmlUtf8(out, w.page.bbsName);
    out += " - list of boards</title>\n<style>";
    out += kHtmlStyle;
    // On a narrow screen each row stands as a block of labelled lines.
    out += "@media (max-width:40em){td:nth-child(1)::before{content:\"No \"}";
    for (int i = 0; i < kBbsFieldCount; ++i) {
        out += "td:nth-child(";
        AppendNumber(out, i + 2);
        out += ")::before{content:\"";
        out += kHtmlLabels[i];
        out += ": \"}";
    }
    out += "}";
    out += "</style></head>\n<body>\n<h1>";
    AppendHtmlUtf8(out, w.page.bbsName);
    out += "</h1>\n<p>The list of boards, exported ";
    AppendHtmlUtf8(out, w.page.exportTime);
    out += ".</p>\n<input id=\"q\" type=\"search\" placeholder=\"Search the boards\" "
           "aria-label=\"Search the boards\" hidden>\n<table id=\"boards\"><thead><tr><th>No";
    for (const char* label : kHtmlLabels) {
        out += "<th>";
        out += label;
    }
    out += "</thead>\n<tbody>\n";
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

void ListAppendTxtField(std::string& out, const uint8_t* bytes, size_t width) {
    const size_t at = out.size();
    out.append(reinterpret_cast<const char*>(bytes), width);
    for (size_t i = at; i < out.size(); ++i) {
        const auto b = static_cast<uint8_t>(out[i]);
        if (b < 32 || b == 127) out[i] = '?';
    }
}

std::string_view ListTrimmedField(const uint8_t* record, const ListPlace& place) {
    size_t width = place.width;
    const char* text = reinterpret_cast<const char*>(record + place.offset);
    while (width > 0 && text[width - 1] == ' ') --width;
    return {text, width};
}

void ListWriteHead(ListWriter& w, std::string& out) {
    switch (w.format) {
        case ListFormat::kTxt: out += kTxtHead; break;
        case ListFormat::kCsv:
            out += "RECNO";
            for (const BbsField& f : kBbsFields) {
                out.push_back(',');
                out += f.name;
            }
            out += "\r\n";
            break;
        case ListFormat::kJson: out += "["; break;
        case ListFormat::kHtml: HtmlHead(w, out); break;
    }
}

void ListWriteBoard(ListWriter& w, int32_t recNo, const uint8_t* record, std::string& out) {
    const ListPlace* p = w.places.fields;
    switch (w.format) {
        case ListFormat::kTxt:
            for (const int i : kTxtOrder) {
                ListAppendTxtField(out, record + p[i].offset, p[i].width);
                out += "\r\n";
            }
            out += kTxtDash;
            break;
        case ListFormat::kCsv:
            AppendNumber(out, recNo);
            for (int i = 0; i < kBbsFieldCount; ++i) {
                out.push_back(',');
                AppendCsvField(out, ListTrimmedField(record, p[i]));
            }
            out += "\r\n";
            break;
        case ListFormat::kJson:
            out += w.boards == 0 ? "\n{\"RECNO\":" : ",\n{\"RECNO\":";
            AppendNumber(out, recNo);
            for (int i = 0; i < kBbsFieldCount; ++i) {
                out += ",\"";
                out += kBbsFields[i].name;
                out += "\":\"";
                AppendUtf8(out, ListTrimmedField(record, p[i]), JsonEscape);
                out.push_back('"');
            }
            out.push_back('}');
            break;
        case ListFormat::kHtml:
            out += "<tr><td>";
            AppendNumber(out, recNo);
            for (int i = 0; i < kBbsFieldCount; ++i) {
                out += "<td>";
                AppendUtf8(out, ListTrimmedField(record, p[i]), HtmlEscape);
            }
            out += "\n";
            break;
    }
    ++w.boards;
}

void ListWriteEnd(ListWriter& w, std::string& out) {
    switch (w.format) {
        case ListFormat::kTxt: out += kTxtEnd; break;
        case ListFormat::kCsv: break;
        case ListFormat::kJson: out += w.boards == 0 ? "]\n" : "\n]\n"; break;
        case ListFormat::kHtml:
            out += "</tbody></table>\n<p>";
            AppendNumber(out, w.boards);
            out += w.boards == 1 ? " board.</p>\n" : " boards.</p>\n";
            out += kHtmlScript;
            out += "</body></html>\n";
            break;
    }
}
