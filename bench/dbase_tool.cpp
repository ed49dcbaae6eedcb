// Writes and works on BBS tables from the command line:
//   dbase_tool create DIR N    DALK.DBF with N made-up boards and its three indexes
//   dbase_tool index DIR       rebuilds the three indexes
//   dbase_tool pack DIR K      marks every K-th record deleted, then packs and re-indexes
// Each command prints its peak memory (kilobytes) on standard output.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/bbs_table.h"
#include "bench/bbs_boards.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: dbase_tool create DIR N | index DIR | pack DIR K\n");
    return 2;
}

// Prints the table layer's first error; the tool's exit code then says it failed.
int Failed(const BbsTable& table) {
    if (table.dbf.errors.empty()) return 0;
    const DbfError& e = table.dbf.errors.front();
    std::fprintf(stderr, "dBase error %d: %s: %s\n", e.number, e.message.c_str(), e.detail.c_str());
    return 1;
}

int Pack(int every) {
    BbsTable table;
    if (!OpenBbsTable(table, DbfAccess::Write)) return Failed(table);
    bool ok = true;
    for (int32_t n = every; n <= RecordCount(table) && ok; n += every) {
        ok = GetRec(table, n) == DbfStatus::Ok && DeleteRec(table) == DbfStatus::Ok;
    }
    ok = ok && Pack(table) == DbfStatus::Ok && RebuildIndexes(table) == DbfStatus::Ok;
    (void)CloseBbsTable(table);
    return Failed(table);
}

int Index() {
    BbsTable table;
    if (OpenBbsTable(table, DbfAccess::Write)) {
        (void)RebuildIndexes(table);
        (void)CloseBbsTable(table);
    }
    return Failed(table);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    if (chdir(argv[2]) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    if (std::strcmp(argv[1], "create") == 0 && argc == 4) {
        if (!WriteBoards(static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)))) return 1;
    } else if (std::strcmp(argv[1], "index") == 0 && argc == 3) {
        return Index();
    } else if (std::strcmp(argv[1], "pack") == 0 && argc == 4) {
        return Pack(std::atoi(argv[3]));
    } else {
        return Usage();
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak %ld kB\n", usage.ru_maxrss);
    return 0;
}
