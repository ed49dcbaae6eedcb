// Reading a list of boards written by another program or another BBS: CSV (a header row
// naming the fields), JSON (one array of objects) or DALK.TXT's layout, told apart by the
// first bytes. Each board comes out with the line it starts on and, when it cannot be a
// board of this table, the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/bbs_table.h"
#include "app/list_format.h"
#include "platform/text_reader.h"

// One board read: its fields in CP437 without padding, or the fault that refuses it.
struct ListRow {
    int64_t line = 0;  // where the board starts in the file, from 1
    BbsEntry entry;
    std::string fault;  // empty: the board can be added
};

// Where the bytes come from: a file, or a text in memory (tests).
struct ListReader {
    TextReader* file = nullptr;
    std::string_view text;
    size_t at = 0;
    std::string ahead;  // bytes looked at to tell the format, given out first
    size_t aheadAt = 0;
    ListFormat format = ListFormat::kCsv;
    int64_t line = 1;  // the line of the next byte
    bool started = false;
    bool ended = false;
    // CSV: the column of each field of the header row (-1: a column not read).
    int columnField[64] = {};
    int columns = 0;
    // DALK.TXT: the head was read.
    bool headRead = false;
    // JSON: the array was opened.
    bool arrayOpen = false;
    int last = -2;  // a byte put back, or -2
};

// Reads the next board; false at the end of the file. A fault of the file as a whole (a
// CSV without a NAME column, broken JSON) is given as one refused row, and ends the file.
bool ListReadRow(ListReader& reader, ListRow& row);

// A text of UTF-8 as CP437, each character its glyph (the PC pictures give back their
// control bytes); false with the fault when a character has none or the UTF-8 is broken.
[[nodiscard]] bool ListUtf8ToCp437(std::string_view utf8, std::string& out, std::string& fault);
// Checks a board's fields against the widths; empty, or what refuses it.
std::string ListCheckEntry(const BbsEntry& entry);
