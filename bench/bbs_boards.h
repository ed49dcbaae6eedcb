// Made-up boards for tables of any size: the same seed gives the same boards.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/bbs_table.h"

// The board of number n (from 1): names repeat now and then, as real lists do.
inline BbsEntry MakeBoard(uint32_t n) {
    uint32_t h = n * 2654435761u;
    static const char* const kTowns[] = {"Amsterdam", "Berlin", "Chicago",  "Dublin", "Espoo",
                                         "Fresno",    "Graz",   "Helsinki", "Izmir",  "Juneau"};
    static const char* const kModems[] = {"USR Courier HST", "ZyXEL U-1496E", "v.32bis/v.42bis",
                                          "Telebit T2500", "Hayes Optima 288"};
    BbsEntry e;
    e.name = (h % 17 == 0 ? std::string("The Board") : "Board " + std::to_string(h % 90001)) +
             " #" + std::to_string(n % 7);
    e.location = kTowns[h % 10];
    e.sysop = "Sysop " + std::to_string(h % 4999);
    e.maxBaud = h % 3 == 0 ? "14400" : h % 3 == 1 ? "28800" : "2400";
    e.mdmEquip = kModems[(h >> 8) % 5];
    e.phoneNr = "+" + std::to_string(1 + h % 89) + "-555-" + std::to_string(1000 + n % 9000);
    e.otherInfo = "Files, mail and doors";
    e.fidoAddr =
        std::to_string(1 + h % 4) + ":" + std::to_string(h % 999) + "/" + std::to_string(n % 500);
    return e;
}

// Writes DALK.DBF with boards 1 to count in the current directory, and its indexes.
// False when the table layer failed; its errors are printed on standard error.
inline bool WriteBoards(uint32_t count) {
    BbsTable table;
    if (CreateBbsTable(table) != DbfStatus::Ok || !OpenBbsTable(table, DbfAccess::Write)) {
        for (const DbfError& e : table.dbf.errors) {
            std::fprintf(stderr, "dBase error %d: %s: %s\n", e.number, e.message.c_str(),
                         e.detail.c_str());
        }
        return false;
    }
    bool ok = true;
    for (uint32_t n = 1; n <= count && ok; ++n) {
        ok = WriteBbsEntry(table, MakeBoard(n)) == DbfStatus::Ok &&
             AppendRec(table) == DbfStatus::Ok;
    }
    ok = ok && RebuildIndexes(table) == DbfStatus::Ok;
    ok = CloseBbsTable(table) == DbfStatus::Ok && ok;
    for (const DbfError& e : table.dbf.errors) {
        std::fprintf(stderr, "dBase error %d: %s: %s\n", e.number, e.message.c_str(),
                     e.detail.c_str());
    }
    return ok;
}
