// Results of the table engine's operations and the hook that reports its errors.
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
};

// Shows one error of the table layer: its number, a message and the detail. The default
// writes to standard error; the door installs one that uses the local console.
extern void (*gDbaseReport)(int number, std::string_view message, std::string_view detail);

// The number an error report shows for a status; for IoError it is the DOS-style disk
// error number (2 not found, 3 path not found, 5 access denied, 100 read, 101 write).
int DbfStatusNumber(DbfStatus status, int ioError);

// The fixed message of a status ("Record out of range", "Disk error", ...).
std::string_view DbfStatusMessage(DbfStatus status);

// Maps an errno value to the DOS-style disk error number (fallback when errno says nothing).
int DbfDiskErrorNumber(int err, int fallback);
