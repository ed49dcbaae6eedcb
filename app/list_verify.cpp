// dalk --verify: the list's files checked as outside readers read them.
//
// DBF (little-endian): byte 0 version (0x03, 0x83 with a memo file), 4-7 record count,
// 8-9 header length, 10-11 record length; 32-byte field descriptors from byte 32 (name in
// 11 bytes up to a 0 byte, type at 11, width at 16) ended by 0x0D; the records from the
// header length on, each a deletion flag (blank or "*") and the fields; then nothing, or
// 0x1A and whatever follows it.
// NDX (512-byte blocks): block 0 holds the root block (0-3), the next free block (4-7),
// key length (12-13), keys per block (14-15), key type (16-17: 0 characters, 1 numbers as
// doubles), entry size (18-19) and the key expression from 24; every other block a key
// count (0-3) and entries of child block (4), record number (4) and key. A leaf's entries
// have child 0; an interior block has count + 1 children, its i-th key at least every key
// below child i and at most every key below child i + 1.
#include "app/list_verify.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

#include "app/bbs_table.h"
#include "platform/dbase/byte_order.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Reads a regular file whole (symbolic links are not followed); false with the reason.
bool ReadWhole(const std::string& path, std::string& bytes, std::string& why) {
    // The clear makes this a plain replace, since the pieces are appended one after another.
    bytes.clear();
    // A read that fails partway can leave earlier pieces in bytes, so a caller that hands the
    // buffer on must empty it, as VerifyTableFile does.
    return FilesReadPieces(
        path, [&bytes](std::string_view piece) { bytes.append(piece); }, why);
}
constexpr size_t kBlock = 512;
// Limits the recursion of WalkBlock; the root has depth 0, so a block at depth 40 still passes and
// one at 41 is refused.
constexpr int kMaxDepth = 40;

// Does no range check: the caller must have made sure that at + 4 lies within b. ReadLayout does
// it with its size test, WalkBlock with its block bounds.
uint32_t Get32(const std::string& b, size_t at) {
    return LeGet32(reinterpret_cast<const uint8_t*>(b.data() + at));
}
uint16_t Get16(const std::string& b, size_t at) {
    return LeGet16(reinterpret_cast<const uint8_t*>(b.data() + at));
}

// What ReadLayout takes from a DBF header. A field's offset counts from the start of the record,
// deletion flag included, so the first field has offset 1.
struct TableLayout {
    uint32_t count = 0;
    uint16_t headerLength = 0, recordLength = 0;
    struct Field {
        std::string name;
        char type;
        uint16_t offset, width;
    };
    std::vector<Field> fields;
};

// The header and descriptors; false (with the fault) when they cannot be read as a table.
bool ReadLayout(const std::string& b, TableLayout& t, std::vector<std::string>& faults,
                const std::string& name) {
    // Everything up to the first descriptor is read by fixed offsets below, so these 32 bytes must
    // be there first.
    if (b.size() < 32) {
        faults.push_back(name + ": " + std::to_string(b.size()) + " bytes, too short for a header");
        return false;
    }
    const auto version = static_cast<uint8_t>(b[0]);
    if (version != 0x03 && version != 0x83) {
        char v[8];
        std::snprintf(v, sizeof v, "0x%02X", version);
        faults.push_back(name + ": version byte " + v + " is not that of a dBase III table");
        return false;
    }
    t.count = Get32(b, 4);
    t.headerLength = Get16(b, 8);
    t.recordLength = Get16(b, 10);
    // With the header length inside the file, the loop below can test its position against
    // headerLength alone and still not read past the end of b.
    if (t.headerLength > b.size()) {
        faults.push_back(name + ": the header length " + std::to_string(t.headerLength) +
                         " is beyond the end of the file");
        return false;
    }
    size_t at = 32;
    // Starts at 1 for the deletion flag. Two fields of width 30 and 12 get offsets 1 and 31, and
    // the sum ends at 43, which must be the record length.
    uint32_t offset = 1;
    while (at < t.headerLength && static_cast<uint8_t>(b[at]) != 0x0D) {
        // A descriptor cut off by the header's end stops the loop on a byte other than 0x0D, so
        // the test below reports it.
        if (at + 32 > t.headerLength) break;
        TableLayout::Field f;
        // A name that fills its 11 bytes has no 0 byte, hence the bounded length.
        f.name.assign(b.data() + at, strnlen(b.data() + at, 11));
        f.type = b[at + 11];
        f.width = static_cast<uint8_t>(b[at + 16]);
        // The cast cannot lose anything in an accepted table: the sum does not shrink, and one
        // beyond 65535 cannot equal the 16-bit record length compared below.
        f.offset = static_cast<uint16_t>(offset);
        offset += f.width;
        t.fields.push_back(f);
        at += 32;
    }
    if (at >= t.headerLength || static_cast<uint8_t>(b[at]) != 0x0D) {
        faults.push_back(name + ": the field descriptors do not end with 0x0D in the header");
        return false;
    }
    // This equality also gives later code a record length of at least 1, so VerifyTableFile can
    // divide by it, and keeps each field inside its record.
    if (offset != t.recordLength) {
        faults.push_back(name + ": the record length " + std::to_string(t.recordLength) +
                         " is not 1 plus the field widths (" + std::to_string(offset) + ")");
        return false;
    }
    return true;
}

// The pointer leads into t.fields, so it holds only while t lives and its fields are not changed.
// Padding at the right of either name does not count.
const TableLayout::Field* FindField(const TableLayout& t, std::string_view name) {
    for (const auto& f : t.fields) {
        if (TextSameLetters(TextTrimRight(f.name), TextTrimRight(name))) return &f;
    }
    return nullptr;
}

// One leaf entry: the key's raw bytes, keyLength long, and the record it points to. A numeric key
// stays in its 8-byte form until Compare.
struct IndexEntry {
    std::string key;
    uint32_t recNo;
};

// State shared by the whole recursion of WalkBlock. b is a reference, so the file's bytes must
// outlive the walk. Entries collects the leaf keys from left to right, which lets VerifyIndexFile
// check their order in one pass afterwards. The fields are filled by position there, so their
// order here matters.
struct Walk {
    const std::string& b;
    std::string name;
    uint32_t nextFree;
    uint16_t keyLength, keysPerBlock, keyType, entrySize;
    std::set<uint32_t> seen;
    std::vector<IndexEntry> entries;
    std::string fault;
};

// Numeric keys are compared as doubles because their bytes do not sort by value; characters are
// compared as unsigned bytes. The result is below, equal to or above 0.
int Compare(const Walk& w, const std::string& a, const std::string& b) {
    if (w.keyType == 1 && a.size() == 8 && b.size() == 8) {
        double x, y;
        std::memcpy(&x, a.data(), 8);
        std::memcpy(&y, b.data(), 8);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
}

// Walks the subtree under a block; false at the first fault (kept in w.fault).
bool WalkBlock(Walk& w, uint32_t block, int depth) {
    const std::string at = w.name + ": block " + std::to_string(block);
    // Block 0 is the header and cannot be a child. The size is widened before the multiplication:
    // block 5 needs (5 + 1) * 512 = 3072 bytes in the file.
    if (block == 0 || block >= w.nextFree || (size_t{block} + 1) * kBlock > w.b.size()) {
        w.fault = at + " lies outside the file";
        return false;
    }
    // Catches a loop in the tree as well as two parents sharing a child, which would put the same
    // keys into entries twice.
    if (!w.seen.insert(block).second) {
        w.fault = at + " is reached twice";
        return false;
    }
    if (depth > kMaxDepth) {
        w.fault = at + " lies deeper than any index goes";
        return false;
    }
    const size_t base = size_t{block} * kBlock;
    const uint32_t count = Get32(w.b, base);
    // The first entry's child decides for the whole block; the loop below refuses a later entry
    // that disagrees.
    const bool leaf = Get32(w.b, base + 4) == 0;
    // Counted in 64 bits so that a count of 0xFFFFFFFF plus one does not wrap to 0 and slip past
    // the size test.
    const uint64_t entries = uint64_t{count} + (leaf ? 0 : 1);
    // Keeps the entry reads below inside the block. With entries of 40 bytes, an interior block of
    // 11 keys has 12 entries and takes 4 + 12 * 40 = 484 of the 512 bytes.
    if (count > w.keysPerBlock || 4 + entries * w.entrySize > kBlock) {
        w.fault = at + " says " + std::to_string(count) + " keys, more than a block holds";
        return false;
    }
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t e = base + 4 + size_t{i} * w.entrySize;
        const uint32_t child = Get32(w.b, e);
        // Taken for the last child of an interior block too, where it stands for no key; the i <
        // count test below leaves it out.
        std::string key = w.b.substr(e + 8, w.keyLength);
        if (leaf) {
            if (child != 0) {
                w.fault = at + " mixes leaf and interior entries";
                return false;
            }
            w.entries.push_back({std::move(key), Get32(w.b, e + 4)});
            continue;
        }
        if (child == 0) {
            w.fault = at + " mixes leaf and interior entries";
            return false;
        }
        // Marks where this child's keys will begin, so that after the descent entries[before] is
        // its first key and entries.back() its last.
        const size_t before = w.entries.size();
        if (!WalkBlock(w, child, depth + 1)) return false;
        // Without this, entries[before] below could lie past the end of the vector. An empty root
        // leaf is not affected: it returns true with no entries.
        if (w.entries.size() == before) {
            w.fault = at + ": child block " + std::to_string(child) + " holds no keys";
            return false;
        }
        // Equal keys pass, as duplicates may straddle two children. The child's last key is enough
        // to compare, since VerifyIndexFile later checks the order of the collected keys.
        if (i < count && Compare(w, w.entries.back().key, key) > 0) {
            w.fault = at + ": key " + std::to_string(i + 1) + " is lower than the keys below it";
            return false;
        }
        if (i > 0) {
            // Steps back to the entry before this one, whose key separates the previous child from
            // this one.
            const size_t p = e - w.entrySize;
            if (Compare(w, w.b.substr(p + 8, w.keyLength), w.entries[before].key) > 0) {
                w.fault = at + ": key " + std::to_string(i) +
                          " is higher than the keys of the next child";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void VerifyTableFile(std::string_view path, std::string& bytes, std::vector<std::string>& faults) {
    const std::string name(path);
    std::string why;
    bytes.clear();
    // From here on an empty bytes tells VerifyList to skip the index checks, so each early return
    // clears it.
    if (!ReadWhole(FilesResolve(path), bytes, why)) {
        faults.push_back(why);
        bytes.clear();
        return;
    }
    TableLayout t;
    if (!ReadLayout(bytes, t, faults, name)) {
        bytes.clear();
        return;
    }
    // A missing field is reported but bytes is kept, so the remaining checks still run and one
    // call can name several faults.
    for (const BbsField& f : kBbsFields) {
        const TableLayout::Field* have = FindField(t, f.name);
        if (have == nullptr || have->type != 'C') {
            faults.push_back(name + ": no character field " + f.name);
        }
    }
    // Computed in 64 bits, as a damaged count could overflow 32. With a header of 97 bytes and 3
    // records of 43, end is 97 + 129 = 226; a file of 200 bytes is reported as holding (200 - 97)
    // / 43 = 2 records.
    const uint64_t end = t.headerLength + uint64_t{t.count} * t.recordLength;
    if (end > bytes.size()) {
        faults.push_back(name + ": the header says " + std::to_string(t.count) +
                         " records, the file holds " +
                         std::to_string((bytes.size() - t.headerLength) / t.recordLength));
        bytes.clear();
        return;
    }
    // A file that stops right after the last record passes; otherwise the next byte must be 0x1A,
    // and what follows it is not looked at.
    if (end < bytes.size() && static_cast<uint8_t>(bytes[end]) != 0x1A) {
        faults.push_back(name + ": " + std::to_string(bytes.size() - end) +
                         " bytes after the last record that the count leaves out");
    }
    // One bad flag ends the loop, since records out of step would otherwise give a fault for
    // nearly each record. The reads are in range because end was checked above.
    for (uint32_t n = 1; n <= t.count; ++n) {
        const char flag = bytes[t.headerLength + size_t{n - 1} * t.recordLength];
        if (flag != ' ' && flag != '*') {
            faults.push_back(name + ": record " + std::to_string(n) +
                             " has no deletion flag (blank or *)");
            break;
        }
    }
}

void VerifyIndexFile(std::string_view path, std::string_view field, const std::string& table,
                     std::vector<std::string>& faults) {
    const std::string name(path);
    std::string b;
    std::string why;
    if (!ReadWhole(FilesResolve(path), b, why)) {
        faults.push_back(why);
        return;
    }
    // The header reads below rely on block 0 being whole; the second block is the least a root
    // needs, as the root cannot be block 0.
    if (b.size() < 2 * kBlock) {
        faults.push_back(name + ": " + std::to_string(b.size()) +
                         " bytes, too short for a header and a root block");
        return;
    }
    // Follows the member order of Walk; the last three values start the seen blocks, the entries
    // and the fault empty.
    Walk w{b,  name, Get32(b, 4), Get16(b, 12), Get16(b, 14), Get16(b, 16), Get16(b, 18),
           {}, {},   {}};
    const uint32_t root = Get32(b, 0);
    const std::string expression(b.data() + 24, strnlen(b.data() + 24, kBlock - 24));
    TableLayout t;
    // Layout faults are dropped here because VerifyTableFile has already reported them for the
    // same bytes.
    std::vector<std::string> ignored;
    if (!ReadLayout(table, t, ignored, "")) return;
    const TableLayout::Field* f = FindField(t, field);
    if (f == nullptr) return;
    // A numeric key is a double of 8 bytes whatever the field's width; a character key must be as
    // wide as the field, which the record comparison at the end relies on.
    const uint16_t expected = w.keyType == 1 ? 8 : f->width;
    // The chain runs from header to tree, and a branch is reached only when those before it
    // passed: WalkBlock needs a sound entry size and key count. An entry must hold the key and 8
    // bytes of numbers, so a key of 30 needs at least 38, and 508 / 38 allows at most 13 keys per
    // block. That minimum also keeps the division from meeting a zero.
    if (!TextSameLetters(TextTrimRight(expression), TextTrimRight(field))) {
        faults.push_back(name + ": the key expression is \"" + expression + "\", not " +
                         std::string(field));
    } else if (w.keyType > 1 || w.keyLength != expected || w.entrySize < w.keyLength + 8 ||
               w.entrySize > kBlock - 4 || w.keysPerBlock == 0 ||
               w.keysPerBlock > (kBlock - 4) / w.entrySize) {
        faults.push_back(name + ": the header's key length " + std::to_string(w.keyLength) +
                         ", keys per block " + std::to_string(w.keysPerBlock) + " or entry size " +
                         std::to_string(w.entrySize) + " do not fit the field (width " +
                         std::to_string(f->width) + ")");
    } else if (size_t{w.nextFree} * kBlock > b.size()) {
        faults.push_back(name + ": shorter than its header says (" + std::to_string(w.nextFree) +
                         " blocks)");
    } else if (!WalkBlock(w, root, 0)) {
        faults.push_back(w.fault);
    } else {
        // Checks neighbours across block borders as well, which completes the separator checks of
        // WalkBlock. Equal keys are in order.
        for (size_t i = 1; i < w.entries.size(); ++i) {
            if (Compare(w, w.entries[i - 1].key, w.entries[i].key) > 0) {
                faults.push_back(name + ": key " + std::to_string(i + 1) +
                                 " is out of order in the leaves");
                return;
            }
        }
        // The right number of entries, together with the range and duplicate test below, proves
        // that each record stands in the index exactly once.
        if (w.entries.size() != t.count) {
            faults.push_back(name + ": " + std::to_string(w.entries.size()) + " keys for " +
                             std::to_string(t.count) + " records");
            return;
        }
        // One more than the count, because record numbers start at 1 and are used as the position
        // directly.
        std::vector<bool> seen(t.count + 1, false);
        for (const IndexEntry& e : w.entries) {
            if (e.recNo == 0 || e.recNo > t.count || seen[e.recNo]) {
                faults.push_back(
                    name + ": record number " + std::to_string(e.recNo) +
                    (e.recNo == 0 || e.recNo > t.count ? " is not in the table" : " stands twice"));
                return;
            }
            seen[e.recNo] = true;
            // Numeric keys are checked for order and record numbers but not against the field's
            // text.
            if (w.keyType != 0) continue;
            // Record n starts n - 1 record lengths after the header. With a header of 97, records
            // of 43 and a field at offset 31, record 2 has it at 97 + 43 + 31 = 171.
            const size_t at = t.headerLength + size_t{e.recNo - 1} * t.recordLength + f->offset;
            if (table.compare(at, f->width, e.key) != 0) {
                faults.push_back(name + ": the key of record " + std::to_string(e.recNo) +
                                 " is not its " + std::string(field));
                return;
            }
        }
    }
}

std::vector<std::string> VerifyList() {
    std::vector<std::string> faults;
    // Read under the table's shared lock, so that no change of another node is half seen.
    BbsTable table;
    // A failed open does not end the check: the raw bytes are still examined below, and only the
    // engine's own verdict on the indexes is left out.
    const bool open = OpenBbsTable(table, DbfAccess::Read);
    // A table that is not there is told once, by the file's own check below.
    if (!open && FilesAnyExists(kBbsTableFile)) {
        for (const DbfError& e : table.dbf.errors) {
            faults.push_back(std::string(kBbsTableFile) +
                             ": the table engine refuses it: " + e.message + " (" + e.detail + ")");
        }
    }
    std::string bytes;
    VerifyTableFile(kBbsTableFile, bytes, faults);
    if (!bytes.empty()) {
        for (const DbfIndexSpec& index : kBbsIndexSpecs) {
            const std::string file = BbsIndexFile(index);
            const size_t before = faults.size();
            VerifyIndexFile(file, index.expression, bytes, faults);
            // The engine is asked only about an index that passed the byte checks, so a damaged
            // one is not reported a second time.
            if (!open || faults.size() != before) continue;
            std::vector<NdxMatch> found;
            // The lookup is made for its status alone; what it finds is not used, and a status
            // other than StaleIndex adds no fault.
            if (FindInBbsTable(table, index.indexName, "", nullptr, 1, found) ==
                DbfStatus::StaleIndex) {
                faults.push_back(file +
                                 ": the door's table engine does not take it as current (a "
                                 "change left half done, or another program's layout); "
                                 "dalk --reindex rebuilds it");
            }
        }
    }
    // The table stays open until here, so that its lock covers the raw reads above too.
    if (open) (void)CloseBbsTable(table);
    return faults;
}
