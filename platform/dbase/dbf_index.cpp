// IndexOn: an NDX index over one character field, written beside the table.
#include <cctype>

#include "platform/dbase/dbf_io.h"
#include "platform/dbase/dbf_table.h"
#include "platform/dbase/ndx_format.h"
#include "platform/dbase/ndx_writer.h"

namespace {

// Strips spaces only, not tabs. The result is a view into the caller's text, which must outlive
// it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

// Turns an index name and expression into a field number and file path without touching the disk.
// Apart from surrounding spaces, the expression must be just the name of a character field no
// wider than an NDX key allows. A slash in the name is refused, which keeps the index in the
// table's directory.
DbfStatus DbfIndexTarget(DbfTable& t, std::string_view indexName, std::string_view expression,
                         DbfIndexPlace& place) {
    std::string_view fieldName = Trim(expression);
    const DbfField* f = DbfFindField(t, fieldName);
    if (f == nullptr || f->type != 'C' || f->width > kNdxMaxKeyLength || indexName.empty() ||
        indexName.find('/') != std::string_view::npos) {
        return DbfFail(t, DbfStatus::BadExpression,
                       std::string(indexName) + ": " + std::string(expression));
    }
    place.fieldIndex = static_cast<int>(f - t.fields.data());
    place.expression = std::string(fieldName);
    size_t slash = t.path.rfind('/');
    // The slash stays in dir: table "data/USERS.DBF" with index "BYNAME" gives "data/BYNAME.NDX".
    std::string dir = slash == std::string::npos ? std::string() : t.path.substr(0, slash + 1);
    place.path = dir + std::string(indexName) + ".NDX";
    return DbfStatus::Ok;
}

DbfStatus IndexOn(DbfTable& t, std::string_view indexName, std::string_view expression) {
    if (t.fd < 0) return DbfStatus::NotOpen;
    // Closed before the other checks, so a refused or failed IndexOn also leaves the table without
    // its former index.
    NdxCursorClose(t.index);
    if (t.access != DbfAccess::Write) return DbfFail(t, DbfStatus::NotWritable, t.name);
    DbfIndexPlace place;
    if (DbfStatus s = DbfIndexTarget(t, indexName, expression, place); s != DbfStatus::Ok) {
        return s;
    }
    const int fieldIndex = place.fieldIndex;
    const std::string& path = place.path;
    if (DbfStatus s = NdxBuild(t, fieldIndex, path, place.expression); s != DbfStatus::Ok) {
        return s;
    }
    if (NdxCursorOpen(t.index, path) != DbfStatus::Ok) return DbfFailIo(t, false, path);
    t.index.fieldIndex = static_cast<uint16_t>(fieldIndex);
    uint32_t first = 0;
    if (DbfStatus s = NdxFirst(t.index, first); s != DbfStatus::Ok) {
        NdxCursorClose(t.index);
        return DbfFail(t, s, path);
    }
    // Record number 0 means the index has no entries: the table stands at end of file with no
    // current record.
    if (first == 0) {
        t.recNo = 0;
        t.atEof = true;
        return DbfStatus::Ok;
    }
    return DbfReadRecord(t, first);
}
