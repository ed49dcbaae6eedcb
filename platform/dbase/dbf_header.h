// Reading and checking the header of a dBase III table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dbase/dbf_status.h"

struct DbfField;

constexpr int kDbfPrefixSize = 32;      // the fixed table header
constexpr int kDbfDescriptorSize = 32;  // one field descriptor
constexpr uint8_t kDbfHeaderEnd = 0x0D;

struct DbfHeader {
    uint8_t version;
    uint32_t recordCount;
    uint16_t headerLength;
    uint16_t recordLength;
    std::vector<DbfField> fields;
};

// Checks the fixed 32-byte header; NotDbase for a version byte other than 0x03 or 0x83,
// Corrupt for lengths that cannot hold a table. Fills version and the three figures.
DbfStatus DbfParsePrefix(const uint8_t* data, size_t size, DbfHeader& out, std::string& where);

// Reads the field descriptors of a whole header (headerLength bytes) and checks them
// against the record length and the file's size.
DbfStatus DbfParseHeader(const uint8_t* data, size_t size, uint64_t fileSize, DbfHeader& out,
                         std::string& where);
