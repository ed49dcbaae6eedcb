// The list written out for other programs: DALK.TXT's layout, CSV, JSON and a web page,
// each built straight from the record bytes of an open table, board by board, so that a
// list of any size goes out in a buffer of fixed size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/bbs_table.h"

enum class ListFormat { kTxt, kCsv, kJson, kHtml };

// "txt", "csv", "json" or "html"; false for anything else.
[[nodiscard]] bool ListParseFormat(std::string_view word, ListFormat& format);

// Where each of the eight fields lies in the open table's record (kBbsFields order): a
// table of other programs may hold more fields, or these at other places and widths.
struct ListPlace {
    uint16_t offset = 0;
    uint16_t width = 0;
};
struct ListPlaces {
    ListPlace fields[kBbsFieldCount];
};
// Looks the eight fields up once; false when one is missing (OpenBbsTable refuses those).
[[nodiscard]] bool ListFindPlaces(const DbfTable& table, ListPlaces& places);

// What the web page says about itself.
struct ListPageInfo {
    std::string bbsName;     // UTF-8
    std::string exportTime;  // as shown
};

// The text being written: bytes go on at its end without being filled in first; `size` of
// them are the text, the rest is room.
struct ListBuffer {
    std::string bytes;
    size_t size = 0;
    // At least n bytes of room after the text; write there, then Commit what was written.
    char* Room(size_t n) {
        if (bytes.size() < size + n) bytes.resize(std::max(2 * bytes.size(), size + n));
        return bytes.data() + size;
    }
    void Commit(const char* end) { size = static_cast<size_t>(end - bytes.data()); }
    void Append(std::string_view text) {
        char* to = Room(text.size());
        text.copy(to, text.size());
        size += text.size();
    }
    void Push(char c) {
        *Room(1) = c;
        ++size;
    }
    std::string_view Text() const { return {bytes.data(), size}; }
    void Clear() { size = 0; }
};

// The writer of one list: the format, the field places, and whether a board was written.
struct ListWriter {
    ListFormat format = ListFormat::kTxt;
    ListPlaces places;
    ListPageInfo page;
    int64_t boards = 0;
};

// The lines before the first board.
void ListWriteHead(ListWriter& w, ListBuffer& out);
// One board: record number n and the record's bytes (deletion flag first).
void ListWriteBoard(ListWriter& w, int32_t recNo, const uint8_t* record, ListBuffer& out);
// What follows the last board.
void ListWriteEnd(ListWriter& w, ListBuffer& out);

// The stored bytes without their padding on the right.
std::string_view ListTrimmedField(const uint8_t* record, const ListPlace& place);
