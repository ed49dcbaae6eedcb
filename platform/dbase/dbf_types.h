// The state of one open table: its file, header figures, fields, record buffer, position
// and attached index. The operations on it are in dbf_table.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dbase/dbf_stamp.h"
#include "platform/dbase/dbf_status.h"
#include "platform/dbase/ndx_cursor.h"
#include "platform/table_files.h"

enum class DbfAccess { Read, Write };

struct DbfDate {
    int year, month, day;
};

// GetRec's moves; record numbers from 1 up name a record.
constexpr int32_t kDbfNext = -1;
constexpr int32_t kDbfPrevious = -2;
constexpr int32_t kDbfFirst = -3;
constexpr int32_t kDbfLast = -4;

constexpr uint8_t kDbfLive = ' ';
constexpr uint8_t kDbfDeleted = '*';
constexpr uint8_t kDbfEndOfFile = 0x1A;
constexpr size_t kDbfErrorsKept = 16;

struct DbfField {
    std::string name;  // up to the first 0 byte of the name area, as stored
    char type;         // 'C', 'N', 'D', 'L', 'M'
    uint8_t width;
    uint8_t decimals;
    uint16_t offset;  // in the record; the deletion flag is byte 0
};

struct DbfTable {
    int fd = -1;
    std::string path;  // the file as opened (after the letter-case search)
    std::string name;  // the name given to DbfOpen, shown in reports
    DbfAccess access = DbfAccess::Read;
    TableSync sync = TableSync::Full;  // how many syncs a change pays
    uint8_t version = 0;
    uint32_t recordCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    std::vector<DbfField> fields;
    std::vector<uint8_t> record;  // recordLength bytes; byte 0 is the deletion flag
    int32_t recNo = 0;
    bool atEof = false;
    // Records were written that the header does not say yet: its date, and its count when
    // records were appended. The change commits when the header is written (dbf_write.cpp).
    bool written = false;
    uint32_t committed = 0;       // the record count the header on disk says
    DbfDate today{0, 0, 0};       // the date a change writes into the header (0: keep it)
    std::vector<uint8_t> header;  // the header as on disk, headerLength bytes
    bool undoActive = false;      // a record overwritten in place may still be rolled back
    NdxCursor index;              // the attached index; index.fd < 0 when none
    DbfStatus lastStatus = DbfStatus::Ok;
    std::vector<DbfError> errors;  // since the open, the first kDbfErrorsKept of them
    // Records read ahead: cacheCount records from record cacheFirst on. Valid while the
    // lock is held; every write of the table goes through it or empties it.
    std::vector<uint8_t> cache;
    uint32_t cacheFirst = 0;
    uint32_t cacheCount = 0;
};
