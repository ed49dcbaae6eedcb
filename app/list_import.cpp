// dalk --import: boards from another list added to the node's list.
#include "app/list_import.h"

#include <algorithm>
#include <unordered_set>

#include "app/journal.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr size_t kJournalChunk = 64 * 1024;
// Adds beyond this many in one run go in without the index upkeep of each, and the three
// indexes are rebuilt once at the end: the same indexes, at a fraction of the cost.
constexpr int64_t kKeptByChange = 1000;
constexpr int64_t kRebuildShare = 50;

std::string Printable(std::string_view cp437) {
    std::string out;
    Cp437TextToUtf8(TextVisible(TextTrimBlanks(cp437)), out);
    return out;
}

void Report(std::string& report, int64_t line, std::string_view what, std::string_view name,
            std::string_view why) {
    report += "line " + std::to_string(line) + ": " + std::string(what);
    if (!name.empty()) report += " \"" + Printable(name) + "\"";
    report += ": " + std::string(why) + "\n";
}

bool FlushJournal(std::string& lines, std::string& report) {
    if (lines.empty()) return true;
    std::string why;
    const bool ok = FilesAppendLine(kJournalFile, lines, why);
    if (!ok) report += "The boards were added, but not journaled: " + why + "\n";
    lines.clear();
    return ok;
}

}  // namespace

ImportSummary ImportRows(ListReader& reader, std::unordered_set<std::string>& onList,
                         std::string& report) {
    ImportSummary sum;
    ListRow row;
    while (ListReadRow(reader, row)) {
        if (!row.fault.empty()) {
            ++sum.refused;
            Report(report, row.line, "refused", row.entry.name, row.fault);
        } else if (!onList.insert(ImportBoardKey(row.entry.name, row.entry.phoneNr)).second) {
            ++sum.skipped;
            Report(report, row.line, "skipped", row.entry.name, "already on the list");
        } else {
            ++sum.added;
        }
    }
    return sum;
}

std::string ImportBoardKey(std::string_view name, std::string_view phone) {
    std::string key(TextTrimBlanks(name));
    key.push_back('\0');
    key += TextTrimBlanks(phone);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return key;
}

// The keys of the boards on the open table's list.
std::unordered_set<std::string> KeysOnList(BbsTable& table) {
    std::unordered_set<std::string> onList;
    const DbfField* name = DbfFindField(table.dbf, kFieldName);
    const DbfField* phone = DbfFindField(table.dbf, kFieldPhoneNr);
    for (DbfStatus r = GetRec(table, kDbfFirst); r == DbfStatus::Ok && !AtEof(table);
         r = GetRec(table, kDbfNext)) {
        if (Deleted(table.dbf)) continue;
        const char* rec = reinterpret_cast<const char*>(table.dbf.record.data());
        onList.insert(
            ImportBoardKey({rec + name->offset, name->width}, {rec + phone->offset, phone->width}));
    }
    return onList;
}

ImportSummary ListImport(BbsTable& table, ListReader& reader, bool dryRun, std::string& report) {
    ImportSummary sum;
    const bool exists = FilesAnyExists(kBbsTableFile);
    if (dryRun) {
        // Nothing is changed: the list as it is now (none yet: an empty one), then the file.
        std::unordered_set<std::string> onList;
        if (exists) {
            if (!OpenBbsTable(table, DbfAccess::Read)) {
                sum.tableFailed = true;
                return sum;
            }
            onList = KeysOnList(table);
            (void)CloseBbsTable(table);
            if (BbsTableFailed(table)) {
                sum.tableFailed = true;
                return sum;
            }
        }
        return ImportRows(reader, onList, report);
    }
    // A node without a list yet gets the door's new table.
    if ((!exists && CreateBbsTable(table) != DbfStatus::Ok) ||
        !OpenBbsTable(table, DbfAccess::Write)) {
        sum.tableFailed = true;
        return sum;
    }
    std::unordered_set<std::string> onList = KeysOnList(table);
    const int64_t byChange = std::max(kKeptByChange, int64_t{RecordCount(table)} / kRebuildShare);
    bool rebuild = false;
    bool journaled = true;
    std::string journal;
    const std::string time = ClockLocalIso8601();
    ListRow row;
    while (!BbsTableFailed(table) && ListReadRow(reader, row)) {
        if (!row.fault.empty()) {
            ++sum.refused;
            Report(report, row.line, "refused", row.entry.name, row.fault);
            continue;
        }
        if (!onList.insert(ImportBoardKey(row.entry.name, row.entry.phoneNr)).second) {
            ++sum.skipped;
            Report(report, row.line, "skipped", row.entry.name, "already on the list");
            continue;
        }
        rebuild = rebuild || sum.added >= byChange;
        if (WriteBbsEntry(table, row.entry) != DbfStatus::Ok ||
            (rebuild ? AppendRec(table) : AppendBbsEntry(table)) != DbfStatus::Ok) {
            break;
        }
        ++sum.added;
        journal +=
            JournalLine(time, JournalAction::kAdd, RecNo(table), {}, ReadBbsEntry(table), "import");
        journal.push_back('\n');
        if (journal.size() >= kJournalChunk && journaled) journaled = FlushJournal(journal, report);
    }
    if (rebuild && !BbsTableFailed(table)) (void)RebuildIndexes(table);
    if (journaled) (void)FlushJournal(journal, report);
    (void)CloseBbsTable(table);
    sum.tableFailed = BbsTableFailed(table);
    return sum;
}
