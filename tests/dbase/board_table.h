// The made-up tables of the engine's change tests: boards numbered from 1, written the way
// the door's add writes them, then indexed once.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/bbs_table.h"
#include "dbase_test_files.h"
#include "ndx_test_reader.h"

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

// The three indexes of the board table: each file and the place of its key in a record
// (deletion flag at 0).
struct BoardIndex {
    const char* file;
    int offset, width;
};
inline constexpr BoardIndex kBoardIndexes[] = {
    {"NAME.NDX", 1, 35}, {"PHONE.NDX", 139, 15}, {"FIDO.NDX", 194, 12}};

// The entries an index must hold for these records (record n at place n - 1), in key order
// and, for equal keys, in record order.
inline std::vector<NdxTestEntry> BoardIndexWants(const BoardIndex& ix,
                                                 const std::vector<Bytes>& records) {
    std::vector<NdxTestEntry> want;
    for (size_t i = 0; i < records.size(); ++i) {
        const auto key = records[i].begin() + ix.offset;
        want.push_back({std::string(key, key + ix.width), static_cast<uint32_t>(i + 1)});
    }
    std::stable_sort(want.begin(), want.end(),
                     [](const NdxTestEntry& a, const NdxTestEntry& b) { return a.key < b.key; });
    return want;
}

// Expects every index in the current directory to hold exactly the keys of these records.
inline void ExpectBoardIndexesHold(const std::vector<Bytes>& records) {
    for (const BoardIndex& ix : kBoardIndexes) {
        SCOPED_TRACE(ix.file);
        NdxTestExpectHolds(ix.file, BoardIndexWants(ix, records));
    }
}
