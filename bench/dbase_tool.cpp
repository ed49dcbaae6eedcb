// Writes and works on BBS tables from the command line:
//   dbase_tool create DIR N    DALK.DBF with N made-up boards and its three indexes
//   dbase_tool index DIR       rebuilds the three indexes
//   dbase_tool pack DIR K      marks every K-th record deleted, then packs and re-indexes
//   dbase_tool add DIR N       N single adds of made-up boards, each as the door adds one
//   dbase_tool edit DIR N      N single edits (new name, phone and address), as the door
//   dbase_tool delete DIR N    N single deletes (each packs), as the door deletes a board
//   dbase_tool find DIR FIELD PREFIX   the boards whose NAME, PHONE or FIDO starts so
// Each command prints its peak memory (kilobytes) and its time on standard output; a
// command that fails prints the table layer's errors on standard error and exits with 1.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/bbs_table.h"
#include "bench/bbs_boards.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: dbase_tool create DIR N | index DIR | pack DIR K | add DIR N |"
                 " edit DIR N | delete DIR N | find DIR NAME|PHONE|FIDO PREFIX\n");
    return 2;
}

// Prints the table layer's errors; the tool's exit code then says it failed.
int Failed(const BbsTable& table) {
    for (const DbfError& e : table.dbf.errors) {
        std::fprintf(stderr, "dBase error %d: %s: %s\n", e.number, e.message.c_str(),
                     e.detail.c_str());
    }
    return table.dbf.errors.empty() ? 0 : 1;
}

// A failure that the table layer kept no error for.
int FailedWithout(const char* what) {
    std::fprintf(stderr, "dbase_tool: %s failed\n", what);
    return 1;
}

double Seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One change as the door makes it: open for writing, change, close. Prints why it failed.
bool Change(uint32_t i, char what) {
    BbsTable table;
    if (!OpenBbsTable(table, DbfAccess::Write)) {
        if (Failed(table) == 0) (void)FailedWithout("open");
        return false;
    }
    const int32_t count = RecordCount(table);
    DbfStatus s = DbfStatus::Ok;
    if (what == 'a' || count == 0) {
        s = WriteBbsEntry(table, MakeBoard(static_cast<uint32_t>(count) + 1));
        if (s == DbfStatus::Ok) s = AppendBbsEntry(table);
    } else {
        const int32_t n =
            1 + static_cast<int32_t>((i * 2654435761u) % static_cast<uint32_t>(count));
        s = GetRec(table, n);
        if (s != DbfStatus::Ok) {
        } else if (what == 'e') {
            const BbsEntry other = MakeBoard(static_cast<uint32_t>(count) + i + 1);
            s = FieldPut(table, kFieldName, other.name);
            if (s == DbfStatus::Ok) s = FieldPut(table, kFieldPhoneNr, other.phoneNr);
            if (s == DbfStatus::Ok) s = FieldPut(table, kFieldFidoAddr, other.fidoAddr);
            if (s == DbfStatus::Ok) s = PutBbsEntry(table, n);
        } else {
            s = DeleteBbsEntry(table);
        }
    }
    const DbfStatus closed = CloseBbsTable(table);
    if (s == DbfStatus::Ok && closed == DbfStatus::Ok) return true;
    if (Failed(table) == 0) (void)FailedWithout("the change");
    return false;
}

// Prints every board found, a screen of 20 at a time.
bool Find(const char* index, const char* prefix) {
    BbsTable table;
    std::vector<NdxMatch> found;
    for (;;) {
        const NdxMatch last = found.empty() ? NdxMatch{} : found.back();
        const size_t before = found.size();
        if (FindBbsEntries(table, index, prefix, found.empty() ? nullptr : &last, 20, found) !=
            DbfStatus::Ok) {
            if (Failed(table) == 0) (void)FailedWithout("the find");
            return false;
        }
        if (found.size() == before) break;
    }
    for (const NdxMatch& m : found) std::printf("%u %s\n", m.recNo, m.key.c_str());
    std::printf("%zu found\n", found.size());
    return true;
}

int Pack(int every) {
    BbsTable table;
    if (!OpenBbsTable(table, DbfAccess::Write))
        return Failed(table) != 0 ? 1 : FailedWithout("open");
    bool ok = true;
    for (int32_t n = every; n <= RecordCount(table) && ok; n += every) {
        ok = GetRec(table, n) == DbfStatus::Ok && DeleteRec(table) == DbfStatus::Ok;
    }
    ok = ok && Pack(table) == DbfStatus::Ok && RebuildIndexes(table) == DbfStatus::Ok;
    ok = CloseBbsTable(table) == DbfStatus::Ok && ok;
    if (Failed(table) != 0) return 1;
    return ok ? 0 : FailedWithout("pack");
}

int Index() {
    BbsTable table;
    if (!OpenBbsTable(table, DbfAccess::Write))
        return Failed(table) != 0 ? 1 : FailedWithout("open");
    bool ok = RebuildIndexes(table) == DbfStatus::Ok;
    ok = CloseBbsTable(table) == DbfStatus::Ok && ok;
    if (Failed(table) != 0) return 1;
    return ok ? 0 : FailedWithout("index");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const double start = Seconds();
    if (chdir(argv[2]) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    if (std::strcmp(argv[1], "create") == 0 && argc == 4) {
        if (!WriteBoards(static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)))) {
            return FailedWithout("create");
        }
    } else if (std::strcmp(argv[1], "index") == 0 && argc == 3) {
        if (Index() != 0) return 1;
    } else if (std::strcmp(argv[1], "pack") == 0 && argc == 4) {
        if (Pack(std::atoi(argv[3])) != 0) return 1;
    } else if ((std::strcmp(argv[1], "add") == 0 || std::strcmp(argv[1], "edit") == 0 ||
                std::strcmp(argv[1], "delete") == 0) &&
               argc == 4) {
        const uint32_t n = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
        for (uint32_t i = 0; i < n; ++i) {
            if (!Change(i, argv[1][0])) return 1;
        }
    } else if (std::strcmp(argv[1], "find") == 0 && argc == 5) {
        if (!Find(argv[3], argv[4])) return 1;
    } else {
        return Usage();
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak %ld kB\n", usage.ru_maxrss);
    std::printf("time %.3f ms\n", (Seconds() - start) * 1e3);
    return 0;
}
