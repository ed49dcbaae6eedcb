// Changes of an NDX index in place, one key at a time, keeping the layout of ndx_format.h:
// keys in (key, record number) order, an interior entry's key the highest under its child,
// at most perBlock entries in a block. The caller marks the file as changing first.
#pragma once

#include <cstdint>

#include "platform/dbase/dbf_status.h"
#include "platform/dbase/ndx_file.h"

// Adds key with its record number at its place, splitting full blocks (a new root when the
// root splits). `last`: no entry of an equal key has a higher record number (an append),
// which finds the place without walking the run of equal keys.
DbfStatus NdxInsertKey(NdxFile& f, const uint8_t* key, uint32_t recNo, bool last);

// Removes the entry of key and record number. A leaf left empty borrows from a sibling or
// is dropped from its parent. StaleIndex when the entry is not there, or when the tree
// would need more than that (the caller rebuilds the index).
DbfStatus NdxRemoveKey(NdxFile& f, const uint8_t* key, uint32_t recNo);
