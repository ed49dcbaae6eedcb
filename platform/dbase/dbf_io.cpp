/*
 * Holds the low-level steps the table code shares: locking and syncing, recording errors, reading
 * records and stamping the table's state. Records are read through one chunk of consecutive
 * records kept in the table, from which the wanted one is copied to the record buffer. Code that
 * writes a record must call DbfCacheWrite or DbfCacheDrop, or later reads may return old bytes
 * from that chunk.
 */
#include "platform/dbase/dbf_io.h"

#include <algorithm>
#include <cerrno>

#include "platform/dbase/dbf_types.h"
#include "platform/dbase/fnv_sum.h"
#include "platform/dos_error.h"

namespace {

constexpr size_t kDbfReadAheadBytes = 32 * 1024;

}  // namespace

bool DbfLockFile(int fd, bool exclusive) {
    if (!gTableFiles.lock(fd, exclusive)) return false;
    // Dropped only once the lock is held; earlier, another holder could still change the file
    // afterwards.
    gTableFiles.dropCache(fd);
    return true;
}

bool DbfSyncFile(TableSync level, int fd, bool commit) {
    // A sync that the level does not call for counts as success.
    return !TableSyncPays(level, commit) || gTableFiles.sync(fd);
}

bool DbfSyncDirOf(TableSync level, const std::string& path, bool commit) {
    return !TableSyncPays(level, commit) || gTableFiles.syncDir(path.c_str());
}

// Keeps an error for the application's report; the first errors of an action are kept.
static void Keep(DbfTable& t, DbfStatus status, int number, std::string_view detail) {
    // Set even when the error list is full, so lastStatus follows the latest failure while the
    // list keeps the earliest.
    t.lastStatus = status;
    if (t.errors.size() >= kDbfErrorsKept) return;
    t.errors.push_back(
        DbfError{status, number, std::string(DbfStatusMessage(status)), std::string(detail)});
}

DbfStatus DbfFail(DbfTable& t, DbfStatus status, std::string_view detail) {
    Keep(t, status, DbfStatusNumber(status, 0), detail);
    return status;
}

DbfStatus DbfCheckWritable(DbfTable& t) {
    if (t.fd < 0) return DbfStatus::NotOpen;
    if (t.access != DbfAccess::Write) return DbfFail(t, DbfStatus::NotWritable, t.name);
    return DbfStatus::Ok;
}

DbfStatus DbfFailIo(DbfTable& t, bool writing, std::string_view fileName) {
    const int fallback = writing ? kRuntimeDiskWrite : kRuntimeDiskRead;
    // Reads errno, so call this right after the failing operation, before another call can change
    // it. With errno 0 the general read or write error number is used.
    const int number = errno == 0 ? fallback : RuntimeErrorFromErrno(errno, fallback);
    Keep(t, DbfStatus::IoError, number, fileName);
    return DbfStatus::IoError;
}

uint64_t DbfRecordOffset(const DbfTable& t, uint32_t n) {
    // Records count from 1, so n must not be 0. With a header of 97 bytes and records of 50,
    // record 3 starts at 97 + 50 x 2 = 197.
    return t.headerLength + static_cast<uint64_t>(t.recordLength) * (n - 1);
}

DbfStatus DbfReadRecord(DbfTable& t, uint32_t n) {
    if (n == 0 || n > t.recordCount) {
        return DbfFail(t, DbfStatus::OutOfRange,
                       "Record " + std::to_string(n) + " Out of Range for File " + t.name);
    }
    if (n < t.cacheFirst || n >= t.cacheFirst + t.cacheCount) {
        // Read a chunk that runs on from n, or back from it when the move went backwards.
        const uint32_t perChunk =
            static_cast<uint32_t>(std::max<size_t>(1, kDbfReadAheadBytes / t.recordLength));
        uint32_t first = n;
        // Going backwards, the chunk ends at n: with 327 records per chunk, n = 1000 starts it at
        // 674. Near the start of the table it begins at record 1 instead.
        if (t.cacheCount > 0 && n < t.cacheFirst) first = n > perChunk ? n - perChunk + 1 : 1;
        uint32_t count = std::min(perChunk, t.recordCount - first + 1);
        t.cache.resize(size_t{count} * t.recordLength);
        // Emptied before the read, so a failure cannot leave overwritten bytes counted as cached
        // records.
        t.cacheCount = 0;
        if (!DbfReadAt(t.fd, t.cache.data(), t.cache.size(), DbfRecordOffset(t, first))) {
            return DbfFailIo(t, false, t.name);
        }
        t.cacheFirst = first;
        t.cacheCount = count;
    }
    const uint8_t* rec = t.cache.data() + size_t{n - t.cacheFirst} * t.recordLength;
    std::copy(rec, rec + t.recordLength, t.record.begin());
    t.recNo = static_cast<int32_t>(n);
    t.atEof = false;
    return DbfStatus::Ok;
}

void DbfCacheWrite(DbfTable& t, uint32_t n) {
    if (n < t.cacheFirst || n >= t.cacheFirst + t.cacheCount) return;
    std::copy(t.record.begin(), t.record.end(),
              t.cache.begin() + size_t{n - t.cacheFirst} * t.recordLength);
}

void DbfCacheDrop(DbfTable& t) {
    // A count of 0 makes the cached range empty, so the next read goes to the file, and runs
    // forward from its record.
    t.cacheCount = 0;
}

DbfStatus DbfStampOf(DbfTable& t, DbfStamp& out) {
    TableFileInfo st;
    if (!gTableFiles.info(t.fd, st)) return DbfFailIo(t, false, t.name);
    // Takes the committed count, not recordCount, while size and time come from the file itself
    // and the checksum from the header held in memory.
    out.records = t.committed;
    out.size = st.size;
    out.mtimeNs = st.mtimeNs;
    out.headerSum = FnvSum(t.header.data(), t.header.size());
    return DbfStatus::Ok;
}
