// An NDX index file opened for a change in place or for a scan: its header figures, its
// state bytes (layout in ndx_format.h), block reads and writes, and whole rewrites through
// a temporary file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbase/dbf_status.h"
#include "platform/table_files.h"

struct NdxFile {
    int fd = -1;
    std::string path;
    std::string expression;
    uint32_t root = 0;
    uint32_t nextFree = 0;  // the file's length in blocks
    uint16_t keyLength = 0;
    uint16_t entrySize = 0;
    uint16_t perBlock = 0;  // most entries (leaf keys, interior pointers) in one block
    uint32_t records = 0;   // the table's record count when the index last matched it
    TableSync sync = TableSync::Full;
    // Blocks read ahead for a scan in index order (readAhead set): aheadBlocks blocks from
    // block aheadFirst on. Writes through NdxWriteBlock keep them in step.
    bool readAhead = false;
    mutable std::vector<uint8_t> ahead;
    mutable uint32_t aheadFirst = 0;
    mutable uint32_t aheadBlocks = 0;
};

// Opens an index and checks that it is one this engine wrote, finished (no change mark),
// over keyLength-byte character keys on `expression`, matching a table of `records`
// records. StaleIndex when it is missing, damaged, half changed or of another layout;
// IoError only when a sound file cannot be read.
DbfStatus NdxOpenChecked(NdxFile& f, const std::string& path, bool forWrite, int keyLength,
                         std::string_view expression, uint32_t records);
void NdxFileClose(NdxFile& f);

// Writes the header with the change mark set, and syncs it, before the first block is
// changed.
DbfStatus NdxMarkChanging(NdxFile& f);
// Syncs the changed blocks, then writes the header of a finished change: root, length,
// the record count, mark cleared.
DbfStatus NdxFinishChange(NdxFile& f, uint32_t records);

// Syncs the index file when its sync level asks for it at this point (dbf_io.h).
bool NdxSyncFor(const NdxFile& f, bool commit);

// Fills a header block; the state bytes say `records` and the change mark.
void NdxFillHeader(uint8_t* h, uint32_t root, uint32_t nextFree, int keyLength,
                   std::string_view expression, uint32_t records, bool changing);

bool NdxReadBlock(const NdxFile& f, uint32_t block, uint8_t* bytes);
bool NdxWriteBlock(const NdxFile& f, uint32_t block, const uint8_t* bytes);
// Checks a block read from f: at most perBlock entries (an interior block's n keys take
// n + 1) and every child inside the file. Corrupt otherwise.
DbfStatus NdxCheckBlock(const NdxFile& f, const uint8_t* b, uint32_t& count, bool& leaf);

// The temporary name a whole rewrite of `path` is written to, in the same directory.
std::string NdxTempPath(const std::string& path);
// Creates the temporary file afresh (a leftover one, or a symlink of that name, is removed
// first). -1 with errno on failure.
int NdxCreateTemp(const std::string& tempPath);

// Entry helpers: entry i of a block holds child, record number and key.
inline uint8_t* NdxEntry(uint8_t* b, int entrySize, uint32_t i) {
    return b + 4 + static_cast<size_t>(i) * entrySize;
}
inline const uint8_t* NdxEntry(const uint8_t* b, int entrySize, uint32_t i) {
    return b + 4 + static_cast<size_t>(i) * entrySize;
}
