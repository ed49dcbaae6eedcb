// Removing one key from an NDX index in place.
#include <cstring>

#include "platform/dbase/ndx_change.h"
#include "platform/dbase/ndx_format.h"
#include "platform/dbase/ndx_path.h"

namespace {

// Finds the leaf entry of (key, recNo); `found` false when the index has none.
DbfStatus FindEntry(const NdxFile& f, const uint8_t* key, uint32_t recNo, NdxPath& path,
                    bool& found) {
    found = false;
    if (DbfStatus s = NdxDescend(f, key, false, path); s != DbfStatus::Ok) return s;
    for (;;) {
        const NdxPathNode& leaf = path.back();
        if (leaf.entry < leaf.count) {
            if (std::memcmp(NdxKeyAt(f, leaf, leaf.entry), key, f.keyLength) != 0) {
                return DbfStatus::Ok;
            }
            if (NdxRecordAt(f, leaf, leaf.entry) == recNo) {
                found = true;
                return DbfStatus::Ok;
            }
        }
        bool moved = false;
        if (DbfStatus s = NdxStepForward(f, path, moved); s != DbfStatus::Ok || !moved) return s;
    }
}

// Takes entry i out of a node's entries (an interior node's pointers count as entries).
bool DropEntry(const NdxFile& f, NdxPathNode& node, uint32_t i) {
    const uint32_t m = node.leaf ? node.count : node.count + 1;
    uint8_t entries[kNdxBlockSize];
    const size_t es = f.entrySize;
    std::memcpy(entries, node.bytes + 4, i * es);
    std::memcpy(entries + i * es, node.bytes + 4 + (i + 1) * es, (m - i - 1) * es);
    return NdxPutEntries(f, node, entries, m - 1);
}

// Makes the leaf hold just this one entry.
bool PutSingle(const NdxFile& f, NdxPathNode& leaf, const uint8_t* entry) {
    uint8_t copy[kNdxBlockSize];
    std::memcpy(copy, entry, f.entrySize);
    return NdxPutEntries(f, leaf, copy, 1);
}

void SetKey(const NdxFile& f, NdxPathNode& node, uint32_t i, const uint8_t* key) {
    std::memcpy(NdxEntry(node.bytes, f.entrySize, i) + kNdxEntryHeader, key, f.keyLength);
}

// The leaf at the path's end loses its only entry and is not the root: a sibling with
// entries to spare gives one, else the parent lets go of the leaf.
DbfStatus EmptyLeaf(NdxFile& f, NdxPath& path) {
    const size_t up = path.size() - 2;
    NdxPathNode& parent = path[up];
    NdxPathNode& leaf = path.back();
    const uint32_t e = parent.entry;
    const uint32_t keys = parent.count;
    NdxPathNode sibling;
    if (e < keys) {
        if (DbfStatus s = NdxLoad(f, NdxChildAt(f, parent, e + 1), sibling); s != DbfStatus::Ok) {
            return s;
        }
        if (!sibling.leaf) return DbfStatus::Corrupt;
        if (sibling.count >= 2) {
            uint8_t moved[kNdxBlockSize];
            std::memcpy(moved, NdxEntry(sibling.bytes, f.entrySize, 0), f.entrySize);
            if (!DropEntry(f, sibling, 0) || !PutSingle(f, leaf, moved)) return DbfStatus::IoError;
            SetKey(f, parent, e, moved + kNdxEntryHeader);
            return NdxWriteBlock(f, parent.block, parent.bytes) ? DbfStatus::Ok
                                                                : DbfStatus::IoError;
        }
    }
    if (e > 0) {
        if (DbfStatus s = NdxLoad(f, NdxChildAt(f, parent, e - 1), sibling); s != DbfStatus::Ok) {
            return s;
        }
        if (!sibling.leaf) return DbfStatus::Corrupt;
        if (sibling.count >= 2) {
            uint8_t moved[kNdxBlockSize];
            std::memcpy(moved, NdxEntry(sibling.bytes, f.entrySize, sibling.count - 1),
                        f.entrySize);
            if (!DropEntry(f, sibling, sibling.count - 1) || !PutSingle(f, leaf, moved)) {
                return DbfStatus::IoError;
            }
            SetKey(f, parent, e - 1, NdxKeyAt(f, sibling, sibling.count - 1));
            SetKey(f, parent, e, moved + kNdxEntryHeader);
            if (!NdxWriteBlock(f, parent.block, parent.bytes)) return DbfStatus::IoError;
            if (e == keys && !NdxUpdateHighest(f, path, up, moved + kNdxEntryHeader)) {
                return DbfStatus::IoError;
            }
            return DbfStatus::Ok;
        }
    }
    // No sibling can spare an entry: the parent drops the leaf, as long as it keeps a key
    // (the root may go down to one child, which then becomes the root).
    if (keys < 2 && !(up == 0 && keys == 1)) return DbfStatus::StaleIndex;
    if (!DropEntry(f, parent, e)) return DbfStatus::IoError;
    if (up == 0 && parent.count == 0) {
        f.root = NdxChildAt(f, parent, 0);
        return DbfStatus::Ok;
    }
    if (e == keys && !NdxUpdateHighest(f, path, up, NdxKeyAt(f, parent, parent.count))) {
        return DbfStatus::IoError;
    }
    return DbfStatus::Ok;
}

}  // namespace

DbfStatus NdxRemoveKey(NdxFile& f, const uint8_t* key, uint32_t recNo) {
    NdxPath path;
    bool found = false;
    if (DbfStatus s = FindEntry(f, key, recNo, path, found); s != DbfStatus::Ok) return s;
    if (!found) return DbfStatus::StaleIndex;
    NdxPathNode& leaf = path.back();
    const uint32_t p = leaf.entry;
    if (leaf.count == 1 && path.size() > 1) return EmptyLeaf(f, path);
    const bool wasLast = p + 1 == leaf.count;
    if (!DropEntry(f, leaf, p)) return DbfStatus::IoError;
    if (wasLast && leaf.count > 0 &&
        !NdxUpdateHighest(f, path, path.size() - 1, NdxKeyAt(f, leaf, leaf.count - 1))) {
        return DbfStatus::IoError;
    }
    return DbfStatus::Ok;
}
