// Fuzzes the readers of other programs' lists (CSV, JSON, DALK.TXT) and holds the writers
// to their readers. An input whose first byte is even is read as a file: every row must come
// out with a line number inside the file and either a fault or fields within their widths.
// An odd first byte takes the next 206 bytes as a record: each of csv, json and txt is
// written and read back, and must give the record's fields (without padding; in txt the
// control bytes show as '?', everywhere a 0 byte comes back as a blank).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/list_format.h"
#include "app/list_read.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void ReadFile(std::string_view text) {
    ListReader r;
    r.text = text;
    ListRow row;
    int64_t lines = 1;
    for (const char c : text) lines += c == '\n' || c == '\r';
    int rows = 0;
    while (ListReadRow(r, row)) {
        Check(row.line >= 1 && row.line <= lines + 1);
        if (row.fault.empty()) Check(ListCheckEntry(row.entry).empty());
        Check(++rows <= static_cast<int>(text.size()) + 1);
    }
}

std::string Expected(const uint8_t* record, const BbsField& f, bool txt) {
    std::string v(reinterpret_cast<const char*>(record + f.offset), f.width);
    for (char& c : v) {
        const auto b = static_cast<uint8_t>(c);
        if (txt && (b < 32 || b == 127)) c = '?';
        if (!txt && b == 0) c = ' ';
    }
    v.erase(v.find_last_not_of(' ') + 1);
    return v;
}

void RoundTrip(const uint8_t* record) {
    for (ListFormat f : {ListFormat::kCsv, ListFormat::kJson, ListFormat::kTxt}) {
        ListWriter w;
        w.format = f;
        for (int i = 0; i < kBbsFieldCount; ++i) {
            w.places.fields[i] = {static_cast<uint16_t>(kBbsFields[i].offset),
                                  static_cast<uint16_t>(kBbsFields[i].width)};
        }
        ListBuffer out;
        ListWriteHead(w, out);
        ListWriteBoard(w, 1, record, out);
        ListWriteEnd(w, out);
        ListReader r;
        r.text = out.Text();
        ListRow row;
        Check(ListReadRow(r, row));
        const bool txt = f == ListFormat::kTxt;
        // A txt field that starts with dashes may read as the end of the board.
        if (txt && !row.fault.empty()) continue;
        for (const BbsField& field : kBbsFields) {
            if (txt && field.member == &BbsEntry::name && Expected(record, field, txt).empty()) {
                break;  // an empty first line is passed over as a blank line
            }
            // Blanks at the end are padding, whichever way they came (a 0 byte reads back as
            // one).
            std::string got = row.entry.*field.member;
            got.erase(got.find_last_not_of(' ') + 1);
            Check(got == Expected(record, field, txt));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        ReadFile(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    } else if (size > kBbsRecordLength) {
        RoundTrip(data + 1);
    }
    return 0;
}
