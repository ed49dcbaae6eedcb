// The list of boards: DALK.DBF with NAME.NDX, PHONE.NDX and FIDO.NDX, and the table
// operations the listing door uses. Every operation gives back the table layer's status;
// the errors are kept in the table for the report (app/table_report.h), which the action
// shows once the table is closed again.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include <vector>

#include "platform/dbase/dbf_indexed.h"
#include "platform/dbase/dbf_table.h"

constexpr const char* kBbsTableFile = "DALK.DBF";

// One board of the list, each field at most its width.
struct BbsEntry {
    std::string name;
    std::string location;
    std::string sysop;
    std::string maxBaud;
    std::string mdmEquip;
    std::string phoneNr;
    std::string otherInfo;
    std::string fidoAddr;
};

// A field of the record: its name in the table, its width, where it starts in the record
// (after the deletion flag) and where it lives in an entry.
struct BbsField {
    const char* name;
    int width;
    int offset;
    std::string BbsEntry::*member;
};

// The eight fields in record order: the one description behind reading, writing, the
// new-table image, the export and the forms.
inline constexpr BbsField kBbsFields[] = {
    {"NAME", 35, 1, &BbsEntry::name},
    {"LOCATION", 28, 36, &BbsEntry::location},
    {"SYSOP", 30, 64, &BbsEntry::sysop},
    {"MAXBAUD", 5, 94, &BbsEntry::maxBaud},
    {"MDM_EQUIP", 40, 99, &BbsEntry::mdmEquip},
    {"PHONE_NR", 15, 139, &BbsEntry::phoneNr},
    {"OTHER_INFO", 40, 154, &BbsEntry::otherInfo},
    {"FIDO_ADDR", 12, 194, &BbsEntry::fidoAddr},
};
inline constexpr int kBbsFieldCount = 8;

constexpr const char* kFieldName = kBbsFields[0].name;
constexpr const char* kFieldLocation = kBbsFields[1].name;
constexpr const char* kFieldSysop = kBbsFields[2].name;
constexpr const char* kFieldMaxBaud = kBbsFields[3].name;
constexpr const char* kFieldMdmEquip = kBbsFields[4].name;
constexpr const char* kFieldPhoneNr = kBbsFields[5].name;
constexpr const char* kFieldOtherInfo = kBbsFields[6].name;
constexpr const char* kFieldFidoAddr = kBbsFields[7].name;

// The index files the table keeps (NAME.NDX and the others beside DALK.DBF), each over one
// field.
inline constexpr DbfIndexSpec kBbsIndexSpecs[] = {
    {"NAME", kFieldName},
    {"PHONE", kFieldPhoneNr},
    {"FIDO", kFieldFidoAddr},
};
// The file name of an index of the table.
inline std::string BbsIndexFile(const DbfIndexSpec& index) {
    return std::string(index.indexName) + ".NDX";
}

constexpr int kWidthName = kBbsFields[0].width;
constexpr int kWidthLocation = kBbsFields[1].width;
constexpr int kWidthSysop = kBbsFields[2].width;
constexpr int kWidthMaxBaud = kBbsFields[3].width;
constexpr int kWidthMdmEquip = kBbsFields[4].width;
constexpr int kWidthPhoneNr = kBbsFields[5].width;
constexpr int kWidthOtherInfo = kBbsFields[6].width;
constexpr int kWidthFidoAddr = kBbsFields[7].width;

constexpr int kBbsRecordLength = 206;  // deletion flag + the eight fields
constexpr int kBbsHeaderLength = 289;  // 32 + 8 descriptors of 32 + the 0x0D
constexpr int kBbsImageLength = 496;   // header, the sample slot, the end-of-file mark

// The record layout follows from the field table.
constexpr bool BbsFieldsFollowEachOther() {
    int offset = 1;
    for (const BbsField& f : kBbsFields) {
        if (f.offset != offset) return false;
        offset += f.width;
    }
    return offset == kBbsRecordLength;
}
static_assert(std::size(kBbsFields) == kBbsFieldCount);
static_assert(BbsFieldsFollowEachOther(), "fields must fill the 206-byte record in order");
static_assert(kBbsHeaderLength == 32 + 32 * kBbsFieldCount + 1);
static_assert(kBbsImageLength == kBbsHeaderLength + kBbsRecordLength + 1);

// The table object of the run; opened and closed around each action.
struct BbsTable {
    DbfTable dbf;
    TableSync sync = TableSync::Full;  // DALK_SYNC, from the session
};

// Creates DALK.DBF from the image of an empty table and builds the three empty indexes; a
// table that another node created meanwhile is left as it is (never overwritten), and its
// indexes too. A file that cannot be written ends the program with a run-time error.
DbfStatus CreateBbsTable(BbsTable& table);

// Opens DALK.DBF, locked for the whole action: shared for Read, exclusive for Write (an
// action that writes opens for Write). A table that lacks one of the eight fields, or has
// one that is not of type C, is closed again at once (more fields, or other widths, are
// fine). Returns false when it failed (the reason is in the table's errors); every
// operation on a table that did not open does nothing, reads give AtEof and empty fields.
[[nodiscard]] bool OpenBbsTable(BbsTable& table, DbfAccess access);
// Writes date, record count and end-of-file mark when a record was written; unlocks.
DbfStatus CloseBbsTable(BbsTable& table);
// Builds NAME.NDX on NAME, PHONE.NDX on PHONE_NR and FIDO.NDX on FIDO_ADDR, in this order.
[[nodiscard]] DbfStatus RebuildIndexes(BbsTable& table);
// True when an operation since the open failed.
inline bool BbsTableFailed(const BbsTable& t) {
    return !t.dbf.errors.empty();
}

// The three changes. Each commits in the table, then calls `committed` (still under the
// lock), then keeps the three indexes; Ok means the change is in the table, a failure
// that it is not (dbf_indexed.h).
//
// Appends the buffer as a new record and adds its keys to the three indexes.
DbfStatus AppendBbsEntry(BbsTable& table, const DbfCommitHook& committed = {});
// Writes the buffer over record n; an index moves the record's key when its field changed.
DbfStatus PutBbsEntry(BbsTable& table, int32_t n, const DbfCommitHook& committed = {});
// Deletes record RecNo, packs the table and renumbers the three indexes in one pass each.
DbfStatus DeleteBbsEntry(BbsTable& table, const DbfCommitHook& committed = {});
// Opens the table for reading and finds up to `limit` boards whose field of the index
// (NAME, PHONE or FIDO) starts with prefix, in index order after `after` when given. Names
// match in any letter case; records marked deleted are left out. A missing or stale index is
// rebuilt first: `rebuilding` is called, and the table is opened again for writing. The table stays
// open when the result is Ok, and is closed otherwise.
DbfStatus OpenAndFindBbsEntries(BbsTable& table, std::string_view indexName,
                                std::string_view prefix, const NdxMatch* after, size_t limit,
                                std::vector<NdxMatch>& out,
                                const std::function<void()>& rebuilding);
// The same, and the table is closed again.
DbfStatus FindBbsEntries(BbsTable& table, std::string_view indexName, std::string_view prefix,
                         const NdxMatch* after, size_t limit, std::vector<NdxMatch>& out);
// The same on a table that is already open: StaleIndex, unreported, when the index needs a
// rebuild and the table is open for reading only (open it for writing to have it rebuilt).
DbfStatus FindInBbsTable(BbsTable& table, std::string_view indexName, std::string_view prefix,
                         const NdxMatch* after, size_t limit, std::vector<NdxMatch>& out);

// The table-layer operations on the BBS table (see platform/dbase/dbf_table.h). Each gives
// back the table layer's status; a failure is kept in the table's errors for the report.
inline DbfStatus GetRec(BbsTable& t, int32_t n) {
    return GetRec(t.dbf, n);
}
inline std::string FieldGet(BbsTable& t, std::string_view name) {
    return FieldGet(t.dbf, name);
}
inline DbfStatus FieldPut(BbsTable& t, std::string_view name, std::string_view text) {
    return FieldPut(t.dbf, name, text);
}
inline DbfStatus AppendRec(BbsTable& t) {
    return AppendRec(t.dbf);
}
inline DbfStatus PutRec(BbsTable& t, int32_t n) {
    return PutRec(t.dbf, n);
}
inline DbfStatus DeleteRec(BbsTable& t) {
    return DeleteRec(t.dbf);
}
inline DbfStatus Pack(BbsTable& t) {
    return Pack(t.dbf);
}
inline DbfStatus IndexOn(BbsTable& t, std::string_view indexName, std::string_view expression) {
    return IndexOn(t.dbf, indexName, expression);
}
inline int32_t RecordCount(const BbsTable& t) {
    return RecordCount(t.dbf);
}
inline int32_t RecNo(const BbsTable& t) {
    return RecNo(t.dbf);
}
inline bool AtEof(const BbsTable& t) {
    return AtEof(t.dbf);
}

// The eight fields of the record in the buffer, at full width.
BbsEntry ReadBbsEntry(BbsTable& table);
// Puts the eight fields into the buffer (each cut to its width).
[[nodiscard]] DbfStatus WriteBbsEntry(BbsTable& table, const BbsEntry& entry);
