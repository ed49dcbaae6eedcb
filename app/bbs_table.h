// The list of boards: DALK.DBF with NAME.NDX, PHONE.NDX and FIDO.NDX, and the table
// operations the listing door uses. Errors of the table layer are reported by that layer
// on the local console; the operations then have no effect, so callers add no handling.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "platform/dbase/dbf_indexed.h"
#include "platform/dbase/dbf_table.h"

constexpr const char* kBbsTableFile = "DALK.DBF";

// Field names and widths of a record, in record order.
constexpr const char* kFieldName = "NAME";
constexpr const char* kFieldLocation = "LOCATION";
constexpr const char* kFieldSysop = "SYSOP";
constexpr const char* kFieldMaxBaud = "MAXBAUD";
constexpr const char* kFieldMdmEquip = "MDM_EQUIP";
constexpr const char* kFieldPhoneNr = "PHONE_NR";
constexpr const char* kFieldOtherInfo = "OTHER_INFO";
constexpr const char* kFieldFidoAddr = "FIDO_ADDR";

constexpr int kWidthName = 35;
constexpr int kWidthLocation = 28;
constexpr int kWidthSysop = 30;
constexpr int kWidthMaxBaud = 5;
constexpr int kWidthMdmEquip = 40;
constexpr int kWidthPhoneNr = 15;
constexpr int kWidthOtherInfo = 40;
constexpr int kWidthFidoAddr = 12;

constexpr int kBbsRecordLength = 206;  // deletion flag + the eight fields
constexpr int kBbsHeaderLength = 289;  // 32 + 8 descriptors of 32 + the 0x0D
constexpr int kBbsImageLength = 496;   // header, the sample slot, the end-of-file mark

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

// The table object of the run; opened and closed around each action.
struct BbsTable {
    DbfTable dbf;
};

// Writes the image of an empty table to DALK.DBF (created or overwritten) and builds the
// three empty indexes. A file that cannot be written ends the program with a run-time error.
void CreateBbsTable(BbsTable& table);

// Opens DALK.DBF, locked for the whole action: shared for Read, exclusive for Write (an
// action that writes opens for Write). Returns false after a reported error; every
// operation on a table that did not open does nothing, reads give AtEof and empty fields.
bool OpenBbsTable(BbsTable& table, DbfAccess access);
// Writes date, record count and end-of-file mark when a record was written; unlocks.
void CloseBbsTable(BbsTable& table);
// Builds NAME.NDX on NAME, PHONE.NDX on PHONE_NR and FIDO.NDX on FIDO_ADDR, in this order.
void RebuildIndexes(BbsTable& table);

// Appends the buffer as a new record and adds its keys to the three indexes.
DbfStatus AppendBbsEntry(BbsTable& table);
// Writes the buffer over record n; an index moves the record's key when its field changed.
DbfStatus PutBbsEntry(BbsTable& table, int32_t n);
// Deletes record RecNo, packs the table and renumbers the three indexes in one pass each.
DbfStatus DeleteBbsEntry(BbsTable& table);
// Opens the table, finds up to `limit` boards whose field of the index (NAME, PHONE or
// FIDO) starts with prefix, in index order after `after` when given, and closes it again.
// Names match in any letter case. A missing or stale index is rebuilt first.
DbfStatus FindBbsEntries(BbsTable& table, std::string_view indexName, std::string_view prefix,
                         const NdxMatch* after, size_t limit, std::vector<NdxMatch>& out);

// The table-layer operations on the BBS table (see platform/dbase/dbf_table.h).
inline void GetRec(BbsTable& t, int32_t n) {
    (void)GetRec(t.dbf, n);
}
inline std::string FieldGet(BbsTable& t, std::string_view name) {
    return FieldGet(t.dbf, name);
}
inline void FieldPut(BbsTable& t, std::string_view name, std::string_view text) {
    (void)FieldPut(t.dbf, name, text);
}
inline void AppendRec(BbsTable& t) {
    (void)AppendRec(t.dbf);
}
inline void PutRec(BbsTable& t, int32_t n) {
    (void)PutRec(t.dbf, n);
}
inline void DeleteRec(BbsTable& t) {
    (void)DeleteRec(t.dbf);
}
inline void Pack(BbsTable& t) {
    (void)Pack(t.dbf);
}
inline void IndexOn(BbsTable& t, std::string_view indexName, std::string_view expression) {
    (void)IndexOn(t.dbf, indexName, expression);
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
void WriteBbsEntry(BbsTable& table, const BbsEntry& entry);

// Shows a table-layer error on the local console and waits for a local key.
void BbsTableReport(int number, std::string_view message, std::string_view detail);
