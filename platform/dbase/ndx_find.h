// Finding keys by their first characters through an NDX index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbase/dbf_status.h"
#include "platform/dbase/ndx_file.h"

struct NdxMatch {
    std::string key;  // at full key length
    uint32_t recNo = 0;
};

// Appends to `out` up to `limit` entries whose key starts with `prefix`, in index order
// (key bytes, then record number), starting after `after` when it is given. With anyCase
// a letter of the prefix matches either case (ASCII and the accented letters of code page
// 437): the case variants of the prefix are tried depth first, in byte order, and a
// variant that no key starts with is dropped after one descent, so the cost is a descent
// per variant present plus the matches.
DbfStatus NdxFindPrefix(const NdxFile& f, std::string_view prefix, bool anyCase,
                        const NdxMatch* after, size_t limit, std::vector<NdxMatch>& out);
