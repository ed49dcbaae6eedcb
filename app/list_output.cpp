// Writing a whole list out of the table.
#include "app/list_output.h"

#include "platform/clock.h"
#include "platform/command_io.h"

namespace {

// Streams the records not marked deleted through one buffer, which is emptied to standard output
// or the replacement file whenever it reaches kChunk. ListWriteTable opens and closes the table
// around ListWriteOpenTable, which finds the field places before it opens the output, so a table
// without them leaves the file untouched. Whichever output step fails puts its errno in out.error.
constexpr size_t kChunk = 256 * 1024;
constexpr const char* kPlainTitle = "Bulletin Board Systems";

bool Flush(ListOutput& out, ListBuffer& bytes) {
    if (out.path.empty()) {
        if (!CommandWriteStdout(bytes.Text(), out.error)) return false;
    } else {
        FileReplaceWrite(out.file, bytes.Text());
        if (out.file.error != 0) {
            out.error = out.file.error;
            return false;
        }
    }
    bytes.Clear();
    return true;
}

}  // namespace

ListOutcome ListWriteOpenTable(BbsTable& table, ListWriter& w, ListOutput& out) {
    if (!ListFindPlaces(table.dbf, w.places)) return ListOutcome::kTableFailed;
    if (!out.path.empty() && !FileReplaceOpen(out.file, out.path)) {
        out.error = out.file.error;
        return ListOutcome::kWriteFailed;
    }
    ListBuffer bytes;
    (void)bytes.Room(kChunk + 64 * 1024);
    ListWriteHead(w, bytes);
    bool ok = true;
    for (DbfStatus r = GetRec(table, kDbfFirst); ok && r == DbfStatus::Ok && !AtEof(table);
         r = GetRec(table, kDbfNext)) {
        if (Deleted(table.dbf)) continue;
        ListWriteBoard(w, RecNo(table), table.dbf.record.data(), bytes);
        // Tested after a whole board is in, so the buffer may pass 262,144 bytes by part of one
        // board; the extra 64 KiB asked for above leaves room for that.
        if (bytes.size >= kChunk) ok = Flush(out, bytes);
    }
    // The loop ends alike at the end of the table and on a failed read; without this check a list
    // cut short would replace the good file.
    if (ok && BbsTableFailed(table)) {
        if (!out.path.empty()) FileReplaceAbandon(out.file);
        return ListOutcome::kTableFailed;
    }
    if (ok) {
        ListWriteEnd(w, bytes);
        ok = Flush(out, bytes);
    }
    if (!out.path.empty()) {
        if (ok && !FileReplaceCommit(out.file)) {
            out.error = out.file.error;
            ok = false;
        } else if (!ok) {
            FileReplaceAbandon(out.file);
        }
    }
    return ok ? ListOutcome::kWritten : ListOutcome::kWriteFailed;
}

ListOutcome ListWriteTable(BbsTable& table, ListWriter& w, ListOutput& out) {
    if (!OpenBbsTable(table, DbfAccess::Read)) return ListOutcome::kTableFailed;
    const ListOutcome outcome = ListWriteOpenTable(table, w, out);
    (void)CloseBbsTable(table);
    return outcome;
}

ListPageInfo ListPageNow(const std::string& bbsName) {
    return {bbsName.empty() ? kPlainTitle : bbsName, ClockLocalIso8601()};
}
