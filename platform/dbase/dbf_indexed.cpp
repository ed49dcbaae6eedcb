#include "platform/dbase/dbf_indexed.h"

#include <algorithm>
#include <cstring>

#include "platform/dbase/dbf_io.h"
#include "platform/dbase/dbf_write.h"
#include "platform/dbase/ndx_change.h"
#include "platform/dbase/ndx_renumber.h"
#include "platform/dbase/ndx_writer.h"

namespace {

// An index taking part in one change of the table.
struct KeptIndex {
    DbfIndexPlace place;
    NdxFile file;
    bool inPlace = false;  // checked (and marked when touched): changed in place, else rebuilt
    bool touched = true;   // its field changes
};

DbfStatus Resolve(DbfTable& t, std::span<const DbfIndexSpec> specs, std::vector<KeptIndex>& out) {
    out.resize(specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
        out[i].file.sync = t.sync;
        DbfStatus s = DbfIndexTarget(t, specs[i].indexName, specs[i].expression, out[i].place);
        if (s != DbfStatus::Ok) return s;
    }
    return DbfStatus::Ok;
}

const DbfField& FieldOf(const DbfTable& t, const KeptIndex& k) {
    return t.fields[k.place.fieldIndex];
}

// Checks the index against the table's stamp before the change; marks it when its keys
// are to change (the mark reaches the disk before any of its blocks does).
void Begin(DbfTable& t, KeptIndex& k, const DbfStamp& stamp, bool countChanges) {
    k.inPlace = NdxOpenChecked(k.file, k.place.path, true, FieldOf(t, k).width, k.place.expression,
                               stamp) == DbfStatus::Ok &&
                (!k.touched || NdxMarkChanging(k.file, countChanges) == DbfStatus::Ok);
    if (!k.inPlace) NdxFileClose(k.file);
}

// The change of the table failed and was rolled back: each index still holds the keys of
// the table as it is, and says so again.
void Abandon(DbfTable& t, std::vector<KeptIndex>& kept) {
    DbfStamp now;
    const bool known = DbfStampOf(t, now) == DbfStatus::Ok;
    for (KeptIndex& k : kept) {
        if (k.inPlace && known) (void)NdxFinishChange(k.file, now);
        NdxFileClose(k.file);
    }
}

// Ends the change of one index after the table's commit: the new stamp after a change in
// place that worked, else a rebuild from the table. An index that cannot be rebuilt
// either stays marked or says an older stamp, and is rebuilt when next used: the change is
// in the table all the same.
void End(DbfTable& t, KeptIndex& k, DbfStatus changed, const DbfStamp& stamp) {
    if (k.inPlace && changed == DbfStatus::Ok) {
        changed = k.touched ? NdxFinishChange(k.file, stamp) : NdxRestamp(k.file, stamp);
    }
    NdxFileClose(k.file);
    if (k.inPlace && changed == DbfStatus::Ok) return;
    (void)NdxBuild(t, k.place.fieldIndex, k.place.path, k.place.expression);
}

const uint8_t* KeyIn(const DbfTable& t, const KeptIndex& k, const uint8_t* record) {
    return record + FieldOf(t, k).offset;
}

// The stored bytes of record n.
DbfStatus ReadStored(DbfTable& t, uint32_t n, std::vector<uint8_t>& record) {
    record.resize(t.recordLength);
    if (!DbfReadAt(t.fd, record.data(), record.size(), DbfRecordOffset(t, n))) {
        return DbfFailIo(t, false, t.name);
    }
    return DbfStatus::Ok;
}

// What every change does first: the table open for writing, the indexes found, anything
// pending committed, and the table's stamp as the indexes must say it.
DbfStatus Prepare(DbfTable& t, std::span<const DbfIndexSpec> specs, std::vector<KeptIndex>& kept,
                  DbfStamp& stamp) {
    if (DbfStatus s = DbfCheckWritable(t); s != DbfStatus::Ok) return s;
    if (DbfStatus s = Resolve(t, specs, kept); s != DbfStatus::Ok) return s;
    if (DbfStatus s = DbfCommit(t); s != DbfStatus::Ok) return s;
    return DbfStampOf(t, stamp);
}

// After the commit: the hook, then the new stamp. A failure of the index upkeep from here
// on is not the change's: the errors it kept are dropped, the change is reported as saved.
struct AfterCommit {
    DbfTable& t;
    size_t errors;
    AfterCommit(DbfTable& table, const DbfCommitHook& hook)
        : t(table), errors(table.errors.size()) {
        if (hook) hook();
    }
    ~AfterCommit() {
        t.errors.resize(errors);
        t.lastStatus = DbfStatus::Ok;
    }
    AfterCommit(const AfterCommit&) = delete;
    AfterCommit& operator=(const AfterCommit&) = delete;
};

// The sum of NdxEntryHash over the table's records for the field of each index.
DbfStatus TableSums(DbfTable& t, const std::vector<KeptIndex>& kept, std::vector<uint64_t>& sums) {
    constexpr size_t kChunkBytes = 64 * 1024;
    sums.assign(kept.size(), 0);
    const size_t length = t.recordLength;
    const uint32_t perChunk =
        static_cast<uint32_t>(kChunkBytes / length > 0 ? kChunkBytes / length : 1);
    std::vector<uint8_t> chunk(size_t{perChunk} * length);
    for (uint32_t first = 1; first <= t.recordCount; first += perChunk) {
        const uint32_t count = std::min(perChunk, t.recordCount - first + 1);
        if (!DbfReadAt(t.fd, chunk.data(), size_t{count} * length, DbfRecordOffset(t, first))) {
            return DbfFailIo(t, false, t.name);
        }
        for (size_t i = 0; i < kept.size(); ++i) {
            const DbfField& f = FieldOf(t, kept[i]);
            for (uint32_t r = 0; r < count; ++r) {
                sums[i] += NdxEntryHash(first + r, chunk.data() + r * length + f.offset, f.width);
            }
        }
    }
    return DbfStatus::Ok;
}

}  // namespace

DbfStatus AppendRecIndexed(DbfTable& t, std::span<const DbfIndexSpec> indexes,
                           const DbfCommitHook& committed) {
    std::vector<KeptIndex> kept;
    DbfStamp stamp;
    if (DbfStatus s = Prepare(t, indexes, kept, stamp); s != DbfStatus::Ok) return s;
    for (KeptIndex& k : kept) Begin(t, k, stamp, true);
    DbfStatus s = AppendRec(t);
    if (s == DbfStatus::Ok) s = DbfCommit(t);
    if (s != DbfStatus::Ok) {
        Abandon(t, kept);
        return s;
    }
    AfterCommit after(t, committed);
    const uint32_t rec = t.recordCount;
    const DbfStamp now = DbfStampOf(t, stamp) == DbfStatus::Ok ? stamp : DbfStamp{};
    for (KeptIndex& k : kept) {
        DbfStatus c = DbfStatus::StaleIndex;
        if (k.inPlace) c = NdxInsertKey(k.file, KeyIn(t, k, t.record.data()), rec, true);
        End(t, k, c, now);
    }
    return DbfStatus::Ok;
}

DbfStatus PutRecIndexed(DbfTable& t, int32_t n, std::span<const DbfIndexSpec> indexes,
                        const DbfCommitHook& committed) {
    if (DbfStatus s = DbfCheckWritable(t); s != DbfStatus::Ok) return s;
    if (n < 1 || static_cast<uint32_t>(n) > t.recordCount) {
        return AppendRecIndexed(t, indexes, committed);
    }
    const uint32_t rec = static_cast<uint32_t>(n);
    std::vector<KeptIndex> kept;
    DbfStamp stamp;
    if (DbfStatus s = Prepare(t, indexes, kept, stamp); s != DbfStatus::Ok) return s;
    std::vector<uint8_t> old;
    if (DbfStatus s = ReadStored(t, rec, old); s != DbfStatus::Ok) return s;
    for (KeptIndex& k : kept) {
        k.touched = std::memcmp(KeyIn(t, k, old.data()), KeyIn(t, k, t.record.data()),
                                FieldOf(t, k).width) != 0;
        Begin(t, k, stamp, false);
    }
    DbfStatus s = PutRec(t, n);
    if (s == DbfStatus::Ok) s = DbfCommit(t);
    if (s != DbfStatus::Ok) {
        Abandon(t, kept);
        return s;
    }
    AfterCommit after(t, committed);
    const DbfStamp now = DbfStampOf(t, stamp) == DbfStatus::Ok ? stamp : DbfStamp{};
    for (KeptIndex& k : kept) {
        DbfStatus c = k.inPlace ? DbfStatus::Ok : DbfStatus::StaleIndex;
        if (k.inPlace && k.touched) {
            c = NdxRemoveKey(k.file, KeyIn(t, k, old.data()), rec);
            if (c == DbfStatus::Ok)
                c = NdxInsertKey(k.file, KeyIn(t, k, t.record.data()), rec, false);
        }
        End(t, k, c, now);
    }
    return DbfStatus::Ok;
}

DbfStatus DeleteRecIndexed(DbfTable& t, std::span<const DbfIndexSpec> indexes,
                           const DbfCommitHook& committed) {
    if (DbfStatus s = DbfCheckWritable(t); s != DbfStatus::Ok) return s;
    if (t.recNo < 1 || static_cast<uint32_t>(t.recNo) > t.recordCount) return DeleteRec(t);
    const uint32_t rec = static_cast<uint32_t>(t.recNo);
    std::vector<KeptIndex> kept;
    DbfStamp stamp;
    if (DbfStatus s = Prepare(t, indexes, kept, stamp); s != DbfStatus::Ok) return s;
    const uint32_t before = t.recordCount;
    std::vector<uint8_t> old;
    if (DbfStatus s = ReadStored(t, rec, old); s != DbfStatus::Ok) return s;
    for (KeptIndex& k : kept) Begin(t, k, stamp, true);
    // The record is left out of the packed copy rather than marked in place: until the copy
    // is renamed over the table, the table stays exactly as it was.
    if (DbfStatus s = DbfPackExcept(t, rec); s != DbfStatus::Ok) {
        Abandon(t, kept);
        return s;
    }
    AfterCommit after(t, committed);
    // Other records marked deleted went too: the numbers moved by more than one.
    const bool oneGone = t.recordCount + 1 == before;
    const DbfStamp now = DbfStampOf(t, stamp) == DbfStatus::Ok ? stamp : DbfStamp{};
    std::vector<uint64_t> sums;
    const bool summed = oneGone && TableSums(t, kept, sums) == DbfStatus::Ok;
    for (size_t i = 0; i < kept.size(); ++i) {
        KeptIndex& k = kept[i];
        DbfStatus c = DbfStatus::StaleIndex;
        if (k.inPlace && summed)
            c = NdxRenumber(k.file, KeyIn(t, k, old.data()), rec, now, sums[i]);
        NdxFileClose(k.file);
        if (c != DbfStatus::Ok)
            (void)NdxBuild(t, k.place.fieldIndex, k.place.path, k.place.expression);
    }
    return DbfStatus::Ok;
}

DbfStatus FindByPrefix(DbfTable& t, const DbfIndexSpec& index, std::string_view prefix,
                       bool anyCase, const NdxMatch* after, size_t limit,
                       std::vector<NdxMatch>& out) {
    if (t.fd < 0) return DbfStatus::NotOpen;
    KeptIndex k;
    if (DbfStatus s = DbfIndexTarget(t, index.indexName, index.expression, k.place);
        s != DbfStatus::Ok) {
        return s;
    }
    const DbfField& f = FieldOf(t, k);
    const size_t start = out.size();
    for (int attempt = 0;; ++attempt) {
        DbfStamp stamp;
        DbfStatus s = DbfStampOf(t, stamp);
        if (s != DbfStatus::Ok) return s;
        s = NdxOpenChecked(k.file, k.place.path, false, f.width, k.place.expression, stamp);
        if (s == DbfStatus::Ok) {
            s = NdxFindPrefix(k.file, prefix, anyCase, after, limit, out);
            if (s == DbfStatus::Corrupt) s = DbfStatus::StaleIndex;
        }
        NdxFileClose(k.file);
        // Each match must name a record that holds its key.
        std::vector<uint8_t> field(f.width);
        for (size_t i = start; s == DbfStatus::Ok && i < out.size(); ++i) {
            if (out[i].recNo == 0 || out[i].recNo > t.recordCount) {
                s = DbfStatus::StaleIndex;
            } else if (!DbfReadAt(t.fd, field.data(), f.width,
                                  DbfRecordOffset(t, out[i].recNo) + f.offset)) {
                return DbfFailIo(t, false, t.name);
            } else if (std::memcmp(field.data(), out[i].key.data(), f.width) != 0) {
                s = DbfStatus::StaleIndex;
            }
        }
        if (s == DbfStatus::Ok) return s;
        out.resize(start);
        if (s != DbfStatus::StaleIndex) return DbfFail(t, s, k.place.path);
        if (t.access != DbfAccess::Write || attempt > 0) return DbfStatus::StaleIndex;
        if (DbfStatus b = NdxBuild(t, k.place.fieldIndex, k.place.path, k.place.expression);
            b != DbfStatus::Ok) {
            return b;
        }
    }
}
