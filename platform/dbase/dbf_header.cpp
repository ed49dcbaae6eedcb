// The dBase III table file, little-endian:
//
//   OFFSET          SIZE  MEANING
//   0               1     version: 0x03 table, 0x83 table with memo file
//   1               3     date of last update: year - 1900, month, day
//   4               4     number of records
//   8               2     header length: 32 + 32 x fields + 1 (some writers add more)
//   10              2     record length: 1 + the field widths
//   12              20    reserved
//   32              32xN  field descriptors, then the byte 0x0D
//   headerLength    ...   records, record n at headerLength + recordLength x (n - 1)
//   after the last  1     0x1A end-of-file mark (optional on reading)
//
// A field descriptor:
//
//   OFFSET  SIZE  MEANING
//   0       11    name, ended by a 0 byte (bytes after it are not part of the name)
//   11      1     type: C, N, D, L, M
//   12      4     data address (not read)
//   16      1     width
//   17      1     decimal count
//   18      14    reserved, work area, set-fields flag
//
// A record: the deletion flag (space live, "*" deleted), then the fields in order.
#include "platform/dbase/dbf_header.h"

#include "platform/dbase/byte_order.h"
#include "platform/dbase/dbf_types.h"

namespace {

DbfStatus Damaged(std::string& where, std::string text) {
    where = std::move(text);
    return DbfStatus::Corrupt;
}

}  // namespace

DbfStatus DbfParsePrefix(const uint8_t* data, size_t size, DbfHeader& out, std::string& where) {
    if (size < kDbfPrefixSize) {
        return Damaged(where,
                       "file of " + std::to_string(size) + " bytes is shorter than a header");
    }
    out.version = data[0];
    if (out.version != 0x03 && out.version != 0x83) return DbfStatus::NotDbase;
    out.recordCount = LeGet32(data + 4);
    out.headerLength = LeGet16(data + 8);
    out.recordLength = LeGet16(data + 10);
    if (out.headerLength < kDbfPrefixSize + kDbfDescriptorSize + 1) {
        return Damaged(where, "header byte 8: header length " + std::to_string(out.headerLength) +
                                  " leaves no room for a field");
    }
    if (out.recordLength < 2) {
        return Damaged(where, "header byte 10: record length " + std::to_string(out.recordLength) +
                                  " holds no field");
    }
    if (out.recordCount > 0x7FFFFFFFu) {
        return Damaged(where, "header byte 4: record count " + std::to_string(out.recordCount));
    }
    return DbfStatus::Ok;
}

DbfStatus DbfParseHeader(const uint8_t* data, size_t size, uint64_t fileSize, DbfHeader& out,
                         std::string& where) {
    DbfStatus s = DbfParsePrefix(data, size, out, where);
    if (s != DbfStatus::Ok) return s;
    if (size < out.headerLength || fileSize < out.headerLength) {
        return Damaged(where, "header length " + std::to_string(out.headerLength) +
                                  " is longer than the file of " + std::to_string(fileSize) +
                                  " bytes");
    }
    out.fields.clear();
    size_t pos = kDbfPrefixSize;
    uint32_t offset = 1;
    while (pos < out.headerLength && data[pos] != kDbfHeaderEnd) {
        std::string at = "field descriptor at byte " + std::to_string(pos);
        if (pos + kDbfDescriptorSize > out.headerLength) {
            return Damaged(where,
                           at + " runs past the header length " + std::to_string(out.headerLength));
        }
        const uint8_t* d = data + pos;
        DbfField f;
        size_t len = 0;
        while (len < 11 && d[len] != 0) ++len;
        f.name.assign(reinterpret_cast<const char*>(d), len);
        f.type = static_cast<char>(d[11]);
        f.width = d[16];
        f.decimals = d[17];
        f.offset = static_cast<uint16_t>(offset);
        if (len == 0) return Damaged(where, at + " has no name");
        if (f.width == 0) return Damaged(where, at + " has width 0");
        offset += f.width;
        if (offset > out.recordLength) {
            return Damaged(where, at + ": the fields are longer than the record length " +
                                      std::to_string(out.recordLength));
        }
        out.fields.push_back(std::move(f));
        pos += kDbfDescriptorSize;
    }
    if (pos >= out.headerLength) {
        return Damaged(where, "no end-of-header mark 0x0D within the header length " +
                                  std::to_string(out.headerLength));
    }
    if (out.fields.empty()) return Damaged(where, "the header has no field descriptor");
    if (offset != out.recordLength) {
        return Damaged(where, "header byte 10: record length " + std::to_string(out.recordLength) +
                                  " but the fields take " + std::to_string(offset));
    }
    uint64_t need = out.headerLength + static_cast<uint64_t>(out.recordLength) * out.recordCount;
    if (fileSize < need) {
        return Damaged(where, "header byte 4: " + std::to_string(out.recordCount) +
                                  " records need " + std::to_string(need) +
                                  " bytes, the file has " + std::to_string(fileSize));
    }
    return DbfStatus::Ok;
}
