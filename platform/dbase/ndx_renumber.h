// Renumbering an index after a deletion and a pack.
#pragma once

#include <cstdint>

#include "platform/dbase/dbf_status.h"
#include "platform/dbase/ndx_file.h"

// A hash of one index entry; the sum of it over an index's entries is the sum over the
// table's records of their own (record number, key) when the index is exact.
uint64_t NdxEntryHash(uint32_t recNo, const uint8_t* key, int keyLength);

// Rewrites the index (opened and checked against the table before the deletion) without
// the entry of record `removed`, whose key was removedKey, and with every higher record
// number one lower; the new file replaces the old one and says the packed table's stamp.
// Every entry it copies is checked: the keys must come in order, and the entries' hashes
// must add up to `tableSum`, the sum over the packed table (NdxEntryHash), so that damage
// under a valid stamp (keys swapped, a record indexed twice or under another key) is not
// copied. StaleIndex when the index does not match (the caller rebuilds it).
DbfStatus NdxRenumber(NdxFile& f, const uint8_t* removedKey, uint32_t removed,
                      const DbfStamp& stamp, uint64_t tableSum);
