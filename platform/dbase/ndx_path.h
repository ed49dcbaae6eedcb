// A path from the root of an NDX file down to one leaf entry, with the blocks on it held
// in memory, for changes in place: descent by key, steps in index order, rewrites.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dbase/dbf_status.h"
#include "platform/dbase/ndx_file.h"
#include "platform/dbase/ndx_format.h"

struct NdxPathNode {
    uint32_t block = 0;
    uint32_t count = 0;
    bool leaf = false;
    uint32_t entry = 0;  // the entry taken (a leaf: the position; may equal count)
    uint8_t bytes[kNdxBlockSize];
};
using NdxPath = std::vector<NdxPathNode>;

// Reads and checks one block.
DbfStatus NdxLoad(const NdxFile& f, uint32_t block, NdxPathNode& node);
// Descends from the root to the leaf position of `key`: before the first entry not below
// it, or with `upper` before the first entry above it.
DbfStatus NdxDescend(const NdxFile& f, const uint8_t* key, bool upper, NdxPath& path);
// Moves to the next leaf entry in index order; `moved` false at the end (path unchanged).
DbfStatus NdxStepForward(const NdxFile& f, NdxPath& path, bool& moved);

const uint8_t* NdxKeyAt(const NdxFile& f, const NdxPathNode& node, uint32_t i);
uint32_t NdxChildAt(const NdxFile& f, const NdxPathNode& node, uint32_t i);
uint32_t NdxRecordAt(const NdxFile& f, const NdxPathNode& node, uint32_t i);

// Writes m entries (leaf keys, or interior pointers) from `entries` into the node and its
// block; an interior block says m - 1 keys.
bool NdxPutEntries(const NdxFile& f, NdxPathNode& node, const uint8_t* entries, uint32_t m);
// After the highest key under path[level] became `key`: sets it in the entries above that
// lead there, up to the first block whose own highest key stays as it was.
bool NdxUpdateHighest(const NdxFile& f, NdxPath& path, size_t level, const uint8_t* key);
