#include "app/bbs_table.h"

#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dbase/dbf_write_file.h"
#include "platform/runtime_error.h"

namespace {

struct BbsFieldLayout {
    const char* name;  // as stored in the 11-byte name area
    uint8_t nameArea[11];
    int width;
};

// The fields in record order; PHONE_NR's name area carries two stray bytes after its 0.
const BbsFieldLayout kBbsFields[] = {
    {kFieldName, {'N', 'A', 'M', 'E'}, kWidthName},
    {kFieldLocation, {'L', 'O', 'C', 'A', 'T', 'I', 'O', 'N'}, kWidthLocation},
    {kFieldSysop, {'S', 'Y', 'S', 'O', 'P'}, kWidthSysop},
    {kFieldMaxBaud, {'M', 'A', 'X', 'B', 'A', 'U', 'D'}, kWidthMaxBaud},
    {kFieldMdmEquip, {'M', 'D', 'M', '_', 'E', 'Q', 'U', 'I', 'P'}, kWidthMdmEquip},
    {kFieldPhoneNr, {'P', 'H', 'O', 'N', 'E', '_', 'N', 'R', 0x00, 0x42, 0x00}, kWidthPhoneNr},
    {kFieldOtherInfo, {'O', 'T', 'H', 'E', 'R', '_', 'I', 'N', 'F', 'O'}, kWidthOtherInfo},
    {kFieldFidoAddr, {'F', 'I', 'D', 'O', '_', 'A', 'D', 'D', 'R'}, kWidthFidoAddr},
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

// The index files the table keeps, each over one field.
const DbfIndexSpec kBbsIndexSpecs[] = {
    {"NAME", kFieldName},
    {"PHONE", kFieldPhoneNr},
    {"FIDO", kFieldFidoAddr},
};

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Builds the 496-byte image of an empty table, byte for byte.
void BuildImage(uint8_t (&image)[kBbsImageLength]) {
    std::memset(image, 0, sizeof image);
    image[0] = 0x03;
    std::memcpy(image + 1, kImageDate, sizeof kImageDate);
    Put16(image + 8, kBbsHeaderLength);
    Put16(image + 10, kBbsRecordLength);
    int offset = 1;
    uint8_t* d = image + 32;
    for (const BbsFieldLayout& f : kBbsFields) {
        std::memcpy(d, f.nameArea, sizeof f.nameArea);
        d[11] = 'C';
        Put16(d + 12, static_cast<uint16_t>(12 + offset));
        Put16(d + 14, kDataAddressHigh);
        d[16] = static_cast<uint8_t>(f.width);
        d[20] = kWorkArea;
        offset += f.width;
        d += 32;
    }
    image[kBbsHeaderLength - 1] = 0x0D;
    uint8_t* slot = image + kBbsHeaderLength;
    std::memset(slot, ' ', kBbsRecordLength);
    slot[0] = kDbfEndOfFile;
    const std::string* values[] = {
        &kSampleEntry.name,      &kSampleEntry.location, &kSampleEntry.sysop,
        &kSampleEntry.maxBaud,   &kSampleEntry.mdmEquip, &kSampleEntry.phoneNr,
        &kSampleEntry.otherInfo, &kSampleEntry.fidoAddr,
    };
    offset = 1;
    for (size_t i = 0; i < 8; ++i) {
        std::memcpy(slot + offset, values[i]->data(), values[i]->size());
        offset += kBbsFields[i].width;
    }
    image[kBbsImageLength - 1] = kDbfEndOfFile;
}

DbfDate Today() {
    Date d = gClock.today();
    return DbfDate{d.year, d.month, d.day};
}

}  // namespace

void BbsTableReport(int number, std::string_view message, std::string_view detail) {
    ConsoleWriteText("\r\ndBase error " + std::to_string(number) + ": ");
    ConsoleWriteText(message);
    ConsoleWriteText("\r\n");
    ConsoleWriteText(detail);
    ConsoleWriteText("\r\nPress a key to continue\r\n");
    if (gConsole.present != nullptr) gConsole.present();
    bool keyboard = gConsole.inputFd != nullptr && gConsole.inputFd() >= 0;
    if (ConsoleKeyPressed() || keyboard) {
        if (ConsoleReadKey() == 0) (void)ConsoleReadKey();
    }
}

void CreateBbsTable(BbsTable& table) {
    uint8_t image[kBbsImageLength];
    BuildImage(image);
    if (!DbfWriteFile(kBbsTableFile, image, sizeof image)) {
        RuntimeError(RuntimeErrorFromErrno(errno, kRuntimeDiskWrite), kBbsTableFile);
    }
    if (OpenBbsTable(table, DbfAccess::Write)) {
        RebuildIndexes(table);
        CloseBbsTable(table);
    }
}

bool OpenBbsTable(BbsTable& table, DbfAccess access) {
    gDbaseReport = BbsTableReport;
    return DbfOpen(table.dbf, kBbsTableFile, access) == DbfStatus::Ok;
}

void CloseBbsTable(BbsTable& table) {
    (void)DbfClose(table.dbf, Today());
}

void RebuildIndexes(BbsTable& table) {
    for (const DbfIndexSpec& index : kBbsIndexSpecs) {
        IndexOn(table, index.indexName, index.expression);
    }
}

DbfStatus AppendBbsEntry(BbsTable& table) {
    return AppendRecIndexed(table.dbf, kBbsIndexSpecs);
}

DbfStatus PutBbsEntry(BbsTable& table, int32_t n) {
    return PutRecIndexed(table.dbf, n, kBbsIndexSpecs);
}

DbfStatus DeleteBbsEntry(BbsTable& table) {
    return DeleteRecIndexed(table.dbf, kBbsIndexSpecs);
}

DbfStatus FindBbsEntries(BbsTable& table, std::string_view indexName, std::string_view prefix,
                         const NdxMatch* after, size_t limit, std::vector<NdxMatch>& out) {
    const DbfIndexSpec* spec = nullptr;
    for (const DbfIndexSpec& s : kBbsIndexSpecs) {
        if (s.indexName == indexName) spec = &s;
    }
    if (spec == nullptr) return DbfStatus::BadExpression;
    const bool anyCase = spec->expression == kFieldName;
    DbfStatus s = DbfStatus::NotOpen;
    for (DbfAccess access : {DbfAccess::Read, DbfAccess::Write}) {
        if (!OpenBbsTable(table, access)) return DbfStatus::NotOpen;
        s = FindByPrefix(table.dbf, *spec, prefix, anyCase, after, limit, out);
        CloseBbsTable(table);
        if (s != DbfStatus::StaleIndex) break;
    }
    return s;
}

BbsEntry ReadBbsEntry(BbsTable& table) {
    BbsEntry e;
    e.name = FieldGet(table, kFieldName);
    e.location = FieldGet(table, kFieldLocation);
    e.sysop = FieldGet(table, kFieldSysop);
    e.maxBaud = FieldGet(table, kFieldMaxBaud);
    e.mdmEquip = FieldGet(table, kFieldMdmEquip);
    e.phoneNr = FieldGet(table, kFieldPhoneNr);
    e.otherInfo = FieldGet(table, kFieldOtherInfo);
    e.fidoAddr = FieldGet(table, kFieldFidoAddr);
    return e;
}

void WriteBbsEntry(BbsTable& table, const BbsEntry& e) {
    FieldPut(table, kFieldName, e.name);
    FieldPut(table, kFieldLocation, e.location);
    FieldPut(table, kFieldSysop, e.sysop);
    FieldPut(table, kFieldMaxBaud, e.maxBaud);
    FieldPut(table, kFieldMdmEquip, e.mdmEquip);
    FieldPut(table, kFieldPhoneNr, e.phoneNr);
    FieldPut(table, kFieldOtherInfo, e.otherInfo);
    FieldPut(table, kFieldFidoAddr, e.fidoAddr);
}
