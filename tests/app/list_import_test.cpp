// dalk --import when a write or a sync fails part-way, as on a full disk: the count it
// reports is what the table holds, every board it stored has its journal line, and no board
// it did not store has one. Some boards go in as adds of their own, the rest appended and
// committed together, so a fault may hit either kind.
#include "app/list_import.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/dbase/board_table.h"
#include "tests/dbase/dbase_test_files.h"
#include "tests/support/table_files_double.h"

namespace {

constexpr int kOnList = 5;
constexpr int kImported = 40;

std::string ImportCsv() {
    std::string csv = "NAME,LOCATION,SYSOP,MAXBAUD,MDM_EQUIP,PHONE_NR,OTHER_INFO,FIDO_ADDR\r\n";
    for (int n = 1; n <= kImported; ++n) {
        csv += "Imported " + std::to_string(n) + ",Town,Sysop,2400,Modem,555-" +
               std::to_string(5000 + n) + ",Info,2:280/" + std::to_string(n) + "\r\n";
    }
    return csv;
}

void Quiet(std::string_view) {}

// The names of the table's records, in record order.
std::vector<std::string> NamesOnList() {
    std::vector<std::string> names;
    BbsTable table;
    if (!OpenBbsTable(table, DbfAccess::Read)) return names;
    for (int32_t n = 1; n <= RecordCount(table); ++n) {
        if (GetRec(table, n) != DbfStatus::Ok) break;
        names.push_back(std::string(TextTrimRight(ReadBbsEntry(table).name)));
    }
    (void)CloseBbsTable(table);
    return names;
}

// The record number and the name of each board the journal says was imported.
std::vector<std::pair<int, std::string>> JournaledImports() {
    std::vector<std::pair<int, std::string>> out;
    std::ifstream in("DALK.LOG");
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(" as=import") == std::string::npos) continue;
        const size_t record = line.find(" record=");
        const size_t name = line.find(" after.NAME=\"");
        if (record == std::string::npos || name == std::string::npos) {
            ADD_FAILURE() << "an import line without its record: " << line;
            continue;
        }
        const size_t from = name + 13;
        out.emplace_back(std::stoi(line.substr(record + 8)),
                         line.substr(from, line.find('"', from) - from));
    }
    return out;
}

TEST(ImportUnderFaults, WhatIsCountedIsStoredAndJournaledOnce) {
    const std::string csv = ImportCsv();
    struct Fault {
        TableOp op;
        int error;
    };
    for (const Fault f : {Fault{TableOp::Write, ENOSPC}, Fault{TableOp::Sync, EIO}}) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(TableOpName(f.op)) + " " + std::to_string(nth));
            ScratchDir dir;
            MakeBoardTable(kOnList);
            ImportSummary sum;
            int seen = 0;
            {
                TableFilesDoubleScope files;
                TableFilesFault([&](const TableCall& call) {
                    return call.op == f.op && ++seen == nth ? f.error : 0;
                });
                BbsTable table;
                ListReader reader;
                reader.text = csv;
                sum = ListImport(table, reader, false, Quiet);
            }
            const std::vector<std::string> names = NamesOnList();
            ASSERT_GE(names.size(), static_cast<size_t>(kOnList)) << "the table cannot be read";
            EXPECT_EQ(static_cast<int64_t>(names.size()) - kOnList, sum.added);
            const auto journaled = JournaledImports();
            EXPECT_EQ(static_cast<int64_t>(journaled.size()), sum.added);
            for (const auto& [record, name] : journaled) {
                ASSERT_GE(record, 1);
                ASSERT_LE(record, static_cast<int>(names.size())) << name << " is not stored";
                EXPECT_EQ(names[static_cast<size_t>(record - 1)], name);
            }
            if (seen < nth) {
                EXPECT_EQ(sum.added, kImported);  // the run the fault no longer reached
                break;
            }
        }
    }
}

}  // namespace
