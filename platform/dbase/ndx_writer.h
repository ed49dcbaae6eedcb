// Writes dBase III NDX index files whole: bottom-up from keys in index order, through a
// temporary file in the same directory that is renamed over the old index.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbase/dbf_stamp.h"
#include "platform/dbase/dbf_status.h"
#include "platform/dbase/ndx_format.h"
#include "platform/table_files.h"

struct DbfTable;

// A bottom-up build of a known number of keys: one block in the making per level, leaves
// and interior blocks spread evenly, written out in order with the root last.
struct NdxBuilder {
    struct Level {
        uint32_t items = 0;   // entries this level takes in all
        uint32_t nodes = 0;   // blocks it makes of them
        uint32_t node = 0;    // the block in the making
        uint32_t filled = 0;  // its entries so far
        uint8_t block[kNdxBlockSize];
    };
    int fd = -1;
    int keyLength = 0;
    uint32_t total = 0;
    uint32_t added = 0;
    uint32_t nextBlock = 1;
    uint32_t root = 1;
    std::vector<Level> levels;  // leaves first
    std::vector<uint8_t> out;   // blocks not yet written, from block outFirst on
    uint32_t outFirst = 1;
    bool failed = false;
};

void NdxBuilderStart(NdxBuilder& b, int fd, uint32_t total, int keyLength);
// Adds the next key in index order; exactly `total` keys are added.
void NdxBuilderAdd(NdxBuilder& b, const uint8_t* key, uint32_t recNo);
// Writes the remaining blocks and the header, which says the table's stamp; false (errno
// set) when a write failed.
bool NdxBuilderFinish(NdxBuilder& b, std::string_view expression, const DbfStamp& stamp);

// Writes a whole index of `total` keys to a temporary file beside `path`, `feed` adding the
// keys, then renames it over `path` (a symlink there is replaced, never followed); the new
// file reaches the disk before its name does, as `sync` asks. A status other than Ok from
// feed abandons the file; IoError when writing or renaming failed.
DbfStatus NdxWriteReplacing(const std::string& path, TableSync sync, uint32_t total, int keyLength,
                            std::string_view expression, const DbfStamp& stamp,
                            const std::function<DbfStatus(NdxBuilder&)>& feed);

// Builds the index file from every record of the open table (deleted ones included),
// keyed on the field of fieldIndex. Equal keys keep record order. What the table has
// pending is committed first, so the index says the table's stamp as it stays.
DbfStatus NdxBuild(DbfTable& t, int fieldIndex, std::string_view ndxPath,
                   std::string_view expression);
