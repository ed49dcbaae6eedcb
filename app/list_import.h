// dalk --import: boards from a CSV, JSON or DALK.TXT file added to the node's list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/bbs_table.h"
#include "app/list_read.h"

struct ImportSummary {
    int64_t added = 0;
    int64_t skipped = 0;       // already on the list (same name and phone)
    int64_t refused = 0;       // a field too long, a character with no CP437 form, a broken row
    bool tableFailed = false;  // the table layer failed; its errors are in the table
};

// Adds every board of the reader to the table in the working directory under one write
// lock (a dry run: reads only), each with one journal line (as=import) written after the
// board is committed; a board whose trimmed name and phone number match one on the list in
// any letter case is skipped. The first boards are adds of their own with the index upkeep
// of each; past the point where a rebuild costs less, the rest are appended, committed
// together and the three indexes rebuilt once. The summary counts only boards stored. Each
// skipped or refused board is reported through `report`, one line each, with its line
// number.
ImportSummary ListImport(BbsTable& table, ListReader& reader, bool dryRun,
                         void (*report)(std::string_view line));

// The key that tells two boards for the same: trimmed name and phone, lower case.
std::string ImportBoardKey(std::string_view name, std::string_view phone);
