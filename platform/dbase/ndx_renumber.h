// Renumbering an index after a deletion and a pack.
#pragma once

#include <cstdint>

#include "platform/dbase/dbf_status.h"
#include "platform/dbase/ndx_file.h"

// Rewrites the index (opened and checked against the table before the deletion) without
// the entry of record `removed`, whose key was removedKey, and with every higher record
// number one lower; the new file replaces the old one. StaleIndex when the index does not
// match that table (the caller rebuilds it).
DbfStatus NdxRenumber(NdxFile& f, const uint8_t* removedKey, uint32_t removed);
