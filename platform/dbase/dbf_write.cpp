// Writing records: append, overwrite, delete, pack, and the commit of a change. A write lets
// go of the attached index; these writes leave index files alone (dbf_indexed.cpp keeps
// them up to date).
//
// Every change is ordered so that a kill or a power cut at any moment leaves the old table
// or the new one:
// - an append writes the record after the counted ones, syncs it, then writes the header
//   with the new count and syncs it: the commit; the end mark follows (until then the
//   record has no end mark after it, and an open takes it for an append cut short);
// - marking a record deleted writes its one flag byte when the rest is as stored;
// - an overwrite in place first writes the old record to an undo file beside the table
//   (synced, with its directory), then the new record and the header (synced: the
//   commit), then removes the undo file; an open that finds the undo file puts the old
//   record back unless the new one is there whole;
// - a pack writes the packed table to a new file, syncs it, renames it over the old one
//   and syncs the directory: the commit.
// The sync level (TableSync) may leave out the syncs of the commit (Normal) or all (Off).
#include "platform/dbase/dbf_write.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dbase/byte_order.h"
#include "platform/dbase/dbf_io.h"
#include "platform/dbase/fnv_sum.h"

namespace {

constexpr size_t kPackChunkBytes = 64 * 1024;
constexpr uint8_t kUndoTag[4] = {'D', 'L', 'K', 'U'};
// The undo file: tag, the table's record count (8) and length (8) then, offset (8), length
// (4), checksum of the new bytes (4), the old bytes, checksum of everything before it (4).
// An overwrite changes neither the count nor the length, and a pack that takes the table's
// name changes both.
constexpr size_t kUndoHead = 4 + 8 + 8 + 8 + 4 + 4;

// The packed table in the making: a temporary file beside the table.
struct PackFile {
    std::string path;
    int fd = -1;
    uint32_t kept = 0;
    std::vector<uint8_t> header;  // the new file's header
};

void DropPacked(PackFile& p) {
    if (p.fd < 0) return;
    gTableFiles.remove(p.path.c_str());
    gTableFiles.close(p.fd);
    p.fd = -1;
}

// The header's date bytes: today's date when the table has one, else as they are.
void PutDate(const DbfTable& t, uint8_t* header) {
    if (t.today.year == 0) return;
    header[1] = static_cast<uint8_t>(t.today.year - 1900);
    header[2] = static_cast<uint8_t>(t.today.month);
    header[3] = static_cast<uint8_t>(t.today.day);
}

// Writes the header (the committed one with the new count and date), the live records but
// `dropped`, in order, and the end-of-file mark to a new file beside the table, locked and
// with the table's permission bits; the caller syncs it when it takes the table's place. A file of
// that name left by a program killed during a pack is replaced: only the holder of the table's
// exclusive lock writes it.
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
    std::vector<uint8_t> header = t.header;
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
    LePut32(header.data() + 4, p.kept);
    PutDate(t, header.data());
    const uint8_t mark = kDbfEndOfFile;
    if (!DbfWriteAt(p.fd, header.data(), header.size(), 0) ||
        !DbfWriteAt(p.fd, &mark, 1, DbfRecordOffset(t, p.kept + 1))) {
        return DbfFailIo(t, true, p.path);
    }
    p.header = std::move(header);
    return DbfStatus::Ok;
}

// Puts the table back as its last commit left it: the header's count and date, the end
// mark after the counted records (what a failed append left after it is not counted). Best effort:
// the failure that led here is the one reported.
void RollBack(DbfTable& t, const std::vector<uint8_t>& header) {
    const int err = errno;
    const uint8_t mark = kDbfEndOfFile;
    const uint64_t end = DbfRecordOffset(t, t.committed + 1);
    (void)DbfWriteAt(t.fd, header.data() + 1, 7, 1);
    (void)DbfWriteAt(t.fd, &mark, 1, end);
    t.header = header;
    t.recordCount = t.committed;
    t.written = false;
    if (t.recNo > 0 && static_cast<uint32_t>(t.recNo) > t.recordCount) t.recNo = 0;
    DbfCacheDrop(t);
    errno = err;
}

// Copies the stored bytes of record n to the undo file and syncs it with its directory,
// before the record is overwritten. The undo file says the table's count and length and
// the new bytes' checksum, so an undo file that outlives its change is recognised and
// dropped.
bool WriteUndo(DbfTable& t, uint32_t n) {
    std::vector<uint8_t> undo(kUndoHead + t.recordLength + 4);
    TableFileInfo st;
    if (!gTableFiles.info(t.fd, st)) return false;
    const uint64_t offset = DbfRecordOffset(t, n);
    std::memcpy(undo.data(), kUndoTag, 4);
    LePut64(undo.data() + 4, t.committed);
    LePut64(undo.data() + 12, st.size);
    LePut64(undo.data() + 20, offset);
    LePut32(undo.data() + 28, t.recordLength);
    LePut32(undo.data() + 32, FnvSum(t.record.data(), t.record.size()));
    if (!DbfReadAt(t.fd, undo.data() + kUndoHead, t.recordLength, offset)) return false;
    const size_t sumAt = kUndoHead + t.recordLength;
    LePut32(undo.data() + sumAt, FnvSum(undo.data(), sumAt));
    const std::string path = DbfUndoPath(t.path);
    if (!gTableFiles.remove(path.c_str()) && errno != ENOENT) return false;
    const int fd = gTableFiles.create(path.c_str(), 0600);
    if (fd < 0) return false;
    bool ok = DbfWriteAt(fd, undo.data(), undo.size(), 0) && DbfSyncFile(t.sync, fd, false);
    const int err = errno;
    gTableFiles.close(fd);
    ok = ok && DbfSyncDirOf(t.sync, path, false);
    if (!ok) {
        gTableFiles.remove(path.c_str());
        errno = err;
    }
    return ok;
}

// Writes the buffer over record n (1 to RecordCount + 1) and makes it the current one. An
// overwrite in place goes through the undo file; an append gets its end mark at the commit.
DbfStatus WriteRecord(DbfTable& t, uint32_t n) {
    NdxCursorClose(t.index);
    const bool inPlace = n <= t.committed;
    // An overwrite starts from a committed table: one undo file at a time, and the count
    // and length it records are the ones a crash leaves. An append after an overwrite
    // commits it first too: the append changes the length, and an undo file whose length
    // does not match is not applied.
    if (t.undoActive || (inPlace && t.recordCount != t.committed)) {
        if (DbfStatus s = DbfCommit(t); s != DbfStatus::Ok) return s;
    }
    if (inPlace && t.sync != TableSync::Off) {
        if (!WriteUndo(t, n)) return DbfFailIo(t, true, DbfUndoPath(t.path));
        t.undoActive = true;
    }
    if (!DbfWriteAt(t.fd, t.record.data(), t.record.size(), DbfRecordOffset(t, n))) {
        const DbfStatus failed = DbfFailIo(t, true, t.name);
        if (!inPlace) {
            RollBack(t, t.header);
        } else if (t.undoActive) {
            (void)DbfApplyUndo(t.fd, t.path, true);
            t.undoActive = false;
            DbfCacheDrop(t);
        }
        return failed;
    }
    DbfCacheWrite(t, n);
    t.written = true;
    if (n > t.recordCount) t.recordCount = n;
    t.recNo = static_cast<int32_t>(n);
    t.atEof = false;
    return DbfStatus::Ok;
}

// The record count in the header of the table open as fd; ~0 when it cannot be read.
uint64_t TableCount(int fd) {
    uint8_t count[4];
    return DbfReadAt(fd, count, 4, 4) ? LeGet32(count) : ~uint64_t{0};
}

}  // namespace

std::string DbfUndoPath(const std::string& tablePath) {
    return tablePath + ".undo";
}

bool DbfApplyUndo(int fd, const std::string& tablePath, bool always) {
    const std::string path = DbfUndoPath(tablePath);
    const int ufd = gTableFiles.open(path.c_str(), false);
    if (ufd < 0) return errno == ENOENT;
    TableFileInfo ust, st;
    std::vector<uint8_t> undo;
    bool sound = gTableFiles.info(ufd, ust) && ust.size >= kUndoHead + 4 && ust.size < 70000;
    if (sound) {
        undo.resize(ust.size);
        sound = DbfReadAt(ufd, undo.data(), undo.size(), 0);
    }
    gTableFiles.close(ufd);
    sound = sound && std::memcmp(undo.data(), kUndoTag, 4) == 0 &&
            LeGet32(undo.data() + 28) + kUndoHead + 4 == undo.size() &&
            LeGet32(undo.data() + undo.size() - 4) == FnvSum(undo.data(), undo.size() - 4) &&
            gTableFiles.info(fd, st) && LeGet64(undo.data() + 12) == st.size && st.size >= 8 &&
            TableCount(fd) == LeGet64(undo.data() + 4);
    // An undo file cut short was never followed by its overwrite (it is synced first); one
    // of another table (a pack took the name since) has nothing to undo either.
    if (sound) {
        const uint64_t offset = LeGet64(undo.data() + 20);
        const uint32_t length = LeGet32(undo.data() + 28);
        std::vector<uint8_t> now(length);
        if (offset + length <= st.size && DbfReadAt(fd, now.data(), length, offset) &&
            (always || FnvSum(now.data(), length) != LeGet32(undo.data() + 32)) &&
            std::memcmp(now.data(), undo.data() + kUndoHead, length) != 0) {
            if (!DbfWriteAt(fd, undo.data() + kUndoHead, length, offset) || !gTableFiles.sync(fd)) {
                return false;
            }
        }
    }
    return gTableFiles.remove(path.c_str()) || errno == ENOENT;
}

DbfStatus DbfCommit(DbfTable& t) {
    if (!t.written) return DbfStatus::Ok;
    std::vector<uint8_t> before = t.header;
    std::vector<uint8_t> header = t.header;
    PutDate(t, header.data());
    LePut32(header.data() + 4, t.recordCount);
    const bool appended = t.recordCount != t.committed;
    // The header's sync is the commit, unless a write depends on it: the undo file's
    // removal, or the end mark after appended records.
    const bool ok = (!appended || DbfSyncFile(t.sync, t.fd, false)) &&
                    DbfWriteAt(t.fd, header.data() + 1, 7, 1) &&
                    DbfSyncFile(t.sync, t.fd, !t.undoActive && !appended);
    if (!ok) {
        const DbfStatus failed = DbfFailIo(t, true, t.name);
        if (t.undoActive) {
            (void)DbfApplyUndo(t.fd, t.path, true);
            t.undoActive = false;
        }
        RollBack(t, before);
        return failed;
    }
    t.header = std::move(header);
    t.committed = t.recordCount;
    t.written = false;
    // The end mark goes back after the last record under the lock, whatever an append
    // that a kill stopped left there. Only after the count: a record with the mark after it
    // that the count leaves out would be taken for another program's. Readers do without
    // the mark, so a failure here leaves the change whole.
    const uint8_t mark = kDbfEndOfFile;
    (void)DbfWriteAt(t.fd, &mark, 1, DbfRecordOffset(t, t.recordCount + 1));
    if (t.undoActive) {
        // The change is on the disk: the undo file has nothing left to undo, and one that a
        // crash leaves behind is recognised by the new record's checksum.
        (void)gTableFiles.remove(DbfUndoPath(t.path).c_str());
        t.undoActive = false;
    }
    return DbfStatus::Ok;
}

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
    const uint32_t n = static_cast<uint32_t>(t.recNo);
    if (n <= t.committed) {
        // The buffer as stored but for its flag (the usual case): one byte changes, which no
        // crash can tear, and no undo file is needed.
        std::vector<uint8_t> stored(t.recordLength);
        if (!DbfReadAt(t.fd, stored.data(), stored.size(), DbfRecordOffset(t, n))) {
            return DbfFailIo(t, false, t.name);
        }
        if (std::equal(stored.begin() + 1, stored.end(), t.record.begin() + 1)) {
            NdxCursorClose(t.index);
            if (!DbfWriteAt(t.fd, &t.record[0], 1, DbfRecordOffset(t, n))) {
                return DbfFailIo(t, true, t.name);
            }
            DbfCacheWrite(t, n);
            t.written = true;
            t.atEof = false;
            return DbfStatus::Ok;
        }
    }
    return WriteRecord(t, n);
}

DbfStatus Pack(DbfTable& t) {
    const uint32_t before = t.recordCount;
    DbfStatus s = DbfPackExcept(t, 0);
    // A table opened without today's date gets it from the close, as after any write.
    if (s == DbfStatus::Ok && t.recordCount != before && t.today.year == 0) t.written = true;
    return s;
}

DbfStatus DbfPackExcept(DbfTable& t, uint32_t dropped) {
    if (DbfStatus s = DbfCheckWritable(t); s != DbfStatus::Ok) return s;
    if (DbfStatus s = DbfCommit(t); s != DbfStatus::Ok) return s;
    DbfCacheDrop(t);
    t.recNo = 0;
    PackFile p;
    DbfStatus s = WritePacked(t, dropped, p);
    if (s == DbfStatus::Ok && p.kept == t.recordCount) {
        DropPacked(p);  // nothing to remove: the copy is not needed, nor its sync
        t.atEof = t.recordCount == 0;
        return DbfStatus::Ok;
    }
    // The new file reaches the disk before it takes the name; the rename is the commit, and
    // the directory's sync makes it last.
    if (s == DbfStatus::Ok && !DbfSyncFile(t.sync, p.fd, false)) s = DbfFailIo(t, true, p.path);
    if (s == DbfStatus::Ok && !gTableFiles.rename(p.path.c_str(), t.path.c_str())) {
        s = DbfFailIo(t, true, t.name);
    }
    if (s != DbfStatus::Ok) {
        DropPacked(p);
        return s;
    }
    NdxCursorClose(t.index);
    gTableFiles.close(t.fd);
    // The new file is the table from now on; its lock was taken before it got the name.
    t.fd = p.fd;
    t.header = std::move(p.header);
    t.recordCount = p.kept;
    t.committed = p.kept;
    t.atEof = p.kept == 0;
    t.written = false;
    // The rename is done and cannot be taken back: the table is the new one, and a failed
    // sync of the directory leaves only its lasting through a power cut in doubt.
    (void)DbfSyncDirOf(t.sync, t.path, true);
    return DbfStatus::Ok;
}
