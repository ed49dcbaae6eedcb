/*
 * Creates, opens, searches and changes the dBase table of boards together with its three indexes.
 * An action opens the table, which takes the lock, works through the one record buffer in
 * BbsTable::dbf, and closes the table again. For a change, WriteBbsEntry fills the buffer, and
 * AppendBbsEntry or PutBbsEntry then commits it and keeps the indexes. A search also uses that
 * buffer to check for deleted records, so it replaces the record that was there. When a search
 * opened for reading meets a stale index, OpenAndFindBbsEntries repeats it under the write lock.
 */
#include "app/bbs_table.h"

#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/dbase/byte_order.h"
#include "platform/dbase/dbf_write_file.h"
#include "platform/runtime_error.h"

namespace {

// The 11-byte name areas of the field descriptors, in record order; PHONE_NR's carries two
// stray bytes after its 0.
const uint8_t kNameAreas[kBbsFieldCount][11] = {
    {'N', 'A', 'M', 'E'},
    {'L', 'O', 'C', 'A', 'T', 'I', 'O', 'N'},
    {'S', 'Y', 'S', 'O', 'P'},
    {'M', 'A', 'X', 'B', 'A', 'U', 'D'},
    {'M', 'D', 'M', '_', 'E', 'Q', 'U', 'I', 'P'},
    {'P', 'H', 'O', 'N', 'E', '_', 'N', 'R', 0x00, 0x42, 0x00},
    {'O', 'T', 'H', 'E', 'R', '_', 'I', 'N', 'F', 'O'},
    {'F', 'I', 'D', 'O', '_', 'A', 'D', 'D', 'R'},
};

// The entry in the unused record slot of a new table.
const BbsEntry kSampleEntry = {
    "Dalk Sample BBS",
    "Anytown",
    "Sysop Name",
    "14400",
    "v.32bis/v.42bis, MNP2-5",
    "+1-555-0100",
    "Source codes, e-mail & more fun",
    "?:??"
    "?/??",
};

constexpr uint8_t kImageDate[3] = {94, 12, 3};
constexpr uint16_t kDataAddressHigh = 0x43BF;
constexpr uint8_t kWorkArea = 1;
// The language driver byte (header byte 29) that dBase IV and later readers take for code
// page 437; dBase III ignores it.
constexpr uint8_t kCodePage437 = 0x01;

// Builds the 496-byte image of an empty table, byte for byte.
void BuildImage(uint8_t (&image)[kBbsImageLength]) {
    // Bytes not set below stay 0, among them the header's record count, which is what makes the
    // table empty.
    std::memset(image, 0, sizeof image);
    image[0] = 0x03;
    std::memcpy(image + 1, kImageDate, sizeof kImageDate);
    LePut16(image + 8, kBbsHeaderLength);
    LePut16(image + 10, kBbsRecordLength);
    image[29] = kCodePage437;
    // The descriptors start at byte 32 and take 32 bytes each, so the eight end at 287 and the
    // 0x0D falls on byte 288, the last of the header.
    uint8_t* d = image + 32;
    for (int i = 0; i < kBbsFieldCount; ++i) {
        const BbsField& f = kBbsFields[i];
        std::memcpy(d, kNameAreas[i], sizeof kNameAreas[i]);
        d[11] = 'C';
        // The low word grows with the field's place in the record: 13 for NAME at offset 1, 48 for
        // LOCATION at offset 36.
        LePut16(d + 12, static_cast<uint16_t>(12 + f.offset));
        LePut16(d + 14, kDataAddressHigh);
        d[16] = static_cast<uint8_t>(f.width);
        d[20] = kWorkArea;
        d += 32;
    }
    image[kBbsHeaderLength - 1] = 0x0D;
    uint8_t* slot = image + kBbsHeaderLength;
    std::memset(slot, ' ', kBbsRecordLength);
    // With no records the data ends right after the header, so the end-of-file mark stands where a
    // first record would have its deletion flag; the sample text lies behind it.
    slot[0] = kDbfEndOfFile;
    for (const BbsField& f : kBbsFields) {
        const std::string& value = kSampleEntry.*f.member;
        // Nothing here cuts the value, so each sample text must fit its field; "14400" fills the 5
        // bytes of MAXBAUD exactly.
        std::memcpy(slot + f.offset, value.data(), value.size());
    }
    image[kBbsImageLength - 1] = kDbfEndOfFile;
}

DbfDate Today() {
    Date d = gClock.today();
    return DbfDate{d.year, d.month, d.day};
}

}  // namespace

DbfStatus CreateBbsTable(BbsTable& table) {
    uint8_t image[kBbsImageLength];
    BuildImage(image);
    const DbfWriteFileResult made = DbfWriteFile(kBbsTableFile, image, sizeof image, table.sync);
    // Existed is kept apart from Failed: it is the normal result when two nodes start together,
    // and only a failed write ends the program.
    if (made == DbfWriteFileResult::Failed) {
        RuntimeError(RuntimeErrorFromErrno(errno, kRuntimeDiskWrite), kBbsTableFile);
    }
    if (made == DbfWriteFileResult::Existed) return DbfStatus::Ok;  // another node's table
    if (!OpenBbsTable(table, DbfAccess::Write)) return table.dbf.lastStatus;
    const DbfStatus built = RebuildIndexes(table);
    // The table is closed even when an index could not be built, and the earlier failure is the
    // one returned.
    const DbfStatus closed = CloseBbsTable(table);
    return built != DbfStatus::Ok ? built : closed;
}

bool OpenBbsTable(BbsTable& table, DbfAccess access) {
    if (DbfOpen(table.dbf, kBbsTableFile, access, table.sync) != DbfStatus::Ok) return false;
    // Set before any change, so that the table layer has the current date while the table is open.
    table.dbf.today = Today();
    std::string_view names[kBbsFieldCount];
    for (int i = 0; i < kBbsFieldCount; ++i) names[i] = kBbsFields[i].name;
    // The fields are checked by name and not by position, which is why the rest of the code also
    // reads and writes them by name.
    if (DbfRequireCharFields(table.dbf, names) == DbfStatus::Ok) return true;
    (void)CloseBbsTable(table);  // nothing was written: the file stays as it is
    return false;
}

DbfStatus CloseBbsTable(BbsTable& table) {
    // The date is asked for again here, so a table held open past midnight is closed with the new
    // day.
    return DbfClose(table.dbf, Today());
}

DbfStatus RebuildIndexes(BbsTable& table) {
    for (const DbfIndexSpec& index : kBbsIndexSpecs) {
        // Stops at the first index that fails; the ones after it in kBbsIndexSpecs are not built
        // in this call.
        if (DbfStatus s = IndexOn(table, index.indexName, index.expression); s != DbfStatus::Ok) {
            return s;
        }
    }
    return DbfStatus::Ok;
}

DbfStatus AppendBbsEntry(BbsTable& table, const DbfCommitHook& committed) {
    // Append, put and delete all pass the same kBbsIndexSpecs; an index added to that list is kept
    // by all three and by RebuildIndexes.
    return AppendRecIndexed(table.dbf, kBbsIndexSpecs, committed);
}

DbfStatus PutBbsEntry(BbsTable& table, int32_t n, const DbfCommitHook& committed) {
    return PutRecIndexed(table.dbf, n, kBbsIndexSpecs, committed);
}

DbfStatus DeleteBbsEntry(BbsTable& table, const DbfCommitHook& committed) {
    return DeleteRecIndexed(table.dbf, kBbsIndexSpecs, committed);
}

DbfStatus FindInBbsTable(BbsTable& table, std::string_view indexName, std::string_view prefix,
                         const NdxMatch* after, size_t limit, std::vector<NdxMatch>& out) {
    const DbfIndexSpec* index = nullptr;
    for (const DbfIndexSpec& entry : kBbsIndexSpecs) {
        if (entry.indexName == indexName) index = &entry;
    }
    if (index == nullptr) return DbfStatus::BadExpression;
    // Only the NAME index is searched in any letter case; PHONE and FIDO compare as typed.
    const bool anyCase = index->expression == kFieldName;
    // Another dBase program may mark a record deleted without packing, and the index keeps
    // its keys: such matches are passed over and more are read in their place, so that a
    // screen of matches stays full.
    NdxMatch from;
    // A copy that outlives the loop's batch, because start points to it in the next round.
    if (after != nullptr) from = *after;
    const NdxMatch* start = after;
    // Matches already in out are kept and do not count towards limit.
    const size_t first = out.size();
    while (out.size() - first < limit) {
        // With a limit of 10 and 3 deleted records among the first 10 matches, the next round asks
        // for 3 more.
        const size_t wanted = limit - (out.size() - first);
        std::vector<NdxMatch> batch;
        const DbfStatus s = FindByPrefix(table.dbf, *index, prefix, anyCase, start, wanted, batch);
        if (s != DbfStatus::Ok) return s;
        // Must come before the loop below, which moves the matches out of the batch. The last
        // match is the place to go on from even when its record is deleted.
        if (!batch.empty()) from = batch.back();
        for (NdxMatch& m : batch) {
            // Loads the record into the buffer, where Deleted looks at its flag.
            const DbfStatus read = GetRec(table, static_cast<int32_t>(m.recNo));
            if (read != DbfStatus::Ok) return read;
            if (!Deleted(table.dbf)) out.push_back(std::move(m));
        }
        // Fewer matches than asked for means that the index has no more with this prefix; without
        // this test the loop would not end on a short list.
        if (batch.size() < wanted) break;
        start = &from;
    }
    return DbfStatus::Ok;
}

DbfStatus OpenAndFindBbsEntries(BbsTable& table, std::string_view indexName,
                                std::string_view prefix, const NdxMatch* after, size_t limit,
                                std::vector<NdxMatch>& out,
                                const std::function<void()>& rebuilding) {
    if (!OpenBbsTable(table, DbfAccess::Read)) return table.dbf.lastStatus;
    DbfStatus s = FindInBbsTable(table, indexName, prefix, after, limit, out);
    if (s == DbfStatus::StaleIndex) {
        // The index is rebuilt under the write lock, by the find itself.
        (void)CloseBbsTable(table);
        // The callback may be empty, as it is from FindBbsEntries. It runs while the table is
        // closed, so a message shown here holds up no other node.
        if (rebuilding) rebuilding();
        if (!OpenBbsTable(table, DbfAccess::Write)) return table.dbf.lastStatus;
        s = FindInBbsTable(table, indexName, prefix, after, limit, out);
    }
    // After a rebuild, an Ok result leaves the table open for writing, so the caller holds the
    // exclusive lock until it closes the table.
    if (s != DbfStatus::Ok) (void)CloseBbsTable(table);
    return s;
}

DbfStatus FindBbsEntries(BbsTable& table, std::string_view indexName, std::string_view prefix,
                         const NdxMatch* after, size_t limit, std::vector<NdxMatch>& out) {
    const DbfStatus s = OpenAndFindBbsEntries(table, indexName, prefix, after, limit, out, {});
    if (s == DbfStatus::Ok) (void)CloseBbsTable(table);
    return s;
}

BbsEntry ReadBbsEntry(BbsTable& table) {
    BbsEntry e;
    // Values come back at full width with their padding, so callers trim them for display.
    for (const BbsField& f : kBbsFields) e.*f.member = FieldGet(table, f.name);
    return e;
}

DbfStatus WriteBbsEntry(BbsTable& table, const BbsEntry& e) {
    for (const BbsField& f : kBbsFields) {
        // Only the buffer changes here. A failure leaves the earlier fields already replaced, so
        // the buffer must not be committed after it.
        if (DbfStatus s = FieldPut(table, f.name, e.*f.member); s != DbfStatus::Ok) return s;
    }
    return DbfStatus::Ok;
}
