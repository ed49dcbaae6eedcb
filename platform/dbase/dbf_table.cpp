// Opening and closing a table (undoing first what a crash left half done), moving through
// its records and reading or setting the fields of the buffer; the writes are dbf_write.cpp's.
#include "platform/dbase/dbf_table.h"

#include <cerrno>

#include "platform/dbase/dbf_header.h"
#include "platform/dbase/dbf_io.h"
#include "platform/dbase/dbf_write.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// How often an open that finds no file is tried before the table counts as missing.
constexpr int kDbfOpenTries = 3;

// Gives up an open that failed half-way: the descriptor and its lock go.
DbfStatus AbandonOpen(DbfTable& t, DbfStatus status) {
    gTableFiles.close(t.fd);
    t.fd = -1;
    t.recordCount = 0;
    t.fields.clear();
    return status;
}

// Opens the table's file without following a symbolic link and without waiting on a pipe
// or a device; anything but a regular file is refused.
DbfStatus OpenRegular(DbfTable& t) {
    // While another node's pack renames its new table over the name, a network file
    // system may answer that there is no such file (or that the handle is stale) for the
    // name it still held for the old one; the failed lookup drops that name, and the next
    // one finds the new table.
    for (int tries = 1;; ++tries) {
        t.fd = gTableFiles.open(t.path.c_str(), t.access == DbfAccess::Write);
        if (t.fd >= 0) return DbfStatus::Ok;
        if ((errno != ENOENT && errno != ESTALE) || tries == kDbfOpenTries) break;
    }
    if (errno == ENOENT) return DbfFail(t, DbfStatus::NotFound, t.name);
    if (errno == ELOOP) {
        return DbfFail(t, DbfStatus::NotRegular,
                       t.name + " is a symbolic link; the door does not follow it");
    }
    if (errno == EINVAL || errno == EISDIR) {
        return DbfFail(t, DbfStatus::NotRegular,
                       t.name + " is not a regular file (a pipe, device or folder)");
    }
    return DbfFailIo(t, false, t.name);
}

// The open descriptor is still the file that the table's name stands for.
bool StillAtPath(const DbfTable& t) {
    TableFileInfo open, named;
    return gTableFiles.info(t.fd, open) && gTableFiles.pathInfo(t.path.c_str(), named) &&
           open.device == named.device && open.inode == named.inode;
}

// A whole record stands after the counted ones, and more follows it: the header's count is
// lower than what the file holds (one record without an end mark after it is an append cut
// short before its count was written, which the next append writes over).
DbfStatus CheckNothingUncounted(DbfTable& t, uint64_t fileSize) {
    const uint64_t end = t.headerLength + uint64_t{t.recordLength} * t.recordCount;
    if (fileSize <= end + t.recordLength) return DbfStatus::Ok;
    uint8_t flag = 0;
    if (!DbfReadAt(t.fd, &flag, 1, end)) return DbfFailIo(t, false, t.name);
    if (flag != kDbfLive && flag != kDbfDeleted) return DbfStatus::Ok;
    return DbfFail(t, DbfStatus::Corrupt,
                   t.name + ": header byte 4: " + std::to_string(t.recordCount) +
                       " records, but the file holds " +
                       std::to_string((fileSize - t.headerLength) / t.recordLength) +
                       "; the door does not write over the records that the count leaves out");
}

// Opens the table for writing only to undo a change that a crash left half done.
DbfStatus Recover(DbfTable& t) {
    const int fd = gTableFiles.open(t.path.c_str(), true);
    if (fd < 0) return DbfFailIo(t, false, t.name);
    const bool ok = DbfLockFile(fd, true) && DbfApplyUndo(fd, t.path, false);
    gTableFiles.close(fd);
    return ok ? DbfStatus::Ok : DbfFailIo(t, true, t.name);
}

// Reads the header under the lock and takes its figures into the table.
DbfStatus ReadHeader(DbfTable& t) {
    TableFileInfo st;
    if (!gTableFiles.info(t.fd, st)) return DbfFailIo(t, false, t.name);
    uint64_t fileSize = st.size;
    uint8_t prefix[kDbfPrefixSize] = {};
    size_t got = fileSize < sizeof prefix ? static_cast<size_t>(fileSize) : sizeof prefix;
    if (!DbfReadAt(t.fd, prefix, got, 0)) return DbfFailIo(t, false, t.name);
    DbfHeader h;
    std::string where;
    DbfStatus s = DbfParsePrefix(prefix, got, h, where);
    if (s == DbfStatus::NotDbase) return DbfFail(t, s, t.name + " not a dBase III file");
    if (s != DbfStatus::Ok) return DbfFail(t, s, t.name + ": " + where);
    std::vector<uint8_t> header(h.headerLength);
    got = fileSize < header.size() ? static_cast<size_t>(fileSize) : header.size();
    if (!DbfReadAt(t.fd, header.data(), got, 0)) return DbfFailIo(t, false, t.name);
    s = DbfParseHeader(header.data(), got, fileSize, h, where);
    if (s != DbfStatus::Ok) return DbfFail(t, s, t.name + ": " + where);
    t.header.assign(header.begin(), header.end());
    t.version = h.version;
    t.recordCount = h.recordCount;
    t.committed = h.recordCount;
    t.headerLength = h.headerLength;
    t.recordLength = h.recordLength;
    t.fields = std::move(h.fields);
    return CheckNothingUncounted(t, fileSize);
}

// Finds the current record's place in the attached index when a move by number lost it.
DbfStatus PlaceIndex(DbfTable& t) {
    if (!t.index.steps.empty()) return DbfStatus::Ok;
    uint32_t found = 0;
    if (t.recNo >= 1) {
        const DbfField& f = t.fields[t.index.fieldIndex];
        std::string_view key(reinterpret_cast<const char*>(t.record.data()) + f.offset, f.width);
        DbfStatus s = NdxSeek(t.index, key, static_cast<uint32_t>(t.recNo), found);
        if (s != DbfStatus::Ok) return DbfFail(t, s, t.index.path);
    }
    if (found == 0) {
        DbfStatus s = NdxFirst(t.index, found);
        if (s != DbfStatus::Ok) return DbfFail(t, s, t.index.path);
    }
    return DbfStatus::Ok;
}

// GetRec's four moves in the order of the attached index.
DbfStatus MoveByIndex(DbfTable& t, int32_t n) {
    uint32_t rec = 0;
    DbfStatus s = DbfStatus::Ok;
    if (n == kDbfFirst) {
        s = NdxFirst(t.index, rec);
    } else if (n == kDbfLast) {
        s = NdxLast(t.index, rec);
    } else {
        if (DbfStatus p = PlaceIndex(t); p != DbfStatus::Ok) return p;
        s = n == kDbfNext ? NdxNext(t.index, rec) : NdxPrevious(t.index, rec);
    }
    if (s != DbfStatus::Ok) return DbfFail(t, s, t.index.path);
    if (rec == 0) {
        t.atEof = true;
        return DbfStatus::Ok;
    }
    if (rec > t.recordCount) {
        return DbfFail(t, DbfStatus::Corrupt,
                       t.index.path + ": record " + std::to_string(rec) + " is not in the table");
    }
    return DbfReadRecord(t, rec);
}

}  // namespace

const DbfField* DbfFindField(const DbfTable& t, std::string_view fieldName) {
    fieldName = TextTrimRight(fieldName);
    for (const DbfField& f : t.fields) {
        if (TextSameLetters(f.name, fieldName)) {
            return &f;
        }
    }
    return nullptr;
}

DbfStatus DbfRequireCharFields(DbfTable& t, std::span<const std::string_view> names) {
    std::string missing;
    for (std::string_view name : names) {
        const DbfField* f = DbfFindField(t, name);
        if (f != nullptr && f->type == 'C') continue;
        missing += (missing.empty() ? "" : ", ") + std::string(name);
        if (f != nullptr) missing += std::string(" (type ") + f->type + ")";
    }
    if (missing.empty()) return DbfStatus::Ok;
    return DbfFail(t, DbfStatus::BadField, t.name + ": no character field " + missing);
}

DbfStatus DbfOpen(DbfTable& t, std::string_view path, DbfAccess access, TableSync sync) {
    if (t.fd >= 0) {
        NdxCursorClose(t.index);
        gTableFiles.close(t.fd);
    }
    t = DbfTable{};
    t.name = std::string(path);
    t.path = FilesResolve(path);
    t.access = access;
    t.sync = sync;
    uint64_t lastInode = 0;
    int sameFile = 0;
    bool recoveryTried = false;
    for (;;) {
        if (DbfStatus s = OpenRegular(t); s != DbfStatus::Ok) return s;
        if (!DbfLockFile(t.fd, access == DbfAccess::Write)) {
            DbfStatus s = DbfFailIo(t, false, t.name);
            return AbandonOpen(t, s);
        }
        // A pack of another node renames a new file over the table while this one waits
        // for the lock; the lock then belongs to a file that is gone, so open the new one.
        if (!StillAtPath(t)) {
            // Opening the name again gave the same file as before, more than once: on
            // this file system the directory's listing does not number files as their
            // status does (a FUSE file system without inode numbers of its own), so the
            // open's file is the table.
            TableFileInfo opened;
            const bool same = gTableFiles.info(t.fd, opened) && opened.inode == lastInode;
            if (!same || ++sameFile < kDbfOpenTries) {
                lastInode = opened.inode;
                gTableFiles.close(t.fd);
                t.fd = -1;
                continue;
            }
        }
        // An undo file seen under the lock was left by a change that did not finish: put
        // the record back before anything is read, under the exclusive lock.
        TableFileInfo undo;
        if (recoveryTried || !gTableFiles.pathInfo(DbfUndoPath(t.path).c_str(), undo)) break;
        if (access != DbfAccess::Write) {
            // A reader that may not write the table (a table marked read-only) reads it as
            // it is; the next writer undoes the overwrite.
            gTableFiles.close(t.fd);
            t.fd = -1;
            recoveryTried = true;
            (void)Recover(t);
            t.errors.clear();
            t.lastStatus = DbfStatus::Ok;
            continue;
        }
        if (!DbfApplyUndo(t.fd, t.path, false)) return AbandonOpen(t, DbfFailIo(t, true, t.name));
        break;
    }
    if (DbfStatus s = ReadHeader(t); s != DbfStatus::Ok) return AbandonOpen(t, s);
    t.record.assign(t.recordLength, ' ');
    return DbfStatus::Ok;
}

DbfStatus DbfClose(DbfTable& t, DbfDate today) {
    if (t.fd < 0) return DbfStatus::NotOpen;
    NdxCursorClose(t.index);
    DbfStatus result = DbfStatus::Ok;
    if (t.written) {
        t.today = today;
        result = DbfCommit(t);
    }
    gTableFiles.close(t.fd);
    t.fd = -1;
    t.cache.clear();
    t.cacheCount = 0;
    return result;
}

DbfStatus GetRec(DbfTable& t, int32_t n) {
    if (t.fd < 0) {
        t.atEof = true;
        return DbfStatus::NotOpen;
    }
    if (n >= 1 && static_cast<uint32_t>(n) <= t.recordCount) {
        t.index.steps.clear();
        return DbfReadRecord(t, static_cast<uint32_t>(n));
    }
    if (n >= 1 || n == 0 || n < kDbfLast) {
        return DbfFail(t, DbfStatus::OutOfRange,
                       "Record " + std::to_string(n) + " Out of Range for File " + t.name);
    }
    if (t.recordCount == 0) {
        t.atEof = true;
        return DbfStatus::Ok;
    }
    if (t.index.fd >= 0) return MoveByIndex(t, n);
    uint32_t target = 0;
    switch (n) {
        case kDbfFirst: target = 1; break;
        case kDbfLast: target = t.recordCount; break;
        case kDbfNext:
            if (t.recNo < 0 || static_cast<uint32_t>(t.recNo) >= t.recordCount) {
                t.atEof = true;
                return DbfStatus::Ok;
            }
            target = static_cast<uint32_t>(t.recNo) + 1;
            break;
        default:  // kDbfPrevious
            target = t.recNo > 1 ? static_cast<uint32_t>(t.recNo) - 1 : 1;
            if (target > t.recordCount) target = t.recordCount;
            break;
    }
    return DbfReadRecord(t, target);
}

std::string FieldGet(DbfTable& t, std::string_view fieldName) {
    if (t.fd < 0) return std::string();
    const DbfField* f = DbfFindField(t, fieldName);
    if (f == nullptr) {
        (void)DbfFail(t, DbfStatus::BadField, t.name + ": " + std::string(fieldName));
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(t.record.data()) + f->offset, f->width);
}

DbfStatus FieldPut(DbfTable& t, std::string_view fieldName, std::string_view text) {
    if (t.fd < 0) return DbfStatus::NotOpen;
    const DbfField* f = DbfFindField(t, fieldName);
    if (f == nullptr)
        return DbfFail(t, DbfStatus::BadField, t.name + ": " + std::string(fieldName));
    size_t n = text.size() < f->width ? text.size() : f->width;
    uint8_t* p = t.record.data() + f->offset;
    for (size_t i = 0; i < f->width; ++i) p[i] = i < n ? static_cast<uint8_t>(text[i]) : ' ';
    return DbfStatus::Ok;
}
