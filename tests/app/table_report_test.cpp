// A table action that fails: the table is closed before the report, the sysop reads the
// table layer's reason, the caller is told in his words, and the report's wait still
// watches the carrier.
#include "app/table_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app_helpers.h"
#include "app_session.h"
#include "table_files_double.h"

using namespace app_test;

namespace {

std::string Screen() {
    std::string screen;
    for (int y = 1; y <= 25; ++y) screen += ConsoleRowText(y) + "\n";
    return screen;
}

std::string Answers(const BbsEntry& e) {
    return e.name + "\r" + e.location + "\r" + e.maxBaud + "\r" + e.mdmEquip + "\r" + e.phoneNr +
           "\r" + e.otherInfo + "\r" + e.fidoAddr + "\r";
}

class TableReportTest : public AppSession {
  protected:
    void SetUp() override {
        AppSession::SetUp();
        Level("LEVEL=20\r\n");
        AddBoards({Board(1, "Joe Caller")});
    }
    void Damage() {
        Bytes file = ReadBytes("DALK.DBF");
        file[0] = 0x8B;  // a dBase IV table with a memo file
        WriteBytes("DALK.DBF", file);
    }
};

TEST_F(TableReportTest, EveryActionOnARefusedTableTellsTheCallerAndTheSysop) {
    struct Case {
        const char* keys;
        const char* told;
    };
    const Case kCases[] = {
        {"B", kListUnavailable}, {"L", kListUnavailable}, {"W", kListUnavailable},
        {"E", kListUnavailable}, {"D", kListUnavailable}, {"A", kListUnavailable},
    };
    Damage();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.keys);
        FakeClearLineOutput();
        ConsoleReset();
        bool free = false;
        std::string screen;
        WhenShown(c.told, [&] {
            free = AnotherNodeCanWrite();
            screen = Screen();
            FakeKeys(" Q");
        });
        EXPECT_EQ(Run(c.keys), 0);
        EXPECT_NE(Transcript().find(c.told), std::string::npos) << Transcript();
        EXPECT_TRUE(free) << "the report waited with the lock held";
        EXPECT_NE(screen.find("dBase error 15: Not a dBase III file"), std::string::npos) << screen;
    }
}

TEST_F(TableReportTest, AWriteThatFailsUnderTheLockIsReportedAfterTheTableIsClosed) {
    TableFilesDoubleScope files;
    TableFilesFault([](const TableCall& c) {  // the disk is full: the record cannot be added
        return c.op == TableOp::Write && c.path == "DALK.DBF" && c.offset > 289 ? ENOSPC : 0;
    });
    bool free = false;
    std::string screen;
    WhenShown(kChangeNotSaved, [&] {
        free = AnotherNodeCanWrite();
        screen = Screen();
        FakeKeys("\rQ");
    });
    EXPECT_EQ(Run("A" + Answers(Board(2, "")) + "Y"), 0);
    EXPECT_NE(Transcript().find("Saving your information..."), std::string::npos);
    EXPECT_NE(Transcript().find(kChangeNotSaved), std::string::npos) << Transcript();
    EXPECT_TRUE(free) << "the report waited with the exclusive lock held";
    EXPECT_NE(screen.find("dBase error"), std::string::npos) << screen;
    EXPECT_NE(screen.find("DALK.DBF"), std::string::npos) << screen;
}

// What the caller is told is what the table holds: a change that fails at any write or
// sync is either not in the table and reported as not saved, or in it and not reported.
TEST_F(TableReportTest, EveryChangeThatFailsPartWayIsReportedAsWhatTheTableHolds) {
    int notSaved = 0, saved = 0;
    for (TableOp op : {TableOp::Write, TableOp::Sync}) {
        for (int nth = 1; nth < 40; ++nth) {
            SCOPED_TRACE(std::string(TableOpName(op)) + " " + std::to_string(nth));
            const size_t before = Boards().size();
            FakeClearLineOutput();
            int seen = 0;
            {
                TableFilesDoubleScope files;
                TableFilesFault([&](const TableCall& c) {
                    return c.op == op && c.path != "DALK.TXT" && ++seen == nth ? ENOSPC : 0;
                });
                EXPECT_EQ(Run("A" + Answers(Board(100 + nth, "")) + "Y"), 0);
            }
            const bool told = Transcript().find(kChangeNotSaved) != std::string::npos;
            const size_t after = Boards().size();
            EXPECT_EQ(after, told ? before : before + 1) << Transcript();
            (told ? notSaved : saved)++;
            if (seen < nth) break;
        }
    }
    EXPECT_GT(notSaved, 0);
    EXPECT_GT(saved, 0);
    std::printf("%d failed changes reported as not saved, %d kept and saved\n", notSaved, saved);
}

// Each failure report has its pause; the action's own closing pause does not follow it.
TEST_F(TableReportTest, AFailedChangeIsFollowedByOnePauseOnly) {
    struct Case {
        const char* name;
        std::string keys;
    };
    const BbsEntry typed = Board(2, "");
    const std::vector<Case> cases = {
        {"add", "A" + Answers(typed) + "Y"},
        {"edit", "E1\r" + Answers(typed) + "Y"},
        {"delete", "D1\rY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rmdir("NAME.NDX");
        unlink("NAME.NDX");
        unlink("DALK.DBF");
        AddBoards({Board(1, "Joe Caller")});
        FakeClearLineOutput();
        WhenShown(kChangeNotSaved, [] { FakeKeys("\r Q"); });
        {
            // The disk is full: no record of the table (nor of a packed copy) can be written.
            TableFilesDoubleScope files;
            TableFilesFault([](const TableCall& w) {
                return w.op == TableOp::Write && w.path.rfind(kBbsTableFile, 0) == 0 &&
                               w.offset >= 289
                           ? ENOSPC
                           : 0;
            });
            EXPECT_EQ(Run(c.keys), 0);
        }
        const std::string t = Transcript();
        const size_t report = t.find(kChangeNotSaved);
        ASSERT_NE(report, std::string::npos) << t;
        EXPECT_EQ(CountOf(t.substr(report), kPausePrompt), 1u) << t.substr(report);
    }
}

TEST_F(TableReportTest, TheReportsWaitEndsTheDoorWhenTheCallerHangsUp) {
    Damage();
    WhenShown(kListUnavailable, [] { FakeSetCarrier(false); });
    EXPECT_EQ(Run("B"), 0);
    EXPECT_NE(Transcript().find(kListUnavailable), std::string::npos);
    EXPECT_NE(Screen().find("Loss of Carrier Detected!"), std::string::npos) << Screen();
}

}  // namespace
