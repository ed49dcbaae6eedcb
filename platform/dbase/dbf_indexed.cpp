#include "platform/dbase/dbf_indexed.h"

#include <cstring>

#include "platform/dbase/dbf_io.h"
#include "platform/dbase/ndx_change.h"
#include "platform/dbase/ndx_renumber.h"
#include "platform/dbase/ndx_writer.h"

namespace {

// An index taking part in one change of the table.
struct KeptIndex {
    DbfIndexPlace place;
    NdxFile file;
    bool inPlace = false;  // checked and marked: changed in place, else rebuilt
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

// Checks the index against a table of `records` records; marks it when it is sound.
void Begin(DbfTable& t, KeptIndex& k, uint32_t records) {
    k.inPlace = NdxOpenChecked(k.file, k.place.path, true, FieldOf(t, k).width, k.place.expression,
                               records) == DbfStatus::Ok &&
                NdxMarkChanging(k.file) == DbfStatus::Ok;
}

// Takes the mark off again after the table write failed: the index still matches.
void Abandon(std::vector<KeptIndex>& kept) {
    for (KeptIndex& k : kept) {
        if (k.inPlace) (void)NdxFinishChange(k.file, k.file.records);
        NdxFileClose(k.file);
    }
}

// Ends the change of one index: the mark cleared with the table's count after a change
// in place that worked, else a rebuild from the table.
DbfStatus End(DbfTable& t, KeptIndex& k, DbfStatus changed) {
    if (k.inPlace && changed == DbfStatus::Ok) changed = NdxFinishChange(k.file, t.recordCount);
    NdxFileClose(k.file);
    if (k.inPlace && changed == DbfStatus::Ok) return DbfStatus::Ok;
    return NdxBuild(t, k.place.fieldIndex, k.place.path, k.place.expression);
}

const uint8_t* KeyIn(const DbfTable& t, const KeptIndex& k, const uint8_t* record) {
    return record + FieldOf(t, k).offset;
}

DbfStatus First(DbfStatus a, DbfStatus b) {
    return a != DbfStatus::Ok ? a : b;
}

// The stored bytes of record n.
DbfStatus ReadStored(DbfTable& t, uint32_t n, std::vector<uint8_t>& record) {
    record.resize(t.recordLength);
    if (!DbfReadAt(t.fd, record.data(), record.size(), DbfRecordOffset(t, n))) {
        return DbfFailIo(t, false, t.name);
    }
    return DbfStatus::Ok;
}

}  // namespace

DbfStatus AppendRecIndexed(DbfTable& t, std::span<const DbfIndexSpec> indexes) {
    if (DbfStatus s = DbfCheckWritable(t); s != DbfStatus::Ok) return s;
    std::vector<KeptIndex> kept;
    if (DbfStatus s = Resolve(t, indexes, kept); s != DbfStatus::Ok) return s;
    for (KeptIndex& k : kept) Begin(t, k, t.recordCount);
    if (DbfStatus s = AppendRec(t); s != DbfStatus::Ok) {
        Abandon(kept);
        return s;
    }
    const uint32_t rec = t.recordCount;
    DbfStatus result = DbfStatus::Ok;
    for (KeptIndex& k : kept) {
        DbfStatus s = DbfStatus::Ok;
        if (k.inPlace) s = NdxInsertKey(k.file, KeyIn(t, k, t.record.data()), rec, true);
        result = First(result, End(t, k, s));
    }
    return result;
}

DbfStatus PutRecIndexed(DbfTable& t, int32_t n, std::span<const DbfIndexSpec> indexes) {
    if (DbfStatus s = DbfCheckWritable(t); s != DbfStatus::Ok) return s;
    if (n < 1 || static_cast<uint32_t>(n) > t.recordCount) return AppendRecIndexed(t, indexes);
    const uint32_t rec = static_cast<uint32_t>(n);
    std::vector<KeptIndex> kept;
    if (DbfStatus s = Resolve(t, indexes, kept); s != DbfStatus::Ok) return s;
    std::vector<uint8_t> old;
    if (DbfStatus s = ReadStored(t, rec, old); s != DbfStatus::Ok) return s;
    for (KeptIndex& k : kept) {
        const DbfField& f = FieldOf(t, k);
        k.touched =
            std::memcmp(KeyIn(t, k, old.data()), KeyIn(t, k, t.record.data()), f.width) != 0;
        if (k.touched) {
            Begin(t, k, t.recordCount);
        } else {
            k.inPlace = NdxOpenChecked(k.file, k.place.path, false, f.width, k.place.expression,
                                       t.recordCount) == DbfStatus::Ok;
            NdxFileClose(k.file);
        }
    }
    if (DbfStatus s = PutRec(t, n); s != DbfStatus::Ok) {
        Abandon(kept);
        return s;
    }
    DbfStatus result = DbfStatus::Ok;
    for (KeptIndex& k : kept) {
        if (!k.touched && k.inPlace) continue;
        DbfStatus s = DbfStatus::Ok;
        if (k.inPlace) {
            s = NdxRemoveKey(k.file, KeyIn(t, k, old.data()), rec);
            if (s == DbfStatus::Ok) {
                s = NdxInsertKey(k.file, KeyIn(t, k, t.record.data()), rec, false);
            }
        }
        result = First(result, End(t, k, s));
    }
    return result;
}

DbfStatus DeleteRecIndexed(DbfTable& t, std::span<const DbfIndexSpec> indexes) {
    if (DbfStatus s = DbfCheckWritable(t); s != DbfStatus::Ok) return s;
    if (t.recNo < 1 || static_cast<uint32_t>(t.recNo) > t.recordCount) return DeleteRec(t);
    const uint32_t rec = static_cast<uint32_t>(t.recNo);
    const uint32_t before = t.recordCount;
    std::vector<KeptIndex> kept;
    if (DbfStatus s = Resolve(t, indexes, kept); s != DbfStatus::Ok) return s;
    std::vector<uint8_t> old;
    if (DbfStatus s = ReadStored(t, rec, old); s != DbfStatus::Ok) return s;
    for (KeptIndex& k : kept) Begin(t, k, before);
    // The record is left out of the packed copy rather than marked in place: until the copy
    // is renamed over the table, the table stays exactly as it was.
    if (DbfStatus s = DbfPackExcept(t, rec); s != DbfStatus::Ok) {
        Abandon(kept);
        return s;
    }
    // Other records marked deleted went too: the numbers moved by more than one.
    const bool oneGone = t.recordCount + 1 == before;
    DbfStatus result = DbfStatus::Ok;
    for (KeptIndex& k : kept) {
        DbfStatus s = DbfStatus::StaleIndex;
        if (k.inPlace && oneGone) s = NdxRenumber(k.file, KeyIn(t, k, old.data()), rec);
        NdxFileClose(k.file);
        if (s != DbfStatus::Ok) {
            s = NdxBuild(t, k.place.fieldIndex, k.place.path, k.place.expression);
        }
        result = First(result, s);
    }
    return result;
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
        DbfStatus s =
            NdxOpenChecked(k.file, k.place.path, false, f.width, k.place.expression, t.recordCount);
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
