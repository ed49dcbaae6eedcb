// Results of the table engine's operations and the errors they keep for their report.
#pragma once

#include <string>
#include <string_view>

enum class [[nodiscard]] DbfStatus{
    Ok,
    NotOpen,        // the table is not open (a failed open was reported already)
    NotFound,       // the table file does not exist
    NotDbase,       // the version byte is not that of a dBase III table
    Corrupt,        // the header disagrees with itself or with the file
    IoError,        // a read or write of the table or an index failed
    BadField,       // the table has no field of that name
    OutOfRange,     // a record number outside 1 to the record count
    BadExpression,  // an index expression the engine cannot read
    NotWritable,    // a write on a table opened for reading
    StaleIndex,     // an index that is missing, damaged, half changed or not of this table
    NotRegular,     // the table's name is a symbolic link, a pipe, a device or a directory
};

// One error of the table layer as its report shows it: the number, a fixed message and
// the detail (the file, the field or the record).
struct DbfError {
    DbfStatus status = DbfStatus::Ok;
    int number = 0;
    std::string message;
    std::string detail;
};

// The number an error report shows for a status; for IoError it is the DOS-style disk
// error number (2 not found, 3 path not found, 5 access denied, 100 read, 101 write).
int DbfStatusNumber(DbfStatus status, int ioError);

// The fixed message of a status ("Record out of range", "Disk error", ...).
std::string_view DbfStatusMessage(DbfStatus status);
