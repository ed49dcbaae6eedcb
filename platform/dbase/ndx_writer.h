// Writes a dBase III NDX index file over one character field of a table.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dbase/dbf_status.h"

struct DbfTable;

constexpr int kNdxBlockSize = 512;

// Keys per block for a key length (the header's figure; leaves hold that many).
constexpr int NdxKeysPerBlock(int keyLength) {
    return 504 / (keyLength + 8);
}

// Builds the index file from every record of the open table (deleted ones included),
// keyed on the field of fieldIndex. Equal keys keep record order.
DbfStatus NdxBuild(DbfTable& t, int fieldIndex, std::string_view ndxPath,
                   std::string_view expression);
