// Builds NDX files bottom-up (layout in ndx_format.h): keys arrive in index order, leaves
// are filled evenly from block 1 on and each interior level is filled as its children are
// written, the root last. An interior entry's key is the highest key under its child, the
// last pointer's entry included.
#include "platform/dbase/ndx_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dbase/dbf_io.h"
#include "platform/dbase/dbf_types.h"
#include "platform/dbase/dbf_write.h"
#include "platform/dbase/ndx_file.h"
#include "platform/dbase/ndx_format.h"

namespace {

constexpr size_t kReadChunkBytes = 64 * 1024;
constexpr size_t kWriteBufferBytes = 64 * 1024;

// Number of items in group g when total items are spread evenly over groups.
uint32_t GroupSize(uint32_t total, uint32_t groups, uint32_t g) {
    return total / groups + (g < total % groups ? 1 : 0);
}

void FlushOut(NdxBuilder& b) {
    if (b.out.empty() || b.failed) return;
    if (!DbfWriteAt(b.fd, b.out.data(), b.out.size(), uint64_t{b.outFirst} * kNdxBlockSize)) {
        b.failed = true;
    }
    b.outFirst += static_cast<uint32_t>(b.out.size() / kNdxBlockSize);
    b.out.clear();
}

// Puts an entry into the block in the making at `level`; a block that is full goes out and
// its highest key moves up to the level above.
void AddAt(NdxBuilder& b, size_t level, uint32_t child, uint32_t recNo, const uint8_t* key) {
    NdxBuilder::Level& l = b.levels[level];
    const int entrySize = b.keyLength + kNdxEntryHeader;
    uint8_t* e = NdxEntry(l.block, entrySize, l.filled);
    LePut32(e, child);
    LePut32(e + 4, recNo);
    std::memcpy(e + kNdxEntryHeader, key, static_cast<size_t>(b.keyLength));
    ++l.filled;
    if (l.filled < GroupSize(l.items, l.nodes, l.node)) return;
    LePut32(l.block, level == 0 ? l.filled : l.filled - 1);
    const uint32_t number = b.nextBlock++;
    if (b.out.size() >= kWriteBufferBytes) FlushOut(b);
    b.out.insert(b.out.end(), l.block, l.block + kNdxBlockSize);
    uint8_t high[kNdxMaxKeyLength];
    std::memcpy(high, e + kNdxEntryHeader, static_cast<size_t>(b.keyLength));
    std::memset(l.block, 0, kNdxBlockSize);
    l.filled = 0;
    ++l.node;
    if (level + 1 < b.levels.size()) {
        AddAt(b, level + 1, number, 0, high);
    } else {
        b.root = number;
    }
}

// Reads the key field of every record, in record order, and sorts them.
DbfStatus CollectKeys(DbfTable& t, const DbfField& f, std::vector<uint8_t>& bytes,
                      std::vector<uint32_t>& order) {
    const uint32_t n = t.recordCount;
    const size_t length = t.recordLength;
    bytes.resize(static_cast<size_t>(n) * f.width);
    const uint32_t perChunk = static_cast<uint32_t>(std::max<size_t>(1, kReadChunkBytes / length));
    std::vector<uint8_t> chunk(static_cast<size_t>(perChunk) * length);
    for (uint32_t first = 0; first < n; first += perChunk) {
        uint32_t count = std::min(perChunk, n - first);
        if (!DbfReadAt(t.fd, chunk.data(), size_t{count} * length, DbfRecordOffset(t, first + 1))) {
            return DbfFailIo(t, false, t.name);
        }
        for (uint32_t i = 0; i < count; ++i) {
            std::memcpy(bytes.data() + static_cast<size_t>(first + i) * f.width,
                        chunk.data() + i * length + f.offset, f.width);
        }
    }
    order.resize(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    const uint8_t* base = bytes.data();
    const size_t width = f.width;
    std::sort(order.begin(), order.end(), [base, width](uint32_t a, uint32_t b) {
        int c = std::memcmp(base + a * width, base + b * width, width);
        return c != 0 ? c < 0 : a < b;
    });
    return DbfStatus::Ok;
}

}  // namespace

void NdxBuilderStart(NdxBuilder& b, int fd, uint32_t total, int keyLength) {
    b = NdxBuilder{};
    b.fd = fd;
    b.keyLength = keyLength;
    b.total = total;
    const uint32_t perBlock = static_cast<uint32_t>(NdxKeysPerBlock(keyLength));
    uint32_t items = total;
    for (;;) {
        NdxBuilder::Level& l = b.levels.emplace_back();
        std::memset(l.block, 0, kNdxBlockSize);
        l.items = items;
        l.nodes = std::max<uint32_t>(1, (items + perBlock - 1) / perBlock);
        if (l.nodes == 1) break;
        items = l.nodes;
    }
}

void NdxBuilderAdd(NdxBuilder& b, const uint8_t* key, uint32_t recNo) {
    if (b.added >= b.total) {
        b.failed = true;
        return;
    }
    ++b.added;
    AddAt(b, 0, 0, recNo, key);
}

bool NdxBuilderFinish(NdxBuilder& b, std::string_view expression, const DbfStamp& stamp) {
    if (b.added != b.total) {
        errno = EINVAL;
        return false;
    }
    if (b.total == 0) {
        // No keys: one empty leaf is the root.
        b.root = b.nextBlock++;
        b.out.resize(b.out.size() + kNdxBlockSize, 0);
    }
    FlushOut(b);
    uint8_t header[kNdxBlockSize];
    DbfStamp said = stamp;
    said.records = b.total;
    NdxFillHeader(header, b.root, b.nextBlock, b.keyLength, expression, said, false);
    return !b.failed && DbfWriteAt(b.fd, header, sizeof header, 0);
}

DbfStatus NdxWriteReplacing(const std::string& path, TableSync sync, uint32_t total, int keyLength,
                            std::string_view expression, const DbfStamp& stamp,
                            const std::function<DbfStatus(NdxBuilder&)>& feed) {
    const std::string temp = NdxTempPath(path);
    const int fd = NdxCreateTemp(temp);
    if (fd < 0) return DbfStatus::IoError;
    NdxBuilder b;
    NdxBuilderStart(b, fd, total, keyLength);
    DbfStatus s = feed(b);
    if (s == DbfStatus::Ok && !NdxBuilderFinish(b, expression, stamp)) s = DbfStatus::IoError;
    if (s == DbfStatus::Ok && !DbfSyncFile(sync, fd, false)) s = DbfStatus::IoError;
    int err = errno;
    gTableFiles.close(fd);
    // A lost rename leaves the old index, which is marked as changing or says another
    // table: the directory needs no sync of its own here.
    if (s == DbfStatus::Ok && !gTableFiles.rename(temp.c_str(), path.c_str())) {
        s = DbfStatus::IoError;
        err = errno;
    }
    if (s != DbfStatus::Ok) gTableFiles.remove(temp.c_str());
    errno = err;
    return s;
}

DbfStatus NdxBuild(DbfTable& t, int fieldIndex, std::string_view ndxPath,
                   std::string_view expression) {
    if (DbfStatus s = DbfCommit(t); s != DbfStatus::Ok) return s;
    DbfStamp stamp;
    if (DbfStatus s = DbfStampOf(t, stamp); s != DbfStatus::Ok) return s;
    const DbfField& f = t.fields[fieldIndex];
    std::string path(ndxPath);
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> order;
    if (DbfStatus s = CollectKeys(t, f, bytes, order); s != DbfStatus::Ok) return s;
    const size_t width = f.width;
    DbfStatus s = NdxWriteReplacing(path, t.sync, t.recordCount, f.width, expression, stamp,
                                    [&](NdxBuilder& b) {
                                        for (uint32_t rec : order)
                                            NdxBuilderAdd(b, bytes.data() + rec * width, rec + 1);
                                        return DbfStatus::Ok;
                                    });
    if (s != DbfStatus::Ok) return DbfFailIo(t, true, path);
    return DbfStatus::Ok;
}
