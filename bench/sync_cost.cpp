// What DALK_SYNC costs: add, edit and delete (each as the door makes it: open, change,
// close) at 1,000 boards, and at 1,000,000 with --million, with each setting, in ms per
// change and as a ratio against DALK_SYNC=off measured in the same run.
//   bench_sync_cost [--million] [DIR]
// DIR keeps the tables between runs (default /tmp/dalk-sync-bench): the 1,000,000-board
// table is built there once and copied for each run.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/bbs_table.h"
#include "bench/bbs_boards.h"

namespace {

double Now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// One change as the door makes it.
bool Change(char what, TableSync sync, uint32_t i) {
    BbsTable table;
    table.sync = sync;
    if (!OpenBbsTable(table, DbfAccess::Write)) return false;
    const int32_t count = RecordCount(table);
    const int32_t n = 1 + static_cast<int32_t>((i * 2654435761u) % static_cast<uint32_t>(count));
    DbfStatus s = DbfStatus::Ok;
    if (what == 'a') {
        s = WriteBbsEntry(table, MakeBoard(static_cast<uint32_t>(count) + 1));
        if (s == DbfStatus::Ok) s = AppendBbsEntry(table);
    } else if ((s = GetRec(table, n)) == DbfStatus::Ok) {
        if (what == 'e') {
            const BbsEntry other = MakeBoard(static_cast<uint32_t>(count) + i + 7);
            s = FieldPut(table, kFieldName, other.name);
            if (s == DbfStatus::Ok) s = PutBbsEntry(table, n);
        } else {
            s = DeleteBbsEntry(table);
        }
    }
    return CloseBbsTable(table) == DbfStatus::Ok && s == DbfStatus::Ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool million = false;
    std::string dir = "/tmp/dalk-sync-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--million") == 0) {
            million = true;
        } else {
            dir = argv[i];
        }
    }
    mkdir(dir.c_str(), 0755);
    std::printf("%-8s %-7s %10s %10s %10s %12s %12s\n", "boards", "change", "off ms", "normal ms",
                "full ms", "normal/off", "full/off");
    for (uint32_t boards : {1000u, 1000000u}) {
        if (boards == 1000000u && !million) continue;
        const std::string prebuilt = dir + "/table-" + std::to_string(boards);
        struct stat st;
        if (stat((prebuilt + "/DALK.DBF").c_str(), &st) != 0) {
            mkdir(prebuilt.c_str(), 0755);
            if (chdir(prebuilt.c_str()) != 0 || !WriteBoards(boards)) return 1;
        }
        const std::string work = dir + "/work";
        // The copy reaches the disk before anything is timed, so that no setting pays for it.
        if (!Run("rm -rf '" + work + "' && cp -r '" + prebuilt + "' '" + work + "' && sync")) {
            return 1;
        }
        if (chdir(work.c_str()) != 0) return 1;
        struct What {
            char what;
            const char* name;
            int times;
        };
        const What kChanges[] = {{'a', "add", boards > 1000 ? 20 : 100},
                                 {'e', "edit", boards > 1000 ? 20 : 100},
                                 {'d', "delete", boards > 1000 ? 3 : 40}};
        for (const What& w : kChanges) {
            double ms[3] = {};
            int k = 0;
            for (TableSync sync : {TableSync::Off, TableSync::Normal, TableSync::Full}) {
                // One change first, so that each setting starts from sound indexes.
                if (!Change(w.what, sync, 12345)) return 1;
                const double start = Now();
                for (int i = 0; i < w.times; ++i) {
                    if (!Change(w.what, sync, static_cast<uint32_t>(i))) return 1;
                }
                ms[k++] = (Now() - start) * 1000.0 / w.times;
            }
            std::printf("%-8u %-7s %10.3f %10.3f %10.3f %12.2f %12.2f\n", boards, w.name, ms[0],
                        ms[1], ms[2], ms[1] / ms[0], ms[2] / ms[0]);
            std::fflush(stdout);
        }
    }
    return 0;
}
