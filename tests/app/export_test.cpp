// DALK.TXT: its exact bytes, its failures, the file replaced whole, and the list display
// that shows the same lines straight from the table.
#include "app/export_list.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_helpers.h"
#include "app/app_state.h"
#include "door/interact/file_display.h"
#include "door/interact/key_input.h"
#include "door/line/serial_port.h"
#include "door/screen/door_console.h"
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

// The names in the current directory, to see that no temporary file stays behind.
std::vector<std::string> DirectoryNames() {
    std::vector<std::string> names;
    DIR* d = opendir(".");
    while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    if (d != nullptr) closedir(d);
    return names;
}

// Files of the process limited to a few bytes: writes beyond them fail as on a full disk.
struct FullDisk {
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 200;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
    }
};

TEST_F(ExportTest, AFileThatCannotBeWrittenEndsWithARuntimeErrorAndKeepsTheOldFile) {
    struct Case {
        const char* what;
        void (*prepare)();
        bool fullDisk;
        int code;
    };
    const Case kCases[] = {
        {"a directory of that name", [] { ASSERT_EQ(mkdir("DALK.TXT", 0755), 0); }, false, 5},
        {"a full disk",
         [] {
             WriteBytes("DALK.TXT", Bytes{'o', 'l', 'd'});
         },
         true, 101},
        {"a directory that refuses new files",
         [] {
             WriteBytes("DALK.TXT", Bytes{'o', 'l', 'd'});
             ASSERT_EQ(chmod(".", 0555), 0);
         },
         false, 5},
    };
    static int shutdowns;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Add(kBoards[0]);
        c.prepare();
        if (geteuid() == 0 && std::string(c.what).find("refuses") != std::string::npos) {
            ASSERT_EQ(chmod(".", 0755), 0);  // root writes anyway
            (void)remove("DALK.TXT");
            continue;
        }
        const std::vector<std::string> before = DirectoryNames();
        const Bytes old = ReadBytes("DALK.TXT");
        shutdowns = 0;
        ProcessReset();
        ProcessSetShutdown([] { ++shutdowns; });
        {
            std::unique_ptr<FullDisk> full(c.fullDisk ? new FullDisk : nullptr);
            EXPECT_EQ(FakeRunUntilExit([&] { (void)WriteExportFile(table); }), c.code);
        }
        ASSERT_EQ(chmod(".", 0755), 0);
        EXPECT_EQ(shutdowns, 1);
        EXPECT_NE(ConsoleAfterEndNotes().find("Runtime error " + std::to_string(c.code)),
                  std::string::npos);
        EXPECT_NE(ConsoleAfterEndNotes().find("DALK.TXT"), std::string::npos);
        EXPECT_EQ(ReadBytes("DALK.TXT"), old) << "the old file stays as it was";
        EXPECT_EQ(DirectoryNames(), before) << "no temporary file stays behind";
        // The table was closed again: a writer can still lock and change it.
        Add(kBoards[1]);
        ConsoleClearAfterEndNotes();
        (void)remove("DALK.TXT");
        rmdir("DALK.TXT");
    }
}

// A link named DALK.TXT is replaced by the export; the file it pointed at stays untouched.
TEST_F(ExportTest, ALinkNamedLikeTheExportIsReplacedAndItsTargetLeftAlone) {
    const Bytes target = {'r', 'o', 'o', 't', ':', 'x', ':', '0', '\n'};
    WriteBytes("passwd", target);
    ASSERT_EQ(symlink("passwd", "DALK.TXT"), 0);
    Add(kBoards[0]);
    EXPECT_TRUE(WriteExportFile(table));
    EXPECT_EQ(ReadBytes("passwd"), target);
    struct stat st {};
    ASSERT_EQ(lstat("DALK.TXT", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadText("DALK.TXT"), kHead + EntryLines(kBoards[0]) + kTail);
}

// A second export of the run replaces the file whole: a reader that opened the first one
// keeps reading it complete.
TEST_F(ExportTest, AReaderOfTheOldFileKeepsItWhole) {
    Add(kBoards[0]);
    EXPECT_TRUE(WriteExportFile(table));
    const std::string first = ReadText("DALK.TXT");
    FILE* reader = std::fopen("DALK.TXT", "rb");
    ASSERT_NE(reader, nullptr);
    Add(kBoards[1]);
    EXPECT_TRUE(WriteExportFile(table));
    std::string seen(first.size() + 100, '\0');
    seen.resize(std::fread(seen.data(), 1, seen.size(), reader));
    std::fclose(reader);
    EXPECT_EQ(seen, first);
    EXPECT_EQ(ReadText("DALK.TXT"),
              kHead + EntryLines(kBoards[0]) + EntryLines(kBoards[1]) + kTail);
}

// The list display shows the table in the export's lines, paged as the file display pages
// DALK.TXT: the caller gets the very bytes that showing the written file gives him.
class ShowTest : public ExportTest {
  protected:
    void SetUp() override {
        ExportTest::SetUp();
        FakeLineEnabled(true);
        gSession.baudRate = 2400;
        gSession.comPort = 1;
        TestComOpen(1);
    }
    std::string Shown(const std::function<void()>& show, std::string_view keys) {
        DoorSetColor(7, 0);
        ComFlush();
        FakeClearLineOutput();
        FakeKeys(keys);
        show();
        ComFlush();
        return FakeLineOutput();
    }
};

TEST_F(ShowTest, TheDisplayGivesTheBytesOfTheWrittenFileShownPaged) {
    // 7 boards: 67 lines, so two page prompts; a name with control bytes shows "?".
    for (int i = 0; i < 7; ++i) {
        BbsEntry e = kBoards[i % 2];
        e.name = "Board " + std::to_string(i) + (i == 3 ? "\x1b[2J\x1a" : "");
        Add(e);
    }
    const char* kKeys[] = {"\r\r ", "x\rN ", "S ", "s ", "n "};
    for (const char* keys : kKeys) {
        SCOPED_TRACE(keys);
        WriteBytes("DALK.TXT", Bytes{'o', 'l', 'd', '\r', '\n'});
        const std::string streamed = Shown([&] { ShowExportFile(table, app); }, keys);
        EXPECT_FALSE(app.exportWritten);
        EXPECT_EQ(ReadText("DALK.TXT"), "old\r\n") << "the display does not write the file";
        EXPECT_TRUE(WriteExportFile(table));
        const std::string fromFile = Shown(
            [] {
                DoorClearScreen();
                DoorShowFile(kExportFile, true);
                EndWithPause();
            },
            keys);
        EXPECT_EQ(streamed, fromFile);
        if (keys[0] != 'S' && keys[0] != 's') {
            EXPECT_NE(streamed.find("Board 3?[2J?"), std::string::npos);
        }
    }
}

}  // namespace
