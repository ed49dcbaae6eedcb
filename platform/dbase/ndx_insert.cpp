// Adding one key to an NDX index in place.
#include <cstring>

#include "platform/dbase/ndx_change.h"
#include "platform/dbase/ndx_format.h"
#include "platform/dbase/ndx_path.h"

namespace {

// Entries of one block and one more, as they are being rearranged.
struct NdxEntries {
    uint8_t bytes[kNdxBlockSize + kNdxMaxKeyLength + kNdxEntryHeader];
};

void MakeEntry(uint8_t* e, const NdxFile& f, uint32_t child, uint32_t recNo, const uint8_t* key) {
    LePut32(e, child);
    LePut32(e + 4, recNo);
    std::memcpy(e + kNdxEntryHeader, key, f.keyLength);
}

// Finds the leaf position of (key, recNo): after every entry of a lower key, and of an
// equal key with a lower record number.
DbfStatus FindPlace(const NdxFile& f, const uint8_t* key, uint32_t recNo, bool last,
                    NdxPath& path) {
    if (DbfStatus s = NdxDescend(f, key, last, path); s != DbfStatus::Ok || last) return s;
    for (;;) {
        const NdxPathNode& leaf = path.back();
        if (leaf.entry >= leaf.count) return DbfStatus::Ok;
        if (std::memcmp(NdxKeyAt(f, leaf, leaf.entry), key, f.keyLength) != 0 ||
            NdxRecordAt(f, leaf, leaf.entry) > recNo) {
            return DbfStatus::Ok;
        }
        NdxPath before = path;
        bool moved = false;
        if (DbfStatus s = NdxStepForward(f, path, moved); s != DbfStatus::Ok) return s;
        if (!moved) {
            path = std::move(before);
            path.back().entry = path.back().count;  // after the last entry of the index
            return DbfStatus::Ok;
        }
    }
}

// Splits m entries between the node (the first half) and a new block (the rest); gives the
// new block and the two highest keys.
bool Split(NdxFile& f, NdxPathNode& node, const uint8_t* entries, uint32_t m, uint32_t& right,
           uint8_t* leftHigh, uint8_t* rightHigh) {
    const uint32_t a = (m + 1) / 2;
    NdxPathNode other;
    other.leaf = node.leaf;
    other.block = right = f.nextFree++;
    const uint8_t* second = entries + static_cast<size_t>(a) * f.entrySize;
    if (!NdxPutEntries(f, other, second, m - a) || !NdxPutEntries(f, node, entries, a)) {
        return false;
    }
    std::memcpy(leftHigh, NdxKeyAt(f, node, a - 1), f.keyLength);
    std::memcpy(rightHigh, NdxKeyAt(f, other, m - a - 1), f.keyLength);
    return true;
}

}  // namespace

DbfStatus NdxInsertKey(NdxFile& f, const uint8_t* key, uint32_t recNo, bool last) {
    NdxPath path;
    if (DbfStatus s = FindPlace(f, key, recNo, last, path); s != DbfStatus::Ok) return s;
    NdxEntries work;
    const size_t es = f.entrySize;
    // The leaf with the new entry at its place.
    size_t level = path.size() - 1;
    NdxPathNode* node = &path[level];
    uint32_t p = node->entry;
    uint32_t m = node->count + 1;
    std::memcpy(work.bytes, node->bytes + 4, p * es);
    MakeEntry(work.bytes + p * es, f, 0, recNo, key);
    std::memcpy(work.bytes + (p + 1) * es, node->bytes + 4 + p * es, (node->count - p) * es);
    uint8_t leftHigh[kNdxMaxKeyLength], rightHigh[kNdxMaxKeyLength];
    for (;;) {
        const bool isLast = p + 1 == m;  // the changed entry ends the block
        if (m <= f.perBlock) {
            if (!NdxPutEntries(f, *node, work.bytes, m)) return DbfStatus::IoError;
            if (isLast && !NdxUpdateHighest(f, path, level, NdxKeyAt(f, *node, m - 1))) {
                return DbfStatus::IoError;
            }
            return DbfStatus::Ok;
        }
        uint32_t right = 0;
        if (!Split(f, *node, work.bytes, m, right, leftHigh, rightHigh)) return DbfStatus::IoError;
        if (level == 0) {
            // The root split: a new root over the two halves.
            NdxPathNode root;
            root.leaf = false;
            root.block = f.nextFree++;
            MakeEntry(work.bytes, f, node->block, 0, leftHigh);
            MakeEntry(work.bytes + es, f, right, 0, rightHigh);
            if (!NdxPutEntries(f, root, work.bytes, 2)) return DbfStatus::IoError;
            f.root = root.block;
            return DbfStatus::Ok;
        }
        // The parent points at both halves: the old entry at the left one, a new one after it.
        const uint32_t leftBlock = node->block;
        node = &path[--level];
        p = node->entry;
        m = node->count + 2;
        std::memcpy(work.bytes, node->bytes + 4, (p + 1) * es);
        MakeEntry(work.bytes + p * es, f, leftBlock, 0, leftHigh);
        MakeEntry(work.bytes + (p + 1) * es, f, right, 0, rightHigh);
        std::memcpy(work.bytes + (p + 2) * es, node->bytes + 4 + (p + 1) * es,
                    (node->count - p) * es);
        p = p + 1;
    }
}
