// The table operations of the door at 1,000 to 100,000 boards, against a plain
// sequential copy of the same table file as the baseline of the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "app/bbs_table.h"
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

// The export's walk: every field of every record into lines of text, written to a file.
void BM_ExportScan(benchmark::State& state) {
    EnterTable(state);
    BbsTable table;
    for (auto _ : state) {
        FILE* out = std::fopen("DALK.TXT", "w");
        if (out == nullptr || !OpenBbsTable(table, DbfAccess::Read)) break;
        std::string text;
        for (DbfStatus r = GetRec(table, kDbfFirst); r == DbfStatus::Ok && !AtEof(table);
             r = GetRec(table, kDbfNext)) {
            const BbsEntry e = ReadBbsEntry(table);
            text.clear();
            for (const std::string* f : {&e.name, &e.location, &e.sysop, &e.maxBaud, &e.mdmEquip,
                                         &e.phoneNr, &e.otherInfo, &e.fidoAddr}) {
                text += "Field.......: ";
                text += *f;
                text += '\n';
            }
            text += std::string(75, '-') + "\n";
            std::fwrite(text.data(), 1, text.size(), out);
        }
        (void)CloseBbsTable(table);
        std::fclose(out);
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

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CopyTableFile)->Apply(Sizes);
BENCHMARK(BM_ReadAllRecords)->Apply(Sizes);
BENCHMARK(BM_ExportScan)->Apply(Sizes);
BENCHMARK(BM_RebuildIndexes)->Apply(Sizes);
BENCHMARK(BM_Pack)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
