// Writing records: append, overwrite, delete and pack. A write lets go of the attached
// index; these writes leave index files alone (dbf_indexed.cpp keeps them up to date).
// A pack writes the packed table to a new file and renames it over the old one, so that a
// program killed at any point leaves either the old table or the new one.
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/dbase/dbf_io.h"
#include "platform/dbase/dbf_table.h"

namespace {

constexpr size_t kPackChunkBytes = 64 * 1024;

// The packed table in the making: a temporary file beside the table.
struct PackFile {
    std::string path;
    int fd = -1;
    uint32_t kept = 0;
};

void DropPacked(PackFile& p) {
    if (p.fd < 0) return;
    gTableFiles.remove(p.path.c_str());
    gTableFiles.close(p.fd);
    p.fd = -1;
}

// Writes the header (with the new count), the live records but `dropped`, in order, and
// the end-of-file mark to a new file beside the table, locked and with the table's
// permission bits. A file of that name left by a program killed during a pack is
// replaced: only the holder of the table's exclusive lock writes it.
DbfStatus WritePacked(DbfTable& t, uint32_t dropped, PackFile& p) {
    p.path = t.path + ".new";
    TableFileInfo st;
    if (!gTableFiles.info(t.fd, st)) return DbfFailIo(t, false, t.name);
    if (!gTableFiles.remove(p.path.c_str()) && errno != ENOENT) return DbfFailIo(t, true, p.path);
    p.fd = gTableFiles.create(p.path.c_str(), 0600);
    if (p.fd < 0) return DbfFailIo(t, true, p.path);
    if (!DbfLockFile(p.fd, true) || !gTableFiles.setMode(p.fd, st.mode)) {
        return DbfFailIo(t, true, p.path);
    }
    std::vector<uint8_t> header(t.headerLength);
    if (!DbfReadAt(t.fd, header.data(), header.size(), 0)) return DbfFailIo(t, false, t.name);
    const size_t length = t.recordLength;
    const uint32_t perChunk =
        static_cast<uint32_t>(kPackChunkBytes / length > 0 ? kPackChunkBytes / length : 1);
    std::vector<uint8_t> chunk(static_cast<size_t>(perChunk) * length);
    for (uint32_t first = 1; first <= t.recordCount; first += perChunk) {
        const uint32_t count = std::min(t.recordCount - first + 1, perChunk);
        if (!DbfReadAt(t.fd, chunk.data(), size_t{count} * length, DbfRecordOffset(t, first))) {
            return DbfFailIo(t, false, t.name);
        }
        uint32_t run = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* rec = chunk.data() + i * length;
            if (rec[0] == kDbfDeleted || first + i == dropped) continue;
            if (run != i) std::copy(rec, rec + length, chunk.data() + run * length);
            ++run;
        }
        if (run > 0 &&
            !DbfWriteAt(p.fd, chunk.data(), size_t{run} * length, DbfRecordOffset(t, p.kept + 1))) {
            return DbfFailIo(t, true, p.path);
        }
        p.kept += run;
    }
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(p.kept >> (8 * i));
    const uint8_t mark = kDbfEndOfFile;
    if (!DbfWriteAt(p.fd, header.data(), header.size(), 0) ||
        !DbfWriteAt(p.fd, &mark, 1, DbfRecordOffset(t, p.kept + 1))) {
        return DbfFailIo(t, true, p.path);
    }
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
    if (DbfStatus s = DbfCheckWritable(t); s != DbfStatus::Ok) return s;
    if (t.recordCount >= 0x7FFFFFFFu) {
        return DbfFail(
            t, DbfStatus::OutOfRange,
            "Record " + std::to_string(t.recordCount + 1ull) + " Out of Range for File " + t.name);
    }
    return WriteRecord(t, t.recordCount + 1);
}

DbfStatus PutRec(DbfTable& t, int32_t n) {
    if (DbfStatus s = DbfCheckWritable(t); s != DbfStatus::Ok) return s;
    if (n >= 1 && static_cast<uint32_t>(n) <= t.recordCount) {
        return WriteRecord(t, static_cast<uint32_t>(n));
    }
    return AppendRec(t);
}

DbfStatus DeleteRec(DbfTable& t) {
    if (DbfStatus s = DbfCheckWritable(t); s != DbfStatus::Ok) return s;
    if (t.recNo < 1 || static_cast<uint32_t>(t.recNo) > t.recordCount) {
        return DbfFail(t, DbfStatus::OutOfRange,
                       "Record " + std::to_string(t.recNo) + " Out of Range for File " + t.name);
    }
    t.record[0] = kDbfDeleted;
    return WriteRecord(t, static_cast<uint32_t>(t.recNo));
}

DbfStatus Pack(DbfTable& t) {
    return DbfPackExcept(t, 0);
}

DbfStatus DbfPackExcept(DbfTable& t, uint32_t dropped) {
    if (DbfStatus s = DbfCheckWritable(t); s != DbfStatus::Ok) return s;
    DbfCacheDrop(t);
    t.recNo = 0;
    PackFile p;
    DbfStatus s = WritePacked(t, dropped, p);
    if (s == DbfStatus::Ok && p.kept == t.recordCount) {
        DropPacked(p);
        t.atEof = t.recordCount == 0;
        return DbfStatus::Ok;
    }
    if (s == DbfStatus::Ok && !gTableFiles.rename(p.path.c_str(), t.path.c_str())) {
        s = DbfFailIo(t, true, t.name);
    }
    if (s != DbfStatus::Ok) {
        DropPacked(p);
        return s;
    }
    // The new file is the table from now on; its lock was taken before it got the name.
    NdxCursorClose(t.index);
    gTableFiles.close(t.fd);
    t.fd = p.fd;
    t.recordCount = p.kept;
    t.atEof = p.kept == 0;
    t.written = true;
    return DbfStatus::Ok;
}
