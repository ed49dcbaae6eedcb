// A position in an NDX index: the path of blocks from the root down to one leaf entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbase/dbf_status.h"

struct NdxStep {
    uint32_t block;
    int entry;
};

struct NdxCursor {
    int fd = -1;
    std::string path;
    uint32_t root = 0;
    uint32_t blocks = 0;  // next free block: the file's length in blocks
    uint16_t keyLength = 0;
    uint16_t entrySize = 0;
    uint16_t fieldIndex = 0;     // the table field the key comes from
    std::vector<NdxStep> steps;  // root first; empty while not positioned
};

// Opens an index file for reading and checks its header.
DbfStatus NdxCursorOpen(NdxCursor& c, std::string_view path);
void NdxCursorClose(NdxCursor& c);

// Moves to the first or the last entry; recNo 0 when the index holds none.
DbfStatus NdxFirst(NdxCursor& c, uint32_t& recNo);
DbfStatus NdxLast(NdxCursor& c, uint32_t& recNo);
// Moves one entry on or back; recNo 0 past either end (the position stays at the end).
DbfStatus NdxNext(NdxCursor& c, uint32_t& recNo);
DbfStatus NdxPrevious(NdxCursor& c, uint32_t& recNo);
// Positions on the entry of this key and record number; recNo 0 when it is not there.
DbfStatus NdxSeek(NdxCursor& c, std::string_view key, uint32_t wantRecNo, uint32_t& recNo);
