// Other programs write DALK.DBF too (a dBase editor, python3-dbf, a script): the indexes
// say what the door last wrote of the table, and any other write, even one that keeps the
// record count, makes them be rebuilt before they are used. The renumber after a delete
// copies no damage that a valid stamp hides.
#include <sys/stat.h>

#include <cstring>

#include "app/bbs_table.h"
#include "board_table.h"
#include "dbase_test_files.h"
#include "ndx_test_reader.h"
#include "platform/dbase/ndx_format.h"

namespace {

BbsEntry Board(int n) {
    return PlainBoard(n);
}

void MakeTable(int boards) {
    MakeBoardTable(boards, Board);
}

std::string Padded(const std::string& s, size_t width) {
    std::string out = s.substr(0, width);
    out.resize(width, ' ');
    return out;
}

// Another program's write: the bytes go in place, and the file's time moves on as it does
// for any later write (set here, so that the test does not depend on the clock's tick).
void ForeignWrite(Bytes file) {
    struct stat st;
    ASSERT_EQ(stat("DALK.DBF", &st), 0);
    WriteBytes("DALK.DBF", file);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 1;
    ASSERT_EQ(utimensat(AT_FDCWD, "DALK.DBF", times, 0), 0);
}

void PutName(Bytes& file, int record, const std::string& name) {
    const std::string field = Padded(name, 35);
    std::memcpy(file.data() + 289 + 206 * (record - 1) + 1, field.data(), field.size());
}

std::vector<uint32_t> FoundByName(const std::string& prefix) {
    BbsTable table;
    std::vector<NdxMatch> out;
    EXPECT_EQ(FindBbsEntries(table, "NAME", prefix, nullptr, 50, out), DbfStatus::Ok);
    std::vector<uint32_t> recs;
    for (const NdxMatch& m : out) recs.push_back(m.recNo);
    return recs;
}

// Every index holds exactly the keys of the table's records, read from the file's bytes.
void ExpectIndexesExact() {
    const Bytes file = ReadBytes("DALK.DBF");
    const uint32_t count = Le32(file, 4);
    const size_t header = file[8] | file[9] << 8, length = file[10] | file[11] << 8;
    std::vector<Bytes> records;
    for (uint32_t r = 0; r < count; ++r) {
        const auto at = file.begin() + static_cast<long>(header + length * r);
        records.emplace_back(at, at + static_cast<long>(length));
    }
    ExpectBoardIndexesHold(records);
}

void DoorAdd(int n) {
    BbsTable table;
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
    ASSERT_EQ(WriteBbsEntry(table, Board(n)), DbfStatus::Ok);
    ASSERT_EQ(AppendBbsEntry(table), DbfStatus::Ok);
    ASSERT_EQ(CloseBbsTable(table), DbfStatus::Ok);
}

void DoorDelete(int n) {
    BbsTable table;
    ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
    ASSERT_EQ(GetRec(table, n), DbfStatus::Ok);
    ASSERT_EQ(DeleteBbsEntry(table), DbfStatus::Ok);
    ASSERT_EQ(CloseBbsTable(table), DbfStatus::Ok);
}

TEST(ForeignWrite, AnEditInPlaceThatKeepsTheCountIsNoticed) {
    ScratchDir dir;
    MakeTable(40);
    Bytes file = ReadBytes("DALK.DBF");
    PutName(file, 7, "Zebra Renamed BBS");  // as python3-dbf edits a record in place
    ForeignWrite(file);
    EXPECT_EQ(FoundByName("Zebra"), std::vector<uint32_t>{7});
    EXPECT_TRUE(FoundByName("Board 7 ").empty()) << "the old key is gone";
    DoorAdd(41);
    ExpectIndexesExact();
}

TEST(ForeignWrite, AnAppendAndAPackThatLeaveTheCountAndLengthAsTheyWereAreNoticed) {
    ScratchDir dir;
    MakeTable(40);
    Bytes file = ReadBytes("DALK.DBF");
    // A new board appended as record 41, then record 3 deleted and the table packed: the
    // count, the length and the header are what they were.
    const size_t record = 206;
    Bytes added(file.begin() + 289 + 206 * 39, file.begin() + 289 + 206 * 40);
    const std::string name = Padded("Yak Appended BBS", 35);
    std::memcpy(added.data() + 1, name.data(), name.size());
    file.erase(file.begin() + 289 + 206 * 2, file.begin() + 289 + 206 * 3);
    file.insert(file.begin() + static_cast<long>(289 + record * 39), added.begin(), added.end());
    ForeignWrite(file);
    EXPECT_EQ(FoundByName("Yak"), std::vector<uint32_t>{40});
    EXPECT_TRUE(FoundByName("Board 3 ").empty());
    DoorDelete(5);
    ExpectIndexesExact();
}

// Damage of an index that its stamp does not show: the renumber after a delete must not
// copy it into the new index.
struct Damage {
    const char* what;
    void (*apply)(Bytes& ndx, int entrySize);
};
void SwapRecords(Bytes& ndx, int es) {  // two entries point at each other's records
    uint8_t* a = ndx.data() + 512 + 4 + 4;
    uint8_t* b = a + es;
    uint8_t tmp[4];
    std::memcpy(tmp, a, 4);
    std::memcpy(a, b, 4);
    std::memcpy(b, tmp, 4);
}
void SwapEntries(Bytes& ndx, int es) {  // two whole entries out of key order
    uint8_t* a = ndx.data() + 512 + 4 + 3 * es;
    std::vector<uint8_t> tmp(a, a + es);
    std::memcpy(a, a + es, static_cast<size_t>(es));
    std::memcpy(a + es, tmp.data(), static_cast<size_t>(es));
}
void IndexTwice(Bytes& ndx, int es) {  // one record indexed twice, another not at all
    std::memcpy(ndx.data() + 512 + 4 + es + 4, ndx.data() + 512 + 4 + 4, 4);
}
const Damage kDamages[] = {
    {"two record numbers swapped", SwapRecords},
    {"two keys out of order", SwapEntries},
    {"a record indexed twice", IndexTwice},
};

TEST(ForeignWrite, TheRenumberAfterADeleteRebuildsADamagedIndexInsteadOfCopyingIt) {
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        ScratchDir dir;
        MakeTable(30);
        Bytes ndx = ReadBytes("NAME.NDX");
        ASSERT_EQ(LeGet32(ndx.data() + 512 + 4), 0u) << "block 1 is a leaf";
        d.apply(ndx, 35 + 8);
        WriteBytes("NAME.NDX", ndx);
        DoorDelete(20);
        ExpectIndexesExact();
    }
}

}  // namespace
