// Writing records: append, overwrite, delete, pack, and the commit or undo of a change,
// each ordered so that a kill or a power cut leaves the old table or the new one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dbase/dbf_types.h"

// Writes the buffer as a new record after the last one; RecNo becomes its number. The count
// follows at the next commit (the close, or a change of dbf_indexed.h).
DbfStatus AppendRec(DbfTable& t);
// Writes the buffer over record n when 1 <= n <= RecordCount, else appends; the old record
// is kept in the undo file until the commit.
DbfStatus PutRec(DbfTable& t, int32_t n);
// Marks the buffer deleted and writes it over record RecNo, as PutRec does.
DbfStatus DeleteRec(DbfTable& t);
// Keeps the live records, in order, and drops the deleted ones: the packed table is written
// to a new file beside the old one that is renamed over it, so that a program killed at any
// point leaves the old table or the new one; the new file is synced before the rename and
// the directory after it (the commit). Every open checks after taking its lock that its
// file is still the one of that name, and opens the new one when not.
DbfStatus Pack(DbfTable& t);

// Commits what was written since the last commit: records appended reach the disk before
// the header that counts them; the header gets the date and the count, and is synced as
// the commit. On failure the table is rolled back to its last commit (old count, old
// records, the end mark after them) and the failure is kept. Ok when nothing is pending.
DbfStatus DbfCommit(DbfTable& t);

// A record overwritten in place is first copied to this file beside the table, so that a
// power cut in the middle of the overwrite can be undone.
std::string DbfUndoPath(const std::string& tablePath);
// Undoes an overwrite that a crash left half done, under the table's exclusive lock (fd
// open for writing): the record is put back as it was unless the new one is there whole
// (or `always`, for a change that failed before its commit). Removes the undo file. False
// with errno when the table could not be written.
bool DbfApplyUndo(int fd, const std::string& tablePath, bool always);

// Pack, and record `dropped` (when not 0) goes too, whether it is marked deleted or not.
// The table is written anew beside the old one and renamed over it; the descriptor, lock
// and figures of the table are then the new file's.
DbfStatus DbfPackExcept(DbfTable& t, uint32_t dropped);
