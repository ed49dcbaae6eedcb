// The pass over an index after a record was deleted and the table packed: the index is
// read in key order and written anew without that record's entry, every higher record
// number one lower. No sort: the order is the index's own.
#include <cstring>

#include "platform/dbase/ndx_format.h"
#include "platform/dbase/ndx_path.h"
#include "platform/dbase/ndx_renumber.h"
#include "platform/dbase/ndx_writer.h"

namespace {

// Feeds every entry but the removed one, renumbered, to the builder; StaleIndex when the
// index does not hold exactly one entry per record of the table it claims to match.
DbfStatus FeedRenumbered(NdxFile& f, const uint8_t* removedKey, uint32_t removed, uint64_t tableSum,
                         NdxBuilder& b) {
    uint8_t lowest[kNdxMaxKeyLength] = {};
    NdxPath path;
    if (DbfStatus s = NdxDescend(f, lowest, false, path); s != DbfStatus::Ok) return s;
    bool seenRemoved = false;
    uint32_t kept = 0;
    uint64_t sum = 0;
    uint8_t previous[kNdxMaxKeyLength] = {};
    uint32_t previousRec = 0;
    for (;;) {
        const NdxPathNode& leaf = path.back();
        if (leaf.entry < leaf.count) {
            const uint32_t rec = NdxRecordAt(f, leaf, leaf.entry);
            const uint8_t* key = NdxKeyAt(f, leaf, leaf.entry);
            if (rec == 0 || rec > f.stamp.records) return DbfStatus::StaleIndex;
            const int order = std::memcmp(previous, key, f.keyLength);
            if (previousRec != 0 && (order > 0 || (order == 0 && previousRec >= rec))) {
                return DbfStatus::StaleIndex;  // out of order, or a record indexed twice
            }
            std::memcpy(previous, key, f.keyLength);
            previousRec = rec;
            if (rec == removed) {
                if (seenRemoved || std::memcmp(key, removedKey, f.keyLength) != 0) {
                    return DbfStatus::StaleIndex;
                }
                seenRemoved = true;
            } else {
                if (++kept > b.total) return DbfStatus::StaleIndex;
                const uint32_t now = rec > removed ? rec - 1 : rec;
                sum += NdxEntryHash(now, key, f.keyLength);
                NdxBuilderAdd(b, key, now);
            }
        }
        bool moved = false;
        if (DbfStatus s = NdxStepForward(f, path, moved); s != DbfStatus::Ok) return s;
        if (!moved) break;
    }
    return seenRemoved && kept == b.total && sum == tableSum ? DbfStatus::Ok
                                                             : DbfStatus::StaleIndex;
}

}  // namespace

uint64_t NdxEntryHash(uint32_t recNo, const uint8_t* key, int keyLength) {
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < 4; ++i) h = (h ^ ((recNo >> (8 * i)) & 0xFF)) * 1099511628211ull;
    for (int i = 0; i < keyLength; ++i) h = (h ^ key[i]) * 1099511628211ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

DbfStatus NdxRenumber(NdxFile& f, const uint8_t* removedKey, uint32_t removed,
                      const DbfStamp& stamp, uint64_t tableSum) {
    if (f.stamp.records == 0 || removed == 0 || removed > f.stamp.records)
        return DbfStatus::StaleIndex;
    f.readAhead = true;
    DbfStatus s = NdxWriteReplacing(
        f.path, f.sync, f.stamp.records - 1, f.keyLength, f.expression, stamp, [&](NdxBuilder& b) {
            DbfStatus r = FeedRenumbered(f, removedKey, removed, tableSum, b);
            return r == DbfStatus::Corrupt ? DbfStatus::StaleIndex : r;
        });
    f.readAhead = false;
    return s;
}
