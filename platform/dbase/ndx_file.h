// An NDX index file opened for a change in place or for a scan: its header figures, its
// state bytes (layout in ndx_format.h), block reads and writes, and whole rewrites through
// a temporary file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbase/dbf_stamp.h"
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
    DbfStamp stamp;         // the table as the index last matched it (its record count among it)
    TableSync sync = TableSync::Full;
    // Blocks read ahead for a scan in index order (readAhead set): aheadBlocks blocks from
    // block aheadFirst on. Writes through NdxWriteBlock keep them in step.
    bool readAhead = false;
    mutable std::vector<uint8_t> ahead;
    mutable uint32_t aheadFirst = 0;
    mutable uint32_t aheadBlocks = 0;
};

// Opens an index and checks that it is one this engine wrote, finished (no change mark),
// over keyLength-byte character keys on `expression`, written against the table of that
// stamp. StaleIndex when it is missing, damaged, half changed, of another layout or of
// another state of the table; IoError only when a sound file cannot be read.
DbfStatus NdxOpenChecked(NdxFile& f, const std::string& path, bool forWrite, int keyLength,
                         std::string_view expression, const DbfStamp& stamp);
void NdxFileClose(NdxFile& f);

// Writes the header with the change mark set, and syncs it, before the first block is
// changed. When the change also changes the table's count (an add, a delete), the stamp
// already tells an index left half changed from the table after it, and the sync is one
// that TableSync::Normal leaves out (the table's commit reaches the disk before any block
// of the index is written).
DbfStatus NdxMarkChanging(NdxFile& f, bool countChanges);
// Syncs the changed blocks, then writes the header of a finished change: root, length,
// the table's stamp, mark cleared.
DbfStatus NdxFinishChange(NdxFile& f, const DbfStamp& stamp);
// Writes the header anew with the table's stamp, for an index that a change of the table
// left as it was (its keys did not move).
DbfStatus NdxRestamp(NdxFile& f, const DbfStamp& stamp);

// Syncs the index file when its sync level asks for it at this point (dbf_io.h).
bool NdxSyncFor(const NdxFile& f, bool commit);

// Fills a header block; the state bytes say the table's stamp and the change mark.
void NdxFillHeader(uint8_t* h, uint32_t root, uint32_t nextFree, int keyLength,
                   std::string_view expression, const DbfStamp& stamp, bool changing);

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
