// dalk --import: boards from another list added to the node's list.
#include "app/list_import.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/journal.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Boards appended without a commit of their own go into the table together, this many at
// a time, and then their journal lines (a few MiB of them): each commit pays its syncs.
constexpr int64_t kBoardsPerCommit = 8192;
// Adds beyond a number in one run go in without the index upkeep of each, and the three
// indexes are rebuilt once at the end: the same indexes, at a fraction of the cost. An add
// kept by change is a commit of its own, which pays its syncs (8 with DALK_SYNC=full, about
// a millisecond; 20 times less without them), while a rebuild costs some microseconds a
// board: the number is where the two meet, a thousandth of the list with syncs (at least 8),
// a fiftieth without (at least 1,000).
int64_t KeptByChange(const BbsTable& table, int64_t boards) {
    if (table.sync == TableSync::Off) return std::max<int64_t>(1000, boards / 50);
    return std::max<int64_t>(8, boards / 1000);
}

std::string Printable(std::string_view cp437) {
    std::string out;
    Cp437TextToUtf8(TextVisible(TextTrimBlanks(cp437)), out);
    return out;
}

using ReportLine = void (*)(std::string_view line);

void Report(ReportLine report, int64_t line, std::string_view what, std::string_view name,
            std::string_view why) {
    std::string text = "line " + std::to_string(line) + ": " + std::string(what);
    if (!name.empty()) text += " \"" + Printable(name) + "\"";
    report(text + ": " + std::string(why) + "\n");
}

// The journal lines of the boards added and not yet written; after a failure to write
// them the sysop is told once and no more are gathered.
struct Journal {
    ReportLine report;
    std::string lines;
    std::vector<size_t> starts;  // where each line not yet written starts in lines
    bool failed = false;

    void Add(const std::string& time, BbsTable& table) {
        if (failed) return;
        starts.push_back(lines.size());
        lines +=
            JournalLine(time, JournalAction::kAdd, RecNo(table), {}, ReadBbsEntry(table), "import");
        lines.push_back('\n');
    }
    // Takes back the lines of the last n boards (they were not stored).
    void DropLast(size_t n) {
        n = std::min(n, starts.size());
        if (n == 0) return;
        lines.resize(starts[starts.size() - n]);
        starts.resize(starts.size() - n);
    }
    void Flush() {
        starts.clear();
        if (lines.empty()) return;
        std::string why;
        if (!FilesAppendLine(kJournalFile, lines, why)) {
            report("The boards were added, but not journaled: " + why + "\n");
            failed = true;
        }
        lines.clear();
    }
};

}  // namespace

std::string ImportBoardKey(std::string_view name, std::string_view phone) {
    std::string key(TextTrimBlanks(name));
    key.push_back('\0');
    key += TextTrimBlanks(phone);
    std::transform(key.begin(), key.end(), key.begin(), TextLower);
    return key;
}

namespace {

// The boards on the list, by the hash of their key (name and phone, ImportBoardKey) with
// their record numbers: a few bytes a board, where the keys themselves would take tens. A
// hash that matches is checked against the record, so two keys of one hash stay apart. A
// dry run's boards from the file, which reach no record, are kept by their keys.
struct BoardsOnList {
    const DbfField* name = nullptr;
    const DbfField* phone = nullptr;
    std::unordered_multimap<uint64_t, uint32_t> records;
    std::unordered_set<std::string> notWritten;
};

uint64_t HashOf(const std::string& key) {
    return std::hash<std::string>{}(key);
}

// The key of the record in the table's buffer.
std::string RecordKey(const BbsTable& table, const BoardsOnList& on) {
    const char* rec = reinterpret_cast<const char*>(table.dbf.record.data());
    return ImportBoardKey({rec + on.name->offset, on.name->width},
                          {rec + on.phone->offset, on.phone->width});
}

void ReadBoardsOnList(BbsTable& table, BoardsOnList& on) {
    on.name = DbfFindField(table.dbf, kFieldName);
    on.phone = DbfFindField(table.dbf, kFieldPhoneNr);
    on.records.reserve(static_cast<size_t>(RecordCount(table)));
    for (DbfStatus r = GetRec(table, kDbfFirst); r == DbfStatus::Ok && !AtEof(table);
         r = GetRec(table, kDbfNext)) {
        if (!Deleted(table.dbf)) {
            on.records.emplace(HashOf(RecordKey(table, on)), static_cast<uint32_t>(RecNo(table)));
        }
    }
}

// The board of that key is on the list already (reads the records whose key has its hash).
bool OnList(BbsTable& table, BoardsOnList& on, const std::string& key) {
    if (on.notWritten.count(key) != 0) return true;
    const auto [first, last] = on.records.equal_range(HashOf(key));
    for (auto it = first; it != last; ++it) {
        if (GetRec(table, static_cast<int32_t>(it->second)) == DbfStatus::Ok &&
            RecordKey(table, on) == key) {
            return true;
        }
    }
    return false;
}

}  // namespace

ImportSummary ListImport(BbsTable& table, ListReader& reader, bool dryRun, ReportLine report) {
    ImportSummary sum;
    const bool exists = FilesAnyExists(kBbsTableFile);
    // A node without a list yet gets the door's new table; a dry run an empty list.
    if (!exists && !dryRun && CreateBbsTable(table) != DbfStatus::Ok) {
        sum.tableFailed = true;
        return sum;
    }
    const bool open = exists || !dryRun;
    if (open && !OpenBbsTable(table, dryRun ? DbfAccess::Read : DbfAccess::Write)) {
        sum.tableFailed = true;
        return sum;
    }
    BoardsOnList on;
    if (open) ReadBoardsOnList(table, on);
    const int64_t byChange = KeptByChange(table, RecordCount(table));
    bool rebuild = false;
    Journal journal{report, {}, {}, false};
    int64_t pending = 0;     // boards appended since the last commit
    int64_t batchStart = 0;  // the record count at that commit
    // The commit of the boards appended since the last one; then their journal lines.
    // Those not in the table (a failed append or commit takes the engine back to the last
    // commit) are taken off the count and out of the journal. False when any was lost.
    const auto commit = [&] {
        (void)DbfCommit(table.dbf);
        const int64_t kept = std::max<int64_t>(0, int64_t{RecordCount(table)} - batchStart);
        const int64_t lost = std::max<int64_t>(0, pending - kept);
        sum.added -= lost;
        journal.DropLast(static_cast<size_t>(lost));
        pending = 0;
        batchStart = RecordCount(table);
        journal.Flush();
        return lost == 0;
    };
    const std::string time = ClockLocalIso8601();
    ListRow row;
    while (!BbsTableFailed(table) && ListReadRow(reader, row)) {
        if (!row.fault.empty()) {
            ++sum.refused;
            Report(report, row.line, "refused", row.entry.name, row.fault);
            continue;
        }
        std::string key = ImportBoardKey(row.entry.name, row.entry.phoneNr);
        if (open && OnList(table, on, key)) {
            ++sum.skipped;
            Report(report, row.line, "skipped", row.entry.name, "already on the list");
            continue;
        }
        if (dryRun) {
            if (!on.notWritten.insert(std::move(key)).second) {
                ++sum.skipped;
                Report(report, row.line, "skipped", row.entry.name, "already on the list");
            } else {
                ++sum.added;
            }
            continue;
        }
        rebuild = rebuild || sum.added >= byChange;
        // A new board starts from a blank record, as the door's add does: the buffer holds
        // whatever record was read last (one marked deleted, too).
        std::fill(table.dbf.record.begin(), table.dbf.record.end(), ' ');
        if (WriteBbsEntry(table, row.entry) != DbfStatus::Ok) break;
        if (!rebuild) {
            // An add of its own, as the door's: its line goes out right after its commit.
            const DbfStatus added = AppendBbsEntry(table, [&] {
                journal.Add(time, table);
                journal.Flush();
            });
            if (added != DbfStatus::Ok) break;
            ++sum.added;
        } else {
            if (pending == 0) batchStart = RecordCount(table);
            if (AppendRec(table) != DbfStatus::Ok) break;
            ++sum.added;
            ++pending;
            journal.Add(time, table);
        }
        on.records.emplace(HashOf(key), static_cast<uint32_t>(RecNo(table)));
        if (pending >= kBoardsPerCommit && !commit()) break;
    }
    // The boards appended since the last commit are stored (also when a later one failed),
    // then journaled; then the indexes are made again in one rebuild.
    if (pending > 0) (void)commit();
    if (!dryRun && rebuild && !BbsTableFailed(table)) (void)RebuildIndexes(table);
    if (open) (void)CloseBbsTable(table);
    sum.tableFailed = BbsTableFailed(table);
    return sum;
}
