// The made-up tables of the engine's change tests: boards numbered from 1, written the way
// the door's add writes them, then indexed once.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/bbs_table.h"

// Board n of a plain table: a name, a sysop, a phone and a FidoNet address that sort as n.
inline BbsEntry PlainBoard(int n) {
    BbsEntry e;
    e.name = "Board " + std::to_string(n);
    e.sysop = "Sysop";
    e.phoneNr = "555-" + std::to_string(1000 + n);
    e.fidoAddr = "2:280/" + std::to_string(n);
    return e;
}

// Makes DALK.DBF and its three indexes in the current directory with boards 1 to `boards`.
inline void MakeBoardTable(int boards, BbsEntry (*board)(int) = PlainBoard) {
    BbsTable table;
    ASSERT_EQ(CreateBbsTable(table), DbfStatus::Ok);
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
    for (int n = 1; n <= boards; ++n) {
        ASSERT_EQ(WriteBbsEntry(table, board(n)), DbfStatus::Ok);
        ASSERT_EQ(AppendRec(table), DbfStatus::Ok);
    }
    ASSERT_EQ(RebuildIndexes(table), DbfStatus::Ok);
    ASSERT_EQ(CloseBbsTable(table), DbfStatus::Ok);
}
