// An NDX reader for tests, written from the published dBase III index layout and not from
// the engine's code: it walks a whole index, checks every block, and seeks keys the way a
// dBase program does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

struct NdxTestEntry {
    std::string key;
    uint32_t recNo;
};

struct NdxTestFile {
    std::string error;  // the first fault found; empty when the file is sound
    uint32_t root = 0, nextFree = 0;
    uint16_t keyLength = 0, keysPerBlock = 0, keyType = 0, entrySize = 0;
    std::string expression;
    std::vector<uint8_t> bytes;
    std::vector<NdxTestEntry> entries;  // in index order
    int depth = 0;                      // levels from the root to the leaves
    uint32_t blocksVisited = 0;
    uint32_t leaves = 0;
    int maxLeafKeys = 0, maxInteriorKeys = 0;
};

// How strict the walk is: files of other programs leave stale bytes behind (a record
// number in the right-pointer entry) and their leaves need not keep equal keys in record
// order.
struct NdxTestRules {
    bool strictPointerRecNo = true;
    bool equalKeysInRecordOrder = true;
};

inline uint32_t NdxTestGet32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t NdxTestGet16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Keys of type 0 compare as bytes, keys of type 1 as IEEE doubles.
inline int NdxTestCompare(const NdxTestFile& f, const std::string& a, const std::string& b) {
    if (f.keyType == 1 && a.size() == 8 && b.size() == 8) {
        double x, y;
        std::memcpy(&x, a.data(), 8);
        std::memcpy(&y, b.data(), 8);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return std::memcmp(a.data(), b.data(), a.size());
}

inline const uint8_t* NdxTestBlock(const NdxTestFile& f, uint32_t block) {
    return f.bytes.data() + static_cast<size_t>(block) * 512;
}

inline std::string NdxTestKeyAt(const NdxTestFile& f, const uint8_t* block, uint32_t i) {
    return std::string(reinterpret_cast<const char*>(block + 4 + i * f.entrySize + 8), f.keyLength);
}

// Walks the subtree under `block`; returns its highest key. Records the first fault.
inline std::string NdxTestWalk(NdxTestFile& f, const NdxTestRules& rules, uint32_t block, int level,
                               std::set<uint32_t>& seen) {
    auto fail = [&f](const std::string& what) {
        if (f.error.empty()) f.error = what;
        return std::string();
    };
    const std::string at = "block " + std::to_string(block) + ": ";
    if (block == 0 || block >= f.nextFree || (block + 1) * 512 > f.bytes.size()) {
        return fail(at + "outside the file");
    }
    if (!seen.insert(block).second) return fail(at + "reached twice");
    if (level > 40) return fail(at + "too deep");
    ++f.blocksVisited;
    const uint8_t* b = NdxTestBlock(f, block);
    uint32_t n = NdxTestGet32(b);
    bool leaf = NdxTestGet32(b + 4) == 0;
    if (leaf) {
        ++f.leaves;
        if (f.depth == 0) f.depth = level;
        if (level != f.depth) return fail(at + "leaf at another depth");
        if (4 + n * f.entrySize > 512) return fail(at + "entries run past the block");
        if (n == 0 && level != 1) return fail(at + "empty leaf below the root");
        f.maxLeafKeys = std::max(f.maxLeafKeys, static_cast<int>(n));
        std::string last;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = b + 4 + i * f.entrySize;
            if (NdxTestGet32(e) != 0) return fail(at + "leaf entry with a child");
            uint32_t rec = NdxTestGet32(e + 4);
            if (rec == 0) return fail(at + "leaf entry without a record");
            NdxTestEntry entry{NdxTestKeyAt(f, b, i), rec};
            if (!f.entries.empty()) {
                const NdxTestEntry& prev = f.entries.back();
                int c = NdxTestCompare(f, prev.key, entry.key);
                if (c > 0) return fail(at + "keys out of order");
                if (c == 0 && rules.equalKeysInRecordOrder && prev.recNo >= entry.recNo) {
                    return fail(at + "equal keys out of record order");
                }
            }
            last = entry.key;
            f.entries.push_back(std::move(entry));
        }
        return last;
    }
    if (4 + (n + 1) * f.entrySize > 512) return fail(at + "pointers run past the block");
    f.maxInteriorKeys = std::max(f.maxInteriorKeys, static_cast<int>(n));
    std::string highest;
    for (uint32_t i = 0; i <= n; ++i) {
        const uint8_t* e = b + 4 + i * f.entrySize;
        uint32_t child = NdxTestGet32(e);
        if (child == 0) return fail(at + "interior entry without a child");
        if ((i < n || rules.strictPointerRecNo) && NdxTestGet32(e + 4) != 0) {
            return fail(at + "interior entry with a record number");
        }
        highest = NdxTestWalk(f, rules, child, level + 1, seen);
        if (!f.error.empty()) return std::string();
        if (i < n && NdxTestCompare(f, NdxTestKeyAt(f, b, i), highest) != 0) {
            return fail(at + "key " + std::to_string(i) + " is not the highest under its child");
        }
    }
    return highest;
}

// Reads and checks a whole index file.
inline NdxTestFile NdxTestRead(const std::string& path, NdxTestRules rules = {}) {
    NdxTestFile f;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        f.error = "cannot open " + path;
        return f;
    }
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        f.bytes.insert(f.bytes.end(), buf, buf + n);
    std::fclose(in);
    if (f.bytes.size() < 512 || f.bytes.size() % 512 != 0) {
        f.error = "file length " + std::to_string(f.bytes.size()) + " is not whole blocks";
        return f;
    }
    const uint8_t* h = f.bytes.data();
    f.root = NdxTestGet32(h);
    f.nextFree = NdxTestGet32(h + 4);
    f.keyLength = NdxTestGet16(h + 12);
    f.keysPerBlock = NdxTestGet16(h + 14);
    f.keyType = NdxTestGet16(h + 16);
    f.entrySize = NdxTestGet16(h + 18);
    f.expression = reinterpret_cast<const char*>(h + 24);
    if (f.entrySize < f.keyLength + 8 || f.entrySize == 0) {
        f.error = "entry size smaller than a key entry";
        return f;
    }
    std::set<uint32_t> seen;
    NdxTestWalk(f, rules, f.root, 1, seen);
    return f;
}

// Seeks a key as a dBase program does: in each interior block the first key not below it,
// else the right pointer; then forward through the leaves while the key matches. Returns
// the record numbers under that key, in index order.
inline std::vector<uint32_t> NdxTestSeek(const NdxTestFile& f, const std::string& key) {
    std::vector<uint32_t> found;
    std::vector<std::pair<uint32_t, uint32_t>> path;  // block, entry
    uint32_t block = f.root;
    for (int level = 0; level < 40; ++level) {
        const uint8_t* b = NdxTestBlock(f, block);
        uint32_t n = NdxTestGet32(b);
        uint32_t i = 0;
        while (i < n && NdxTestCompare(f, NdxTestKeyAt(f, b, i), key) < 0) ++i;
        path.push_back({block, i});
        if (NdxTestGet32(b + 4) == 0) break;
        block = NdxTestGet32(b + 4 + i * f.entrySize);
    }
    // Step through leaf entries from the position found, climbing to the next subtree
    // at the end of a leaf.
    for (int guard = 0; guard < 1 << 22 && !path.empty(); ++guard) {
        auto [blk, i] = path.back();
        const uint8_t* b = NdxTestBlock(f, blk);
        uint32_t n = NdxTestGet32(b);
        bool leaf = NdxTestGet32(b + 4) == 0;
        if (leaf && i < n) {
            if (NdxTestCompare(f, NdxTestKeyAt(f, b, i), key) != 0) break;
            found.push_back(NdxTestGet32(b + 4 + i * f.entrySize + 4));
            path.back().second = i + 1;
            continue;
        }
        if (leaf || i > n) {
            path.pop_back();
            if (!path.empty()) ++path.back().second;
            continue;
        }
        // Descend to the leftmost leaf of child i.
        for (uint32_t child = NdxTestGet32(b + 4 + i * f.entrySize);;) {
            path.push_back({child, 0});
            const uint8_t* c = NdxTestBlock(f, child);
            if (NdxTestGet32(c + 4) == 0) break;
            child = NdxTestGet32(c + 4);
        }
    }
    return found;
}

// Expects the index at path to hold exactly these entries, in key order and, for equal
// keys, in record order.
inline void NdxTestExpectHolds(const std::string& path, std::vector<NdxTestEntry> want) {
    std::stable_sort(want.begin(), want.end(),
                     [](const NdxTestEntry& a, const NdxTestEntry& b) { return a.key < b.key; });
    const NdxTestFile f = NdxTestRead(path);
    ASSERT_EQ(f.error, "");
    ASSERT_EQ(f.entries.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(f.entries[i].key, want[i].key) << i;
        ASSERT_EQ(f.entries[i].recNo, want[i].recNo) << i;
    }
}
