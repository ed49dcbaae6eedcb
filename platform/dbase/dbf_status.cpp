/*
 * Turns a table status into the two fixed parts of an error report, its number and its text,
 * through two separate switches that must both gain a case when a status is added.
 */
#include "platform/dbase/dbf_status.h"

// ioError counts for IoError alone: with 101, IoError gives 101 but Corrupt still gives 16.
int DbfStatusNumber(DbfStatus status, int ioError) {
    switch (status) {
        case DbfStatus::Ok: return 0;
        case DbfStatus::NotOpen: return 1;
        case DbfStatus::NotFound: return 2;
        case DbfStatus::IoError: return ioError;
        case DbfStatus::NotDbase: return 15;
        case DbfStatus::Corrupt: return 16;
        case DbfStatus::OutOfRange: return 17;
        case DbfStatus::BadField: return 18;
        case DbfStatus::BadExpression: return 19;
        case DbfStatus::NotWritable: return 20;
        case DbfStatus::StaleIndex: return 21;
        case DbfStatus::NotRegular: return 22;
    }
    // Reached only by a value outside the enumerators, which then gets the same number as Ok.
    return 0;
}

// The views point at string literals, so they stay valid for the whole run.
std::string_view DbfStatusMessage(DbfStatus status) {
    switch (status) {
        case DbfStatus::Ok: return "No error";
        case DbfStatus::NotOpen: return "Table not open";
        case DbfStatus::NotFound: return "File not found";
        case DbfStatus::IoError: return "Disk error";
        case DbfStatus::NotDbase: return "Not a dBase III file";
        case DbfStatus::Corrupt: return "Damaged table";
        case DbfStatus::OutOfRange: return "Record out of range";
        case DbfStatus::BadField: return "Field not found";
        case DbfStatus::BadExpression: return "Bad index expression";
        case DbfStatus::NotWritable: return "Table not opened for writing";
        case DbfStatus::StaleIndex: return "Index out of date";
        case DbfStatus::NotRegular: return "Not a regular file";
    }
    return "";
}
