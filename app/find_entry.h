// Finding boards by the start of their name, phone number or FidoNet address.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/bbs_table.h"

// A field the caller can search by: its key at the prompt, its index, what the prompt
// calls it and the longest text it takes.
struct FindField {
    char key;
    const char* indexName;
    const char* what;
    int width;
};
inline constexpr FindField kFindFields[] = {
    {'N', "NAME", "name", kWidthName},
    {'P', "PHONE", "phone number", kWidthPhoneNr},
    {'F', "FIDO", "FidoNet address", kWidthFidoAddr},
};

// Boards on the first page of the found list (under the two heading lines), and on each
// page after it.
constexpr size_t kFindFirstPage = 22;
constexpr size_t kFindLaterPage = 24;

// The menu's find (key "F"): asks N, P or F and the start of the text, then lists the
// boards that start so through the matching index (names in any letter case), in index
// order, in the browse list's layout with their record numbers, paged with "More (Y/n):".
// An index that is missing or stale is rebuilt first, and the screen says so.
void FindEntry(BbsTable& table);

// Opens the table and finds up to `limit` matches after `after`, leaving out records
// marked deleted (another program may mark one without packing); a stale or missing
// index is rebuilt under the write lock after the rebuild message. The table stays open
// on success (Ok), closed otherwise.
DbfStatus OpenAndFind(BbsTable& table, const FindField& field, const std::string& prefix,
                      const NdxMatch* after, size_t limit, std::vector<NdxMatch>& out);
