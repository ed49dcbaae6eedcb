// Internal helpers of the table engine: whole reads and writes, the file lock, errors.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dbase/dbf_stamp.h"
#include "platform/dbase/dbf_status.h"
#include "platform/table_files.h"

struct DbfTable;

// Reads or writes exactly size bytes at offset through the table's files (table_files.h);
// false with errno set otherwise (a short read sets errno to 0).
inline bool DbfReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
    return gTableFiles.readAt(fd, buffer, size, offset);
}
inline bool DbfWriteAt(int fd, const void* buffer, size_t size, uint64_t offset) {
    return gTableFiles.writeAt(fd, buffer, size, offset);
}

// Locks the whole file (waiting for it): shared or exclusive, and forgets the cached pages
// of the file, which another machine may have written before the lock was had. The lock
// belongs to the open file and goes with its close.
bool DbfLockFile(int fd, bool exclusive);

// Syncs a file the table's change wrote, when the sync level asks for it at this point:
// `commit` is the sync that makes the change durable before it is reported, the others
// keep the order of writes that a later write depends on. False with errno on failure.
bool DbfSyncFile(TableSync level, int fd, bool commit);
// The same for the directory that holds path, after a rename or a create there.
bool DbfSyncDirOf(TableSync level, const std::string& path, bool commit);

// NotOpen for a table that is not open, NotWritable (kept) for one opened for reading.
DbfStatus DbfCheckWritable(DbfTable& t);

// Keeps an error in the table's list for the report and as its last status; returns it.
DbfStatus DbfFail(DbfTable& t, DbfStatus status, std::string_view detail);
// Keeps a failed read (100) or write (101) of a file, numbered from errno.
DbfStatus DbfFailIo(DbfTable& t, bool writing, std::string_view fileName);

// The file offset of record n (from 1).
uint64_t DbfRecordOffset(const DbfTable& t, uint32_t n);

// Reads record n (1 to RecordCount) into the buffer and makes it the current record;
// records are read ahead in chunks, in the direction of the move.
DbfStatus DbfReadRecord(DbfTable& t, uint32_t n);
// Keeps the read-ahead in step with the buffer just written over record n.
void DbfCacheWrite(DbfTable& t, uint32_t n);
// Forgets the records read ahead (after a change of the file's layout).
void DbfCacheDrop(DbfTable& t);

// The table's stamp now: its count, the file's length and modification time, the checksum
// of the header as the door last read or wrote it.
DbfStatus DbfStampOf(DbfTable& t, DbfStamp& out);

// Where an index of the table lives: its file beside the table, its field and expression.
struct DbfIndexPlace {
    std::string path;
    std::string expression;  // the field name, trimmed
    int fieldIndex = 0;
};
// Works out an index's place; BadExpression (reported) when the expression is not one
// character field of the table of at most 100 bytes, or the name cannot be a file name.
DbfStatus DbfIndexTarget(DbfTable& t, std::string_view indexName, std::string_view expression,
                         DbfIndexPlace& place);
