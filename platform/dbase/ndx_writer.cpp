// Builds an NDX file bottom-up: the keys of all records sorted in memory (key, then
// record number), leaves filled evenly from block 1 on, then each interior level above
// them, the root last. Layout in ndx_format.h.
#include "platform/dbase/ndx_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dbase/dbf_io.h"
#include "platform/dbase/dbf_table.h"
#include "platform/dbase/ndx_format.h"

namespace {

constexpr size_t kReadChunkBytes = 64 * 1024;
constexpr size_t kWriteBufferBlocks = 128;

// The sorted keys: key bytes of record i + 1 at i x keyLength, and the order of records.
struct NdxKeys {
    int keyLength = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> order;
    const uint8_t* Key(uint32_t sortedPos) const {
        return bytes.data() + static_cast<size_t>(order[sortedPos]) * keyLength;
    }
};

// A written block and the highest key under it (as a position in the sorted keys).
struct NdxNode {
    uint32_t block;
    uint32_t lastPos;
};

// Sequential block output with one positioned write for the header at the end.
struct NdxOut {
    int fd = -1;
    uint32_t nextBlock = 1;
    std::vector<uint8_t> buffer;
    bool failed = false;
};

void Flush(NdxOut& out) {
    if (out.buffer.empty() || out.failed) return;
    uint64_t firstBlock = out.nextBlock - out.buffer.size() / kNdxBlockSize;
    if (!DbfWriteAt(out.fd, out.buffer.data(), out.buffer.size(), firstBlock * kNdxBlockSize)) {
        out.failed = true;
    }
    out.buffer.clear();
}

// Hands out the next block number and space for it, zeroed.
uint8_t* NewBlock(NdxOut& out, uint32_t& number) {
    if (out.buffer.size() >= kWriteBufferBlocks * kNdxBlockSize) Flush(out);
    number = out.nextBlock++;
    out.buffer.resize(out.buffer.size() + kNdxBlockSize, 0);
    return out.buffer.data() + out.buffer.size() - kNdxBlockSize;
}

// Reads the key field of every record, in record order, and sorts them.
DbfStatus CollectKeys(DbfTable& t, const DbfField& f, NdxKeys& keys) {
    const uint32_t n = t.recordCount;
    const size_t length = t.recordLength;
    keys.keyLength = f.width;
    keys.bytes.resize(static_cast<size_t>(n) * f.width);
    const uint32_t perChunk = static_cast<uint32_t>(std::max<size_t>(1, kReadChunkBytes / length));
    std::vector<uint8_t> chunk(static_cast<size_t>(perChunk) * length);
    for (uint32_t first = 0; first < n; first += perChunk) {
        uint32_t count = std::min(perChunk, n - first);
        if (!DbfReadAt(t.fd, chunk.data(), size_t{count} * length, DbfRecordOffset(t, first + 1))) {
            return DbfFailIo(t, false, t.name);
        }
        for (uint32_t i = 0; i < count; ++i) {
            std::memcpy(keys.bytes.data() + static_cast<size_t>(first + i) * f.width,
                        chunk.data() + i * length + f.offset, f.width);
        }
    }
    keys.order.resize(n);
    for (uint32_t i = 0; i < n; ++i) keys.order[i] = i;
    const uint8_t* base = keys.bytes.data();
    const size_t width = f.width;
    std::sort(keys.order.begin(), keys.order.end(), [base, width](uint32_t a, uint32_t b) {
        int c = std::memcmp(base + a * width, base + b * width, width);
        return c != 0 ? c < 0 : a < b;
    });
    return DbfStatus::Ok;
}

// Writes one entry: child block, record number, key.
void PutEntry(uint8_t* block, int index, int entrySize, uint32_t child, uint32_t recNo,
              const uint8_t* key, int keyLength) {
    uint8_t* e = block + 4 + index * entrySize;
    NdxPut32(e, child);
    NdxPut32(e + 4, recNo);
    std::memcpy(e + kNdxEntryHeader, key, keyLength);
}

// Number of items in group g when total items are spread evenly over groups.
uint32_t GroupSize(uint32_t total, uint32_t groups, uint32_t g) {
    return total / groups + (g < total % groups ? 1 : 0);
}

std::vector<NdxNode> WriteLeaves(NdxOut& out, const NdxKeys& keys, int perBlock) {
    const uint32_t n = static_cast<uint32_t>(keys.order.size());
    const int entrySize = keys.keyLength + kNdxEntryHeader;
    const uint32_t leaves = (n + perBlock - 1) / perBlock;
    std::vector<NdxNode> level;
    level.reserve(leaves);
    uint32_t pos = 0;
    for (uint32_t g = 0; g < leaves; ++g) {
        uint32_t count = GroupSize(n, leaves, g);
        uint32_t number = 0;
        uint8_t* block = NewBlock(out, number);
        NdxPut32(block, count);
        for (uint32_t i = 0; i < count; ++i, ++pos) {
            PutEntry(block, static_cast<int>(i), entrySize, 0, keys.order[pos] + 1, keys.Key(pos),
                     keys.keyLength);
        }
        level.push_back({number, pos - 1});
    }
    return level;
}

// Writes the interior level over `below`: each block takes up to perBlock children and
// holds one key fewer than it has children.
std::vector<NdxNode> WriteInterior(NdxOut& out, const NdxKeys& keys, int perBlock,
                                   const std::vector<NdxNode>& below) {
    const uint32_t total = static_cast<uint32_t>(below.size());
    const int entrySize = keys.keyLength + kNdxEntryHeader;
    const uint32_t groups = (total + perBlock - 1) / perBlock;
    std::vector<NdxNode> level;
    level.reserve(groups);
    uint32_t pos = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t count = GroupSize(total, groups, g);
        uint32_t number = 0;
        uint8_t* block = NewBlock(out, number);
        NdxPut32(block, count - 1);
        for (uint32_t i = 0; i < count; ++i, ++pos) {
            PutEntry(block, static_cast<int>(i), entrySize, below[pos].block, 0,
                     keys.Key(below[pos].lastPos), keys.keyLength);
        }
        level.push_back({number, below[pos - 1].lastPos});
    }
    return level;
}

void FillHeader(uint8_t* h, uint32_t root, uint32_t nextFree, int keyLength,
                std::string_view expression) {
    std::memset(h, 0, kNdxBlockSize);
    NdxPut32(h + kNdxRootOffset, root);
    NdxPut32(h + kNdxNextFreeOffset, nextFree);
    NdxPut16(h + kNdxKeyLengthOffset, static_cast<uint16_t>(keyLength));
    NdxPut16(h + kNdxKeysPerBlockOffset, static_cast<uint16_t>(NdxKeysPerBlock(keyLength)));
    NdxPut16(h + kNdxKeyTypeOffset, 0);
    NdxPut16(h + kNdxEntrySizeOffset, static_cast<uint16_t>(keyLength + kNdxEntryHeader));
    size_t len = std::min<size_t>(expression.size(), kNdxMaxExpression - 1);
    std::memcpy(h + kNdxExpressionOffset, expression.data(), len);
}

}  // namespace

DbfStatus NdxBuild(DbfTable& t, int fieldIndex, std::string_view ndxPath,
                   std::string_view expression) {
    const DbfField& f = t.fields[fieldIndex];
    std::string path(ndxPath);
    NdxKeys keys;
    if (DbfStatus s = CollectKeys(t, f, keys); s != DbfStatus::Ok) return s;
    NdxOut out;
    out.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out.fd < 0) return DbfFailIo(t, true, path);
    const int perBlock = NdxKeysPerBlock(f.width);
    uint32_t root = 0;
    if (keys.order.empty()) {
        (void)NewBlock(out, root);
    } else {
        std::vector<NdxNode> level = WriteLeaves(out, keys, perBlock);
        while (level.size() > 1) level = WriteInterior(out, keys, perBlock, level);
        root = level[0].block;
    }
    Flush(out);
    uint8_t header[kNdxBlockSize];
    FillHeader(header, root, out.nextBlock, f.width, expression);
    bool ok = !out.failed && DbfWriteAt(out.fd, header, sizeof header, 0);
    int err = errno;
    if (close(out.fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        errno = err;
        return DbfFailIo(t, true, path);
    }
    return DbfStatus::Ok;
}
