// The table operations of the door at 1,000 to 1,000,000 boards, against a plain
// sequential copy of the same table file as the baseline of the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/bbs_table.h"
#include "app/list_output.h"
#include "bench/bbs_boards.h"

namespace {

const std::string& BenchRoot() {
    static const std::string root = [] {
        char templ[] = "/tmp/dalk-bench-XXXXXX";
        return std::string(mkdtemp(templ));
    }();
    return root;
}

// A directory holding DALK.DBF with n boards and its indexes, made once per run.
const std::string& TableDir(uint32_t n) {
    static std::map<uint32_t, std::string> dirs;
    auto it = dirs.find(n);
    if (it != dirs.end()) return it->second;
    std::string dir = BenchRoot() + "/" + std::to_string(n);
    mkdir(dir.c_str(), 0755);
    if (chdir(dir.c_str()) == 0 && !WriteBoards(n)) std::abort();
    return dirs[n] = dir;
}

bool TrimmedEqual(std::string stored, const std::string& text) {
    stored.erase(stored.find_last_not_of(' ') + 1);
    return stored == text;
}

void EnterTable(benchmark::State& state) {
    if (chdir(TableDir(static_cast<uint32_t>(state.range(0))).c_str()) != 0) {
        state.SkipWithError("no table directory");
    }
}

// Copies a whole file with 64 KiB reads and writes; the bytes copied.
size_t CopyFile(const char* from, const char* to) {
    int in = open(from, O_RDONLY);
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char buf[64 * 1024];
    size_t total = 0;
    for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0; total += static_cast<size_t>(n)) {
        if (write(out, buf, static_cast<size_t>(n)) != n) break;
    }
    close(in);
    close(out);
    return total;
}

void BM_CopyTableFile(benchmark::State& state) {
    EnterTable(state);
    size_t bytes = 0;
    for (auto _ : state) bytes += CopyFile("DALK.DBF", "COPY.DBF");
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_ReadAllRecords(benchmark::State& state) {
    EnterTable(state);
    BbsTable table;
    for (auto _ : state) {
        if (!OpenBbsTable(table, DbfAccess::Read)) break;
        int32_t seen = 0;
        for (DbfStatus r = GetRec(table, kDbfFirst); r == DbfStatus::Ok && !AtEof(table);
             r = GetRec(table, kDbfNext))
            ++seen;
        (void)CloseBbsTable(table);
        benchmark::DoNotOptimize(seen);
    }
}

// The export as the door writes DALK.TXT (and dalk --export its other formats): every
// board from the record bytes into a buffer, to a new file renamed over the old one.
void BM_ExportScan(benchmark::State& state) {
    EnterTable(state);
    BbsTable table;
    for (auto _ : state) {
        ListWriter writer;
        writer.format = static_cast<ListFormat>(state.range(1));
        ListOutput out;
        out.path = "EXPORT.OUT";
        if (ListWriteTable(table, writer, out) != ListOutcome::kWritten) {
            state.SkipWithError("export failed");
        }
    }
}

void BM_RebuildIndexes(benchmark::State& state) {
    EnterTable(state);
    BbsTable table;
    for (auto _ : state) {
        if (!OpenBbsTable(table, DbfAccess::Write)) break;
        (void)RebuildIndexes(table);
        (void)CloseBbsTable(table);
    }
}

// Packs a copy of the table in which every tenth record is marked deleted.
void BM_Pack(benchmark::State& state) {
    EnterTable(state);
    const std::string dir = TableDir(static_cast<uint32_t>(state.range(0))) + "-pack";
    mkdir(dir.c_str(), 0755);
    CopyFile("DALK.DBF", (dir + "/MARKED.DBF").c_str());
    if (chdir(dir.c_str()) != 0) return state.SkipWithError("no pack directory");
    BbsTable table;
    CopyFile("MARKED.DBF", "DALK.DBF");
    if (!OpenBbsTable(table, DbfAccess::Write)) return state.SkipWithError("no table");
    for (int32_t n = 10; n <= RecordCount(table); n += 10) {
        (void)GetRec(table, n);
        (void)DeleteRec(table);
    }
    (void)CloseBbsTable(table);
    CopyFile("DALK.DBF", "MARKED.DBF");
    for (auto _ : state) {
        state.PauseTiming();
        CopyFile("MARKED.DBF", "DALK.DBF");
        state.ResumeTiming();
        if (!OpenBbsTable(table, DbfAccess::Write)) break;
        (void)Pack(table);
        (void)CloseBbsTable(table);
    }
}

// One add as the door makes it: open, the new board, its keys into the three indexes, close.
void BM_AddBoard(benchmark::State& state) {
    EnterTable(state);
    BbsTable table;
    for (auto _ : state) {
        if (!OpenBbsTable(table, DbfAccess::Write)) break;
        (void)WriteBbsEntry(table, MakeBoard(static_cast<uint32_t>(RecordCount(table)) + 1));
        if (AppendBbsEntry(table) != DbfStatus::Ok) state.SkipWithError("add failed");
        (void)CloseBbsTable(table);
    }
}

// One edit of name, phone and address: each index moves the board's key. The edits run on
// from one repetition and one size to the next (the counter outlives the call), so that
// every edit writes fields the board does not hold yet; an edit that would change nothing
// fails the benchmark instead of timing a no-op.
void BM_EditBoard(benchmark::State& state) {
    EnterTable(state);
    BbsTable table;
    static uint32_t edits = 0;
    for (auto _ : state) {
        if (!OpenBbsTable(table, DbfAccess::Write)) break;
        const uint32_t count = static_cast<uint32_t>(RecordCount(table));
        const uint32_t i = ++edits;
        const int32_t n = 1 + static_cast<int32_t>((i * 2654435761u) % count);
        (void)GetRec(table, n);
        const BbsEntry other = MakeBoard(count + i);
        if (TrimmedEqual(FieldGet(table, kFieldName), other.name) &&
            TrimmedEqual(FieldGet(table, kFieldPhoneNr), other.phoneNr)) {
            state.SkipWithError("an edit that changes nothing");
        }
        (void)FieldPut(table, kFieldName, other.name);
        (void)FieldPut(table, kFieldPhoneNr, other.phoneNr);
        (void)FieldPut(table, kFieldFidoAddr, other.fidoAddr);
        if (PutBbsEntry(table, n) != DbfStatus::Ok) state.SkipWithError("edit failed");
        (void)CloseBbsTable(table);
    }
    state.counters["edits"] = static_cast<double>(edits);
}

// One delete as the door makes it: the record marked, the table packed, the indexes
// renumbered. The board goes from the middle of the table.
void BM_DeleteBoard(benchmark::State& state) {
    EnterTable(state);
    BbsTable table;
    for (auto _ : state) {
        if (!OpenBbsTable(table, DbfAccess::Write)) break;
        (void)GetRec(table, RecordCount(table) / 2);
        if (DeleteBbsEntry(table) != DbfStatus::Ok) state.SkipWithError("delete failed");
        (void)CloseBbsTable(table);
    }
}

// The first screen (20 boards) of a find by name in any letter case, table opened and
// closed as for the door.
void BM_FindByName(benchmark::State& state) {
    EnterTable(state);
    BbsTable table;
    std::vector<NdxMatch> found;
    for (auto _ : state) {
        found.clear();
        if (FindBbsEntries(table, "NAME", "board 12", nullptr, 20, found) != DbfStatus::Ok) {
            state.SkipWithError("find failed");
        }
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["found"] = static_cast<double>(found.size());
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

// Sizes for the changes of one board, to a million boards.
void ChangeSizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CopyTableFile)->Apply(Sizes)->Arg(1000000);
BENCHMARK(BM_ReadAllRecords)->Apply(Sizes);
BENCHMARK(BM_ExportScan)
    ->ArgsProduct({{1000, 10000, 100000},
                   {int(ListFormat::kTxt), int(ListFormat::kCsv), int(ListFormat::kJson),
                    int(ListFormat::kHtml)}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildIndexes)->Apply(Sizes);
BENCHMARK(BM_Pack)->Apply(Sizes);
BENCHMARK(BM_AddBoard)->Apply(ChangeSizes);
BENCHMARK(BM_EditBoard)->Apply(ChangeSizes);
BENCHMARK(BM_FindByName)->Apply(ChangeSizes);
BENCHMARK(BM_DeleteBoard)->Apply(ChangeSizes);
BENCHMARK(BM_RebuildIndexes)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Runs the benchmarks, then removes the tables they made (a million boards take 300 MB).
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (chdir("/") == 0) {
        nftw(
            BenchRoot().c_str(),
            [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    return 0;
}
