// The dBase III table engine: one open DBF table with a record buffer, a position and
// at most one attached NDX index (its writes are in dbf_write.h). Every operation returns
// a status; an error is also kept in the table's list of errors for the application to
// report once the table is closed, and the operation then has no effect.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbase/dbf_types.h"
#include "platform/dbase/dbf_write.h"

// Opens a table and locks the whole file until DbfClose: shared for Read, exclusive for
// Write. A symbolic link, a pipe or anything else but a regular file is refused
// (NotRegular), without waiting on it. The header is read under the lock; a damaged header
// is refused, and so is a table whose file holds records after the ones its count says. An
// overwrite that a crash left half done is undone first (dbf_write.cpp). The record buffer
// starts all spaces, RecNo 0, no index attached. `sync` decides the syncs of its changes.
DbfStatus DbfOpen(DbfTable& t, std::string_view path, DbfAccess access,
                  TableSync sync = TableSync::Full);

// Closes the table. When records were written since the last commit, they are committed:
// the header gets the date and the record count and an end-of-file mark follows the last
// record (a failure rolls them back and is returned).
DbfStatus DbfClose(DbfTable& t, DbfDate today);

// Moves to a record (kDbfFirst, kDbfNext, kDbfPrevious, kDbfLast, or 1 up) and reads it
// into the buffer. With an index attached the four moves follow the index order.
DbfStatus GetRec(DbfTable& t, int32_t n);

// The field's stored characters from the buffer at full width; empty for an unknown field.
std::string FieldGet(DbfTable& t, std::string_view fieldName);
// Sets the field in the buffer: the text cut to the field's width, padded with spaces.
DbfStatus FieldPut(DbfTable& t, std::string_view fieldName, std::string_view text);

// Builds indexName + ".NDX" beside the table over one field (the expression), from every
// record, and attaches it; positions on the first record in index order.
DbfStatus IndexOn(DbfTable& t, std::string_view indexName, std::string_view expression);

inline int32_t RecordCount(const DbfTable& t) {
    return static_cast<int32_t>(t.recordCount);
}
inline int32_t RecNo(const DbfTable& t) {
    return t.recNo;
}
inline bool AtEof(const DbfTable& t) {
    return t.atEof;
}
// The record in the buffer is marked deleted.
inline bool Deleted(const DbfTable& t) {
    return !t.record.empty() && t.record[0] == kDbfDeleted;
}

// Checks that the table has a character field of each name; otherwise keeps one BadField
// error that names every field missing or of another type, and returns it.
DbfStatus DbfRequireCharFields(DbfTable& t, std::span<const std::string_view> names);

// The field of that name (letter case and trailing spaces ignored), or nullptr.
const DbfField* DbfFindField(const DbfTable& t, std::string_view fieldName);
