// Reads an NDX index (layout in ndx_format.h) one block at a time; every block is checked
// before its entries are used, so a damaged file gives Corrupt and no read out of bounds.
#include "platform/dbase/ndx_cursor.h"

#include <cstring>

#include "platform/dbase/ndx_format.h"
#include "platform/table_files.h"

namespace {

struct NdxBlock {
    uint8_t bytes[kNdxBlockSize];
    uint32_t count;
    bool leaf;
};

// Reads and checks one block: its entries must fit in it and its children must lie in
// the file.
DbfStatus ReadBlock(const NdxCursor& c, uint32_t number, NdxBlock& b) {
    if (number == 0 || number >= c.blocks) return DbfStatus::Corrupt;
    if (!gTableFiles.readAt(c.fd, b.bytes, kNdxBlockSize, uint64_t{number} * kNdxBlockSize)) {
        return DbfStatus::IoError;
    }
    b.count = LeGet32(b.bytes);
    const uint32_t room = (kNdxBlockSize - 4) / c.entrySize;
    if (b.count > room) return DbfStatus::Corrupt;
    b.leaf = LeGet32(b.bytes + 4) == 0;
    if (!b.leaf) {
        if (b.count + 1 > room) return DbfStatus::Corrupt;
        for (uint32_t i = 0; i <= b.count; ++i) {
            uint32_t child = LeGet32(b.bytes + 4 + i * c.entrySize);
            if (child == 0 || child >= c.blocks) return DbfStatus::Corrupt;
        }
    }
    return DbfStatus::Ok;
}

uint32_t Child(const NdxCursor& c, const NdxBlock& b, int entry) {
    return LeGet32(b.bytes + 4 + entry * c.entrySize);
}
uint32_t RecordOf(const NdxCursor& c, const NdxBlock& b, int entry) {
    return LeGet32(b.bytes + 4 + entry * c.entrySize + 4);
}
const uint8_t* KeyOf(const NdxCursor& c, const NdxBlock& b, int entry) {
    return b.bytes + 4 + entry * c.entrySize + kNdxEntryHeader;
}

// Goes down from block `from` to its first (or last) leaf entry, pushing the steps.
DbfStatus Descend(NdxCursor& c, uint32_t from, bool last, uint32_t& recNo) {
    NdxBlock b;
    uint32_t number = from;
    for (;;) {
        if (c.steps.size() >= kNdxMaxDepth) return DbfStatus::Corrupt;
        if (DbfStatus s = ReadBlock(c, number, b); s != DbfStatus::Ok) return s;
        if (b.leaf) {
            if (b.count == 0) {
                // Only an empty root may be empty; anywhere else the tree is damaged.
                if (!c.steps.empty()) return DbfStatus::Corrupt;
                c.steps.push_back({number, 0});
                recNo = 0;
                return DbfStatus::Ok;
            }
            int entry = last ? static_cast<int>(b.count) - 1 : 0;
            c.steps.push_back({number, entry});
            recNo = RecordOf(c, b, entry);
            return DbfStatus::Ok;
        }
        int entry = last ? static_cast<int>(b.count) : 0;
        c.steps.push_back({number, entry});
        number = Child(c, b, entry);
    }
}

// Moves the position one entry forward or back; recNo 0 when it would leave the index,
// and then the position stays where it was.
DbfStatus Step(NdxCursor& c, bool forward, uint32_t& recNo) {
    recNo = 0;
    if (c.steps.empty()) return DbfStatus::Ok;
    std::vector<NdxStep> saved = c.steps;
    NdxBlock b;
    // Climb while the step is at its block's edge.
    while (!c.steps.empty()) {
        NdxStep& top = c.steps.back();
        if (DbfStatus s = ReadBlock(c, top.block, b); s != DbfStatus::Ok) return s;
        int lastEntry = b.leaf ? static_cast<int>(b.count) - 1 : static_cast<int>(b.count);
        if (forward ? top.entry < lastEntry : top.entry > 0) break;
        c.steps.pop_back();
    }
    if (c.steps.empty()) {
        c.steps = std::move(saved);
        return DbfStatus::Ok;
    }
    NdxStep& top = c.steps.back();
    top.entry += forward ? 1 : -1;
    if (b.leaf) {
        recNo = RecordOf(c, b, top.entry);
        return DbfStatus::Ok;
    }
    return Descend(c, Child(c, b, top.entry), !forward, recNo);
}

}  // namespace

DbfStatus NdxCursorOpen(NdxCursor& c, std::string_view path) {
    NdxCursorClose(c);
    c.path = std::string(path);
    c.fd = gTableFiles.open(c.path.c_str(), false);
    if (c.fd < 0) return DbfStatus::IoError;
    gTableFiles.dropCache(c.fd);  // read under the table's lock, as the table itself
    uint8_t h[kNdxBlockSize];
    if (!gTableFiles.readAt(c.fd, h, sizeof h, 0)) {
        NdxCursorClose(c);
        return DbfStatus::IoError;
    }
    c.root = LeGet32(h + kNdxRootOffset);
    c.blocks = LeGet32(h + kNdxNextFreeOffset);
    c.keyLength = LeGet16(h + kNdxKeyLengthOffset);
    c.entrySize = LeGet16(h + kNdxEntrySizeOffset);
    if (c.keyLength == 0 || c.keyLength > kNdxMaxKeyLength ||
        c.entrySize < c.keyLength + kNdxEntryHeader || c.entrySize > (kNdxBlockSize - 4) / 2 ||
        c.root == 0 || c.root >= c.blocks) {
        NdxCursorClose(c);
        return DbfStatus::Corrupt;
    }
    return DbfStatus::Ok;
}

void NdxCursorClose(NdxCursor& c) {
    gTableFiles.close(c.fd);
    c.fd = -1;
    c.steps.clear();
}

DbfStatus NdxFirst(NdxCursor& c, uint32_t& recNo) {
    c.steps.clear();
    return Descend(c, c.root, false, recNo);
}

DbfStatus NdxLast(NdxCursor& c, uint32_t& recNo) {
    c.steps.clear();
    return Descend(c, c.root, true, recNo);
}

DbfStatus NdxNext(NdxCursor& c, uint32_t& recNo) {
    return Step(c, true, recNo);
}

DbfStatus NdxPrevious(NdxCursor& c, uint32_t& recNo) {
    DbfStatus s = Step(c, false, recNo);
    if (s != DbfStatus::Ok || recNo != 0 || c.steps.empty()) return s;
    // At the first entry the position stays there, as a move back stops at record 1.
    NdxBlock b;
    if (DbfStatus r = ReadBlock(c, c.steps.back().block, b); r != DbfStatus::Ok) return r;
    if (b.leaf && b.count > 0) recNo = RecordOf(c, b, c.steps.back().entry);
    return DbfStatus::Ok;
}

DbfStatus NdxSeek(NdxCursor& c, std::string_view key, uint32_t wantRecNo, uint32_t& recNo) {
    recNo = 0;
    c.steps.clear();
    if (key.size() != c.keyLength) return DbfStatus::Ok;
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    NdxBlock b;
    uint32_t number = c.root;
    for (;;) {
        if (c.steps.size() >= kNdxMaxDepth) return DbfStatus::Corrupt;
        if (DbfStatus s = ReadBlock(c, number, b); s != DbfStatus::Ok) return s;
        int i = 0;
        while (i < static_cast<int>(b.count) && std::memcmp(KeyOf(c, b, i), k, c.keyLength) < 0) {
            ++i;
        }
        if (b.leaf) {
            if (i == static_cast<int>(b.count)) {
                // Past the leaf's end: the key, if present, starts the next leaf.
                if (b.count == 0) return DbfStatus::Ok;
                c.steps.push_back({number, i - 1});
                if (DbfStatus s = Step(c, true, recNo); s != DbfStatus::Ok || recNo == 0) return s;
            } else {
                c.steps.push_back({number, i});
                recNo = RecordOf(c, b, i);
            }
            break;
        }
        c.steps.push_back({number, i});
        number = Child(c, b, i);
    }
    // Walk the run of equal keys to the wanted record.
    for (;;) {
        const NdxStep& top = c.steps.back();
        if (DbfStatus s = ReadBlock(c, top.block, b); s != DbfStatus::Ok) return s;
        if (std::memcmp(KeyOf(c, b, top.entry), k, c.keyLength) != 0) break;
        if (RecordOf(c, b, top.entry) == wantRecNo) {
            recNo = wantRecNo;
            return DbfStatus::Ok;
        }
        if (DbfStatus s = Step(c, true, recNo); s != DbfStatus::Ok) return s;
        if (recNo == 0) break;
    }
    recNo = 0;
    c.steps.clear();
    return DbfStatus::Ok;
}
