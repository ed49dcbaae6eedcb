// Writing records: append, overwrite, delete and pack. A write lets go of the attached
// index; these writes leave index files alone (dbf_indexed.cpp keeps them up to date).
#include <unistd.h>

#include <algorithm>

#include "platform/dbase/dbf_io.h"
#include "platform/dbase/dbf_table.h"

namespace {

constexpr size_t kPackChunkBytes = 64 * 1024;

DbfStatus CheckWritable(DbfTable& t) {
    if (t.fd < 0) return DbfStatus::NotOpen;
    if (t.access != DbfAccess::Write) return DbfFail(t, DbfStatus::NotWritable, t.name);
    return DbfStatus::Ok;
}

// Writes the buffer over record n (1 to RecordCount + 1) and makes it the current one.
DbfStatus WriteRecord(DbfTable& t, uint32_t n) {
    NdxCursorClose(t.index);
    if (!DbfWriteAt(t.fd, t.record.data(), t.record.size(), DbfRecordOffset(t, n))) {
        return DbfFailIo(t, true, t.name);
    }
    DbfCacheWrite(t, n);
    t.written = true;
    if (n > t.recordCount) t.recordCount = n;
    t.recNo = static_cast<int32_t>(n);
    t.atEof = false;
    return DbfStatus::Ok;
}

}  // namespace

DbfStatus AppendRec(DbfTable& t) {
    if (DbfStatus s = CheckWritable(t); s != DbfStatus::Ok) return s;
    if (t.recordCount >= 0x7FFFFFFFu) {
        return DbfFail(
            t, DbfStatus::OutOfRange,
            "Record " + std::to_string(t.recordCount + 1ull) + " Out of Range for File " + t.name);
    }
    return WriteRecord(t, t.recordCount + 1);
}

DbfStatus PutRec(DbfTable& t, int32_t n) {
    if (DbfStatus s = CheckWritable(t); s != DbfStatus::Ok) return s;
    if (n >= 1 && static_cast<uint32_t>(n) <= t.recordCount) {
        return WriteRecord(t, static_cast<uint32_t>(n));
    }
    return AppendRec(t);
}

DbfStatus DeleteRec(DbfTable& t) {
    if (DbfStatus s = CheckWritable(t); s != DbfStatus::Ok) return s;
    if (t.recNo < 1 || static_cast<uint32_t>(t.recNo) > t.recordCount) {
        return DbfFail(t, DbfStatus::OutOfRange,
                       "Record " + std::to_string(t.recNo) + " Out of Range for File " + t.name);
    }
    t.record[0] = kDbfDeleted;
    return WriteRecord(t, static_cast<uint32_t>(t.recNo));
}

DbfStatus Pack(DbfTable& t) {
    if (DbfStatus s = CheckWritable(t); s != DbfStatus::Ok) return s;
    DbfCacheDrop(t);
    const size_t length = t.recordLength;
    const uint32_t perChunk =
        static_cast<uint32_t>(kPackChunkBytes / length > 0 ? kPackChunkBytes / length : 1);
    std::vector<uint8_t> chunk(static_cast<size_t>(perChunk) * length);
    uint32_t kept = 0;
    for (uint32_t first = 1; first <= t.recordCount; first += perChunk) {
        uint32_t count =
            t.recordCount - first + 1 < perChunk ? t.recordCount - first + 1 : perChunk;
        if (!DbfReadAt(t.fd, chunk.data(), size_t{count} * length, DbfRecordOffset(t, first))) {
            return DbfFailIo(t, false, t.name);
        }
        // Kept records of the chunk are gathered in front and written as one run; the run
        // lands at or before the chunk's own place, so no unread record is overwritten.
        uint32_t run = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* rec = chunk.data() + i * length;
            if (rec[0] == kDbfDeleted) continue;
            if (run != i) std::copy(rec, rec + length, chunk.data() + run * length);
            ++run;
        }
        if (run > 0 && (kept + 1 != first || run != count) &&
            !DbfWriteAt(t.fd, chunk.data(), size_t{run} * length, DbfRecordOffset(t, kept + 1))) {
            return DbfFailIo(t, true, t.name);
        }
        kept += run;
    }
    t.recNo = 0;
    t.atEof = kept == 0;
    if (kept == t.recordCount) return DbfStatus::Ok;
    NdxCursorClose(t.index);
    t.recordCount = kept;
    t.written = true;
    uint64_t end = DbfRecordOffset(t, kept + 1);
    uint8_t mark = kDbfEndOfFile;
    // The count goes into the header before the file is cut, so that a program killed in
    // between leaves a table that is only longer than needed, never one too short.
    const uint8_t count[4] = {static_cast<uint8_t>(kept), static_cast<uint8_t>(kept >> 8),
                              static_cast<uint8_t>(kept >> 16), static_cast<uint8_t>(kept >> 24)};
    if (!DbfWriteAt(t.fd, count, sizeof count, 4) ||
        ftruncate(t.fd, static_cast<off_t>(end + 1)) != 0 || !DbfWriteAt(t.fd, &mark, 1, end)) {
        return DbfFailIo(t, true, t.name);
    }
    return DbfStatus::Ok;
}
