// DALK.TXT: its exact bytes, its failures, and that a run writes it only once.
#include "app/export_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/app_state.h"
#include "door/interact/key_input.h"
#include "door/session/door_session.h"
#include "door_test_env.h"
#include "fake_platform.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "tests/dbase/dbase_test_files.h"

namespace {

std::string Padded(std::string_view text, size_t width) {
    std::string s(text);
    s.resize(width, ' ');
    return s;
}

std::string ReadText(const std::string& path) {
    const Bytes b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

const std::string kDashes(79, '-');
const std::string kHead =
    "File: DALK.TXT\r\nContents: List of Bulletin Board Systems\r\n" + kDashes + "\r\n";
const std::string kTail = "End of info\r\n";

// Two boards whose fields all differ in length, so that a field written out of order or
// at the wrong width shows.
const BbsEntry kBoards[] = {
    {"The Dalk Board", "Springfield", "John Smith", "28800", "USR Courier HST", "+1-555-0123",
     "Files & mail", "1:234/56"},
    {"Second BBS with a name of 35 chars!", "Zwolle", "Jan Jansen", "2400",
     "v.32bis/v.42bis, MNP2-5", "038-4211234", "", "2:500/1.7"},
};

// The nine lines an entry gives: MAXBAUD comes before SYSOP, unlike in the record.
std::string EntryLines(const BbsEntry& e) {
    return Padded(e.name, 35) + "\r\n" + Padded(e.location, 28) + "\r\n" + Padded(e.maxBaud, 5) +
           "\r\n" + Padded(e.sysop, 30) + "\r\n" + Padded(e.mdmEquip, 40) + "\r\n" +
           Padded(e.phoneNr, 15) + "\r\n" + Padded(e.otherInfo, 40) + "\r\n" +
           Padded(e.fidoAddr, 12) + "\r\n" + kDashes + "\r\n";
}

class ExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DoorTestStart();
        EXPECT_EQ(CreateBbsTable(table), DbfStatus::Ok);
    }
    void Add(const BbsEntry& e) {
        ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
        EXPECT_EQ(WriteBbsEntry(table, e), DbfStatus::Ok);
        EXPECT_EQ(AppendRec(table), DbfStatus::Ok);
        EXPECT_EQ(RebuildIndexes(table), DbfStatus::Ok);
        EXPECT_EQ(CloseBbsTable(table), DbfStatus::Ok);
    }
    ScratchDir dir;
    BbsTable table;
    AppState app;
};

TEST_F(ExportTest, AnEmptyTableGivesTheHeadOneDashLineAndTheEnd) {
    EXPECT_TRUE(WriteExportFile(table));
    EXPECT_EQ(ReadText("DALK.TXT"), kHead + kTail);
}

TEST_F(ExportTest, EntriesComeInRecordOrderAtFullWidthAndReplaceAnOldFile) {
    WriteBytes("DALK.TXT", Bytes(5000, 'x'));
    for (const BbsEntry& e : kBoards) Add(e);
    EXPECT_TRUE(WriteExportFile(table));
    const std::string text = ReadText("DALK.TXT");
    EXPECT_EQ(text, kHead + EntryLines(kBoards[0]) + EntryLines(kBoards[1]) + kTail);
    EXPECT_EQ(text.find('\x1A'), std::string::npos);
}

TEST_F(ExportTest, ControlBytesWrittenByAnotherProgramComeOutAsQuestionMarks) {
    BbsEntry e = kBoards[0];
    e.name = "Red\x1b[31m\rBoard\x7f";
    Add(e);
    EXPECT_TRUE(WriteExportFile(table));
    const std::string text = ReadText("DALK.TXT");
    EXPECT_NE(text.find("Red?[31m?Board?"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST_F(ExportTest, AFileThatCannotBeWrittenEndsWithARuntimeErrorAfterShutdown) {
    struct Case {
        const char* what;
        void (*prepare)();
        int code;
    };
    const Case kCases[] = {
        {"a directory of that name", [] { ASSERT_EQ(mkdir("DALK.TXT", 0755), 0); }, 5},
        {"a full disk", [] { ASSERT_EQ(symlink("/dev/full", "DALK.TXT"), 0); }, 101},
    };
    static int shutdowns;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        Add(kBoards[0]);
        shutdowns = 0;
        ProcessReset();
        ProcessSetShutdown([] { ++shutdowns; });
        EXPECT_EQ(FakeRunUntilExit([&] { (void)WriteExportFile(table); }), c.code);
        EXPECT_EQ(shutdowns, 1);
        EXPECT_NE(ConsoleAfterEndNotes().find("Runtime error " + std::to_string(c.code)),
                  std::string::npos);
        EXPECT_NE(ConsoleAfterEndNotes().find("DALK.TXT"), std::string::npos);
        // The table was closed again: a writer can still lock and change it.
        Add(kBoards[1]);
        ConsoleClearAfterEndNotes();
        (void)remove("DALK.TXT");
        rmdir("DALK.TXT");
    }
}

TEST_F(ExportTest, TheFirstShowWritesTheFileAndLaterShowsKeepItEvenAfterAnAdd) {
    WriteBytes("DALK.TXT", Bytes{'o', 'l', 'd', '\r', '\n'});
    Add(kBoards[0]);
    FakeKeys("\r");
    ShowExportFile(table, app);
    const std::string first = kHead + EntryLines(kBoards[0]) + kTail;
    EXPECT_EQ(ReadText("DALK.TXT"), first);
    EXPECT_TRUE(app.exportWritten);

    Add(kBoards[1]);
    FakeKeys("\r");
    ShowExportFile(table, app);
    EXPECT_EQ(ReadText("DALK.TXT"), first);
    // The shown file is the one on disk: its end line, then the pause prompt taken back.
    bool endShown = false;
    for (int y = 1; y <= 23; ++y) endShown |= FakeScreenRow(y).rfind("End of info", 0) == 0;
    EXPECT_TRUE(endShown);
    for (int y = 1; y <= 23; ++y) {
        EXPECT_EQ(FakeScreenRow(y).find("Press (Enter)"), std::string::npos) << "row " << y;
    }
}

}  // namespace
