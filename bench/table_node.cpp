// One node of a BBS changing the shared list, as the door changes it, for the tests and the
// measurements on a shared or distributed file system:
//   table_node DIR TAG N [SEED]
// makes N changes to the table in DIR, a mix of adds, edits and deletes of this node's own
// boards (named "TAG 1", "TAG 2", ...): each change opens the table for writing, finds the
// board again through NAME.NDX under the lock, changes it and closes, as the door does.
// An edit gives the board a new phone number and other info (PHONE.NDX changes too); a
// delete packs. Several nodes may run at once on the same table.
// Prints the boards this node believes are on the list at the end ("board NAME|PHONE|INFO"),
// each fault it met ("fault ..."), and its time per change; the exit code is 1 on a fault.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "app/bbs_table.h"

namespace {

double Milliseconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

struct Board {
    std::string phone;
    std::string info;
};

int faults = 0;

void Fault(const std::string& what, const std::string& name, const BbsTable& table) {
    ++faults;
    std::string detail;
    if (!table.dbf.errors.empty()) detail = ": " + table.dbf.errors.front().message;
    std::printf("fault %s %s%s\n", what.c_str(), name.c_str(), detail.c_str());
}

// The record number of the board named so, found through NAME.NDX and read into the
// buffer; 0 when it is not on the list.
int32_t FindBoard(BbsTable& table, const std::string& name) {
    std::vector<NdxMatch> found;
    if (FindInBbsTable(table, "NAME", name, nullptr, 8, found) != DbfStatus::Ok) return 0;
    for (const NdxMatch& m : found) {
        if (GetRec(table, static_cast<int32_t>(m.recNo)) != DbfStatus::Ok) return 0;
        if (!Deleted(table.dbf) && Trimmed(FieldGet(table, kFieldName)) == name) {
            return static_cast<int32_t>(m.recNo);
        }
    }
    return 0;
}

BbsEntry NewBoard(const std::string& name, const Board& b) {
    return BbsEntry{name, "Anytown", "Sysop", "2400", "Modem", b.phone, b.info, "2:280/1"};
}

// One change; `mine` holds this node's boards as they must now be on the list.
void Change(const std::string& tag, uint32_t step, uint32_t& next,
            std::map<std::string, Board>& mine, uint32_t r) {
    BbsTable table;
    if (!OpenBbsTable(table, DbfAccess::Write)) {
        Fault("open", "", table);
        return;
    }
    const uint32_t kind = mine.size() < 2 ? 0 : r % 10;
    if (kind < 5) {
        const std::string name = tag + " " + std::to_string(next++);
        const Board b{std::to_string(step), "added " + std::to_string(step)};
        if (WriteBbsEntry(table, NewBoard(name, b)) != DbfStatus::Ok ||
            AppendBbsEntry(table) != DbfStatus::Ok) {
            Fault("add", name, table);
        } else {
            mine[name] = b;
        }
    } else {
        auto it = mine.begin();
        std::advance(it, static_cast<long>((r / 10) % mine.size()));
        const std::string name = it->first;
        const int32_t n = FindBoard(table, name);
        if (n == 0) {
            Fault("lost", name, table);
            mine.erase(it);
        } else if (Trimmed(FieldGet(table, kFieldPhoneNr)) != it->second.phone ||
                   Trimmed(FieldGet(table, kFieldOtherInfo)) != it->second.info) {
            Fault("stale", name, table);
            mine.erase(it);
        } else if (kind < 8) {
            const Board b{"9-" + std::to_string(step), "edited " + std::to_string(step)};
            if (FieldPut(table, kFieldPhoneNr, b.phone) != DbfStatus::Ok ||
                FieldPut(table, kFieldOtherInfo, b.info) != DbfStatus::Ok ||
                PutBbsEntry(table, n) != DbfStatus::Ok) {
                Fault("edit", name, table);
            } else {
                it->second = b;
            }
        } else if (DeleteBbsEntry(table) != DbfStatus::Ok) {
            Fault("delete", name, table);
        } else {
            mine.erase(it);
        }
    }
    if (CloseBbsTable(table) != DbfStatus::Ok) Fault("close", "", table);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: table_node DIR TAG N [SEED]\n");
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    const std::string tag = argv[2];
    const uint32_t n = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    uint32_t r = argc == 5 ? static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)) : 1;
    std::map<std::string, Board> mine;
    uint32_t next = 1;
    const double start = Milliseconds();
    // As the door starts: a node that finds no table creates it.
    BbsTable created;
    if (access(kBbsTableFile, F_OK) != 0 && CreateBbsTable(created) != DbfStatus::Ok) {
        Fault("create", "", created);
    }
    for (uint32_t step = 1; step <= n; ++step) {
        r = r * 1103515245u + 12345u;
        Change(tag, step, next, mine, r >> 8);
    }
    const double took = Milliseconds() - start;
    for (const auto& [name, b] : mine) {
        std::printf("board %s|%s|%s\n", name.c_str(), b.phone.c_str(), b.info.c_str());
    }
    std::printf("time %.3f ms per change\n", n == 0 ? 0.0 : took / n);
    return faults == 0 ? 0 : 1;
}
