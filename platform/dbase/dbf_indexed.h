// Changes of a table that keep its NDX indexes up to date by change instead of by rebuild,
// and finding records by the first characters of an indexed field.
//
// Every index is checked before it is changed in place: it must be one this engine wrote,
// over that field, finished, and say the table's stamp (dbf_stamp.h): its count, length,
// modification time and header checksum. It is then marked as changing, the table is
// written and committed, the index is changed and the mark cleared with the new stamp. An index
// that fails the check, or whose change runs into a damaged block, is rebuilt from the table
// (IndexOn's build); so is one left marked by a program killed during a change, on the next change.
// An index whose field a change leaves alone is only checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dbase/dbf_table.h"
#include "platform/dbase/ndx_find.h"

// One index the table keeps: indexName + ".NDX" beside it, over the field `expression`.
struct DbfIndexSpec {
    std::string_view indexName;
    std::string_view expression;
};

// Called once a change is committed, still under the lock, before the indexes are brought
// up to date: the place to note the change elsewhere (a journal) so that nothing can come
// between the change and its note.
using DbfCommitHook = std::function<void()>;

// Each change commits in the table first and is then kept in the indexes. It either fails
// and leaves the table as it was (old count, old record; the error is kept), or it is
// committed and gives Ok: an index that cannot be kept up to date after the commit stays
// marked as stale and is rebuilt when next used, and the change counts as saved.
//
// AppendRec, and each index gets the new record's key.
DbfStatus AppendRecIndexed(DbfTable& t, std::span<const DbfIndexSpec> indexes,
                           const DbfCommitHook& committed = {});
// PutRec(n), and each index whose field changed moves the record's key.
DbfStatus PutRecIndexed(DbfTable& t, int32_t n, std::span<const DbfIndexSpec> indexes,
                        const DbfCommitHook& committed = {});
// Record RecNo goes and the table is packed (records marked deleted go too); each index is
// rewritten in one pass without the record's key and with the later record numbers one
// lower, checked against the packed table as it goes (ndx_renumber.h).
DbfStatus DeleteRecIndexed(DbfTable& t, std::span<const DbfIndexSpec> indexes,
                           const DbfCommitHook& committed = {});

// Up to `limit` records whose field of the index starts with `prefix` (any letter case
// with anyCase), in index order, after `after` when given; each match is checked against
// the record. An index that is missing or stale is rebuilt first when the table is open
// for writing; open for reading, the result is StaleIndex, not reported, and the caller
// opens for writing to have it rebuilt.
DbfStatus FindByPrefix(DbfTable& t, const DbfIndexSpec& index, std::string_view prefix,
                       bool anyCase, const NdxMatch* after, size_t limit,
                       std::vector<NdxMatch>& out);
