/*
 * Keeps an NDX index file tied to the exact state of its table. The header holds a stamp of the
 * table, a changing mark and a checksum; opening accepts the index only when all of them fit, and
 * otherwise reports it stale. A change must run in order: NdxMarkChanging, then the block writes,
 * then NdxFinishChange with the table's new stamp. Block reads and writes share the read-ahead
 * buffer in NdxFile, so both must go through the functions here.
 */
#include "platform/dbase/ndx_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dbase/fnv_sum.h"
#include "platform/dbase/ndx_format.h"
#include "platform/text.h"

namespace {

constexpr uint32_t kNdxReadAheadBlocks = 128;  // 64 KiB

// The checksum of the fixed header fields and the state fields before the checksum.
uint32_t StateSum(const uint8_t* h) {
    // The inner call sums the fields before the expression and the outer one continues over the
    // state. The expression itself is not covered, so HeaderFits compares it separately.
    return FnvSum(h + kNdxStateSizeOffset, kNdxStateSumOffset - kNdxStateSizeOffset,
                  FnvSum(h, kNdxExpressionOffset));
}

void PutState(uint8_t* h, const DbfStamp& stamp, bool changing) {
    LePut64(h + kNdxStateSizeOffset, stamp.size);
    LePut64(h + kNdxStateTimeOffset, static_cast<uint64_t>(stamp.mtimeNs));
    LePut32(h + kNdxStateHeaderOffset, stamp.headerSum);
    std::memcpy(h + kNdxStateTagOffset, kNdxStateTag, sizeof kNdxStateTag);
    LePut32(h + kNdxStateCountOffset, stamp.records);
    LePut32(h + kNdxStateMarkOffset, changing ? 1 : 0);
    // Comes last because it sums bytes stored above and the fixed fields at the start of the
    // header, which the caller must have filled already.
    LePut32(h + kNdxStateSumOffset, StateSum(h));
}

// True when the header is this engine's, finished, over such keys and such a table.
bool HeaderFits(const uint8_t* h, int keyLength, std::string_view expression, const DbfStamp& stamp,
                uint64_t fileSize) {
    // A mark other than 0 means a change began and never finished, so the blocks may be half
    // updated and the index is refused even if the stamp matches.
    if (std::memcmp(h + kNdxStateTagOffset, kNdxStateTag, sizeof kNdxStateTag) != 0 ||
        LeGet32(h + kNdxStateSumOffset) != StateSum(h) || LeGet32(h + kNdxStateMarkOffset) != 0 ||
        LeGet32(h + kNdxStateCountOffset) != stamp.records ||
        LeGet64(h + kNdxStateSizeOffset) != stamp.size ||
        static_cast<int64_t>(LeGet64(h + kNdxStateTimeOffset)) != stamp.mtimeNs ||
        LeGet32(h + kNdxStateHeaderOffset) != stamp.headerSum) {
        return false;
    }
    const uint32_t root = LeGet32(h + kNdxRootOffset);
    const uint32_t nextFree = LeGet32(h + kNdxNextFreeOffset);
    const char* expr = reinterpret_cast<const char*>(h + kNdxExpressionOffset);
    const size_t exprLength = strnlen(expr, kNdxMaxExpression);
    // The file must end exactly at the next free block: with nextFree 5 and blocks of 512 bytes it
    // must be 2560 bytes long. The product is taken in 64 bits so that a large block number cannot
    // wrap.
    return LeGet16(h + kNdxKeyLengthOffset) == keyLength &&
           LeGet16(h + kNdxKeysPerBlockOffset) == NdxKeysPerBlock(keyLength) &&
           LeGet16(h + kNdxKeyTypeOffset) == 0 &&
           LeGet16(h + kNdxEntrySizeOffset) == keyLength + kNdxEntryHeader && root >= 1 &&
           root < nextFree && uint64_t{nextFree} * kNdxBlockSize == fileSize &&
           TextSameLetters(std::string_view(expr, exprLength), expression);
}

DbfStatus WriteHeader(NdxFile& f, bool changing) {
    uint8_t h[kNdxBlockSize];
    NdxFillHeader(h, f.root, f.nextFree, f.keyLength, f.expression, f.stamp, changing);
    return gTableFiles.writeAt(f.fd, h, sizeof h, 0) ? DbfStatus::Ok : DbfStatus::IoError;
}

}  // namespace

DbfStatus NdxOpenChecked(NdxFile& f, const std::string& path, bool forWrite, int keyLength,
                         std::string_view expression, const DbfStamp& stamp) {
    NdxFileClose(f);
    f.path = path;
    f.fd = gTableFiles.open(path.c_str(), forWrite);
    if (f.fd < 0) return DbfStatus::StaleIndex;
    // Read under the table's lock: what the system cached of it may be another machine's
    // old blocks.
    gTableFiles.dropCache(f.fd);
    TableFileInfo st;
    uint8_t h[kNdxBlockSize];
    if (!gTableFiles.info(f.fd, st)) {
        NdxFileClose(f);
        return DbfStatus::IoError;
    }
    // A file too short to hold a header counts as stale, not as an I/O error.
    if (!gTableFiles.readAt(f.fd, h, sizeof h, 0) ||
        !HeaderFits(h, keyLength, expression, stamp, st.size)) {
        NdxFileClose(f);
        return DbfStatus::StaleIndex;
    }
    f.expression = std::string(expression);
    f.root = LeGet32(h + kNdxRootOffset);
    f.nextFree = LeGet32(h + kNdxNextFreeOffset);
    f.keyLength = static_cast<uint16_t>(keyLength);
    f.entrySize = static_cast<uint16_t>(keyLength + kNdxEntryHeader);
    f.perBlock = static_cast<uint16_t>(NdxKeysPerBlock(keyLength));
    f.stamp = stamp;
    return DbfStatus::Ok;
}

// Zeroing aheadBlocks empties the buffered range, so a file opened later in the same NdxFile is
// not served blocks of this one.
void NdxFileClose(NdxFile& f) {
    gTableFiles.close(f.fd);
    f.fd = -1;
    f.ahead.clear();
    f.aheadBlocks = 0;
}

// Must succeed before the first block is altered. The header still carries the old stamp here, so
// the mark alone tells a later open that the tree may be incomplete.
DbfStatus NdxMarkChanging(NdxFile& f, bool countChanges) {
    if (DbfStatus s = WriteHeader(f, true); s != DbfStatus::Ok) return s;
    return NdxSyncFor(f, countChanges) ? DbfStatus::Ok : DbfStatus::IoError;
}

// The blocks are synced, where the sync mode asks for it, before the mark is cleared; in the other
// order a power cut could leave a finished header over old blocks. If the sync fails the mark
// stays set.
DbfStatus NdxFinishChange(NdxFile& f, const DbfStamp& stamp) {
    if (!NdxSyncFor(f, false)) return DbfStatus::IoError;
    return NdxRestamp(f, stamp);
}

// Also clears the changing mark, so it must not be called while block writes are still to come.
DbfStatus NdxRestamp(NdxFile& f, const DbfStamp& stamp) {
    f.stamp = stamp;
    return WriteHeader(f, false);
}

// True also when the mode calls for no sync; false only when a sync was tried and failed.
bool NdxSyncFor(const NdxFile& f, bool commit) {
    return !TableSyncPays(f.sync, commit) || gTableFiles.sync(f.fd);
}

void NdxFillHeader(uint8_t* h, uint32_t root, uint32_t nextFree, int keyLength,
                   std::string_view expression, const DbfStamp& stamp, bool changing) {
    std::memset(h, 0, kNdxBlockSize);
    LePut32(h + kNdxRootOffset, root);
    LePut32(h + kNdxNextFreeOffset, nextFree);
    LePut16(h + kNdxKeyLengthOffset, static_cast<uint16_t>(keyLength));
    LePut16(h + kNdxKeysPerBlockOffset, static_cast<uint16_t>(NdxKeysPerBlock(keyLength)));
    LePut16(h + kNdxKeyTypeOffset, 0);
    LePut16(h + kNdxEntrySizeOffset, static_cast<uint16_t>(keyLength + kNdxEntryHeader));
    // Cut one short of the field, so the zero left by the memset still ends the text.
    size_t len = std::min<size_t>(expression.size(), kNdxMaxExpression - 1);
    std::memcpy(h + kNdxExpressionOffset, expression.data(), len);
    PutState(h, stamp, changing);
}

bool NdxReadBlock(const NdxFile& f, uint32_t block, uint8_t* bytes) {
    if (!f.readAhead) {
        return gTableFiles.readAt(f.fd, bytes, kNdxBlockSize, uint64_t{block} * kNdxBlockSize);
    }
    if (block < f.aheadFirst || block >= f.aheadFirst + f.aheadBlocks) {
        // The inner min stops the unsigned subtraction from wrapping: with nextFree 20, block 15
        // gives 5 blocks to read, and block 25 gives 0 and fails.
        const uint32_t count =
            std::min(kNdxReadAheadBlocks, f.nextFree - std::min(block, f.nextFree));
        if (count == 0) return false;
        f.ahead.resize(size_t{count} * kNdxBlockSize);
        // Emptied before the read, since a failed read may leave the buffer partly overwritten
        // while aheadFirst still names the old range.
        f.aheadBlocks = 0;
        if (!gTableFiles.readAt(f.fd, f.ahead.data(), f.ahead.size(),
                                uint64_t{block} * kNdxBlockSize)) {
            return false;
        }
        f.aheadFirst = block;
        f.aheadBlocks = count;
    }
    std::memcpy(bytes, f.ahead.data() + size_t{block - f.aheadFirst} * kNdxBlockSize,
                kNdxBlockSize);
    return true;
}

bool NdxWriteBlock(const NdxFile& f, uint32_t block, const uint8_t* bytes) {
    // Updates the buffered copy too, or a later NdxReadBlock would return the block as it was
    // before this write.
    if (block >= f.aheadFirst && block < f.aheadFirst + f.aheadBlocks) {
        std::memcpy(f.ahead.data() + size_t{block - f.aheadFirst} * kNdxBlockSize, bytes,
                    kNdxBlockSize);
    }
    return gTableFiles.writeAt(f.fd, bytes, kNdxBlockSize, uint64_t{block} * kNdxBlockSize);
}

DbfStatus NdxCheckBlock(const NdxFile& f, const uint8_t* b, uint32_t& count, bool& leaf) {
    count = LeGet32(b);
    leaf = LeGet32(b + 4) == 0;
    // An interior block has one child more than its count, so with perBlock 10 a leaf may count 10
    // but an interior block only 9.
    if (count > f.perBlock || (!leaf && count + 1 > f.perBlock)) return DbfStatus::Corrupt;
    if (leaf) return DbfStatus::Ok;
    for (uint32_t i = 0; i <= count; ++i) {
        const uint8_t* e = NdxEntry(b, f.entrySize, i);
        uint32_t child = LeGet32(e);
        // Block 0 is the header and can be no child; an interior entry must also carry record
        // number 0.
        if (child == 0 || child >= f.nextFree || LeGet32(e + 4) != 0) return DbfStatus::Corrupt;
    }
    return DbfStatus::Ok;
}

std::string NdxTempPath(const std::string& path) {
    return path + ".new";
}

// Clears a leftover of an earlier run first; finding none is the normal case. The caller owns the
// descriptor returned, which is negative on failure.
int NdxCreateTemp(const std::string& tempPath) {
    if (!gTableFiles.remove(tempPath.c_str()) && errno != ENOENT) return -1;
    return gTableFiles.create(tempPath.c_str(), 0666);
}
