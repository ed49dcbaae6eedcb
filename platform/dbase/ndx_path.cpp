/*
 * Walks the index tree with a path of loaded blocks, one node per level, each remembering the
 * entry taken. NdxDescend builds the path from the root and NdxStepForward moves it to the next
 * leaf entry without a new descent, both loading blocks through NdxLoad. NdxPutEntries and
 * NdxUpdateHighest change a node in memory and write its block at once.
 */
#include "platform/dbase/ndx_path.h"

#include <cstring>

#include "platform/dbase/ndx_format.h"

// Block 0 is the header, so a zero child pointer counts as damage, as does one at or past the
// file's length.
DbfStatus NdxLoad(const NdxFile& f, uint32_t block, NdxPathNode& node) {
    if (block == 0 || block >= f.nextFree) return DbfStatus::Corrupt;
    if (!NdxReadBlock(f, block, node.bytes)) return DbfStatus::IoError;
    node.block = block;
    node.entry = 0;
    return NdxCheckBlock(f, node.bytes, node.count, node.leaf);
}

const uint8_t* NdxKeyAt(const NdxFile& f, const NdxPathNode& node, uint32_t i) {
    return NdxEntry(node.bytes, f.entrySize, i) + kNdxEntryHeader;
}
uint32_t NdxChildAt(const NdxFile& f, const NdxPathNode& node, uint32_t i) {
    return LeGet32(NdxEntry(node.bytes, f.entrySize, i));
}
uint32_t NdxRecordAt(const NdxFile& f, const NdxPathNode& node, uint32_t i) {
    return LeGet32(NdxEntry(node.bytes, f.entrySize, i) + 4);
}

DbfStatus NdxDescend(const NdxFile& f, const uint8_t* key, bool upper, NdxPath& path) {
    path.clear();
    uint32_t block = f.root;
    for (;;) {
        if (path.size() >= kNdxMaxDepth) return DbfStatus::Corrupt;
        NdxPathNode& node = path.emplace_back();
        if (DbfStatus s = NdxLoad(f, block, node); s != DbfStatus::Ok) return s;
        // Only a root may have no keys; it then has a single child, taken as entry 0.
        if (!node.leaf && node.count == 0 && path.size() > 1) return DbfStatus::Corrupt;
        uint32_t i = 0;
        while (i < node.count) {
            int c = std::memcmp(NdxKeyAt(f, node, i), key, f.keyLength);
            // For leaf keys A, B, B, C and key B, the lower search stops at 1 and the upper one at
            // 3. In an interior block, running past the last key selects the extra pointer at
            // entry `count`.
            if (upper ? c > 0 : c >= 0) break;
            ++i;
        }
        node.entry = i;
        if (node.leaf) {
            if (node.count == 0 && path.size() > 1) return DbfStatus::Corrupt;
            return DbfStatus::Ok;
        }
        block = NdxChildAt(f, node, i);
    }
}

DbfStatus NdxStepForward(const NdxFile& f, NdxPath& path, bool& moved) {
    moved = false;
    if (path.empty()) return DbfStatus::Ok;
    if (path.back().entry + 1 < path.back().count) {
        ++path.back().entry;
        moved = true;
        return DbfStatus::Ok;
    }
    // Climbs to the nearest ancestor with a pointer left. An interior entry may equal `count`, so
    // only there is the block used up.
    const size_t depth = path.size();
    size_t level = depth - 1;
    while (level > 0 && path[level - 1].entry >= path[level - 1].count) --level;
    if (level == 0) return DbfStatus::Ok;  // the last entry of the index
    // Work on a copy of the levels below, so that the path stays as it was on failure.
    NdxPath below(path.begin() + static_cast<std::ptrdiff_t>(level - 1), path.end());
    ++below[0].entry;
    uint32_t block = NdxChildAt(f, below[0], below[0].entry);
    for (size_t i = 1; i < below.size(); ++i) {
        if (DbfStatus s = NdxLoad(f, block, below[i]); s != DbfStatus::Ok) return s;
        const bool bottom = i + 1 == below.size();
        // Leaves all lie at one depth, so a leaf met early, an interior block at the bottom or an
        // empty leaf means damage.
        if (below[i].leaf != bottom || (bottom && below[i].count == 0)) {
            return DbfStatus::Corrupt;
        }
        if (!bottom) block = NdxChildAt(f, below[i], 0);
    }
    std::copy(below.begin(), below.end(), path.begin() + static_cast<std::ptrdiff_t>(level - 1));
    moved = true;
    return DbfStatus::Ok;
}

// `entries` must not point into node.bytes, which is cleared first. An interior node needs m of at
// least 1: 3 pointers are stored as 2 keys.
bool NdxPutEntries(const NdxFile& f, NdxPathNode& node, const uint8_t* entries, uint32_t m) {
    std::memset(node.bytes, 0, kNdxBlockSize);
    node.count = node.leaf ? m : m - 1;
    LePut32(node.bytes, node.count);
    std::memcpy(node.bytes + 4, entries, static_cast<size_t>(m) * f.entrySize);
    return NdxWriteBlock(f, node.block, node.bytes);
}

bool NdxUpdateHighest(const NdxFile& f, NdxPath& path, size_t level, const uint8_t* key) {
    for (size_t j = level; j-- > 0;) {
        NdxPathNode& node = path[j];
        uint8_t* slot = NdxEntry(node.bytes, f.entrySize, node.entry) + kNdxEntryHeader;
        if (std::memcmp(slot, key, f.keyLength) == 0) return true;
        std::memcpy(slot, key, f.keyLength);
        if (!NdxWriteBlock(f, node.block, node.bytes)) return false;
        // A key below entry `count` is not the block's highest, so the blocks above keep theirs.
        // At entry `count` the block's own highest has changed, and its parent needs the key too.
        if (node.entry < node.count) return true;
    }
    return true;
}
