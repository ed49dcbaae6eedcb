// What the door last wrote of a table file. Each index keeps the stamp of the table it
// was written against; an index whose stamp differs from the table's now was written
// against another state of the table (another program changed it, or a change did not
// finish), and is rebuilt before it is used.
#pragma once

#include <cstdint>

struct DbfStamp {
    uint32_t records = 0;    // the header's record count
    uint64_t size = 0;       // the file's length in bytes
    int64_t mtimeNs = 0;     // its last modification, in nanoseconds
    uint32_t headerSum = 0;  // FNV-1a over the header (headerLength bytes)
};

inline bool operator==(const DbfStamp& a, const DbfStamp& b) {
    return a.records == b.records && a.size == b.size && a.mtimeNs == b.mtimeNs &&
           a.headerSum == b.headerSum;
}
