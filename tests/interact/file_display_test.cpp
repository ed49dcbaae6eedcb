// Screen files shown on both screens: line ends, long lines, Ctrl-Z, the page prompt, and
// files that are missing or fail to read.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "door/interact/file_display.h"
#include "door/interact/line_input.h"
#include "door/screen/door_console.h"
#include "interact_fixture.h"

namespace {

// Drives DoorShowFile with small files from a temporary directory and compares the exact bytes the
// caller receives, the cells of the local screen and the fake clock. The case tables pair file
// content or caller keys with the expected output, which kPrompt, Erase and Shown build piece by
// piece. Sent flushes the port and reads the captured bytes without clearing them, so both table
// loops clear the output before each case. A clock still at 0 shows that nothing waited.
const std::string kPrompt = "<S>top, <N>onstop, <ENTER> to continue";

// Each "\b \b" steps back, blanks one cell and steps back again, so 38 of them wipe the 38
// characters of kPrompt. A prompt of another length needs this count changed too.
std::string Erase() {
    std::string s;
    for (int i = 0; i < 38; ++i) s += "\b \b";
    return s;
}

// "line a\r\n" to "line b\r\n" as the caller receives them.
std::string Shown(int first, int last) {
    std::string s;
    for (int i = first; i <= last; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

class FileDisplayTest : public InteractTest {
  protected:
    void SetUp() override {
        InteractTest::SetUp();
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/dalk-show-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        StartRemote(2400);
        FakeClearLineOutput();
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    // Writes a file into the test directory and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is used.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string WriteLines(int count) {
        std::string text;
        for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
        return Write("LIST.TXT", text);
    }
    static std::string Sent() {
        // Bytes may still be queued in the port; without the flush the captured output could be
        // short.
        ComFlush();
        return FakeLineOutput();
    }
    std::string dir_;
};

struct LineCase {
    const char* name;
    std::string file;
    std::string shown;
};

// The last line gets CR LF even when the file ends without one, but a Ctrl-Z right after a line
// end adds no empty line. Text after byte 255 is dropped up to the line end, not wrapped. The
// "ab\x1a" literal is split because "cd" would otherwise be read as more hex digits, and the
// explicit length 7 keeps the zero byte inside the string.
const LineCase kLineCases[] = {
    {"CR LF ends lines", "a\r\nb\r\n", "a\r\nb\r\n"},
    {"CR alone and LF alone end lines", "a\rb\nc", "a\r\nb\r\nc\r\n"},
    {"an empty line between", "a\n\nb\n", "a\r\n\r\nb\r\n"},
    {"LF CR is two line ends", "a\n\rb", "a\r\n\r\nb\r\n"},
    {"Ctrl-Z hides the description record after it", "menu\r\n\x1aSAUCE00 title author",
     "menu\r\n"},
    {"Ctrl-Z inside a line ends line and file",
     "ab\x1a"
     "cd\r\nef\r\n",
     "ab\r\n"},
    {"a line over 255 characters keeps its first 255", std::string(300, 'x') + "\r\nend\r\n",
     std::string(255, 'x') + "\r\nend\r\n"},
    {"the skipped rest of a long line may hold the Ctrl-Z", std::string(256, 'y') + "\x1azz",
     std::string(255, 'y') + "\r\n"},
    {"ANSI sequences reach the caller unchanged", "\x1b[1;31mred\x1b[0m\r\n",
     "\x1b[1;31mred\x1b[0m\r\n"},
    {"control characters and high bytes pass", std::string("\x01\xdb\xb0\x00z\r\n", 7),
     std::string("\x01\xdb\xb0\x00z\r\n", 7)},
    {"an empty file writes one empty line", "", "\r\n"},
};

TEST_F(FileDisplayTest, ShowsEachLineAsItIsWithTheDoorsLineEnds) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        FakeClearLineOutput();
        DoorShowFile(Write("SCREEN.ASC", c.file), false);
        EXPECT_EQ(Sent(), c.shown);
    }
}

TEST_F(FileDisplayTest, FindsTheFileWhateverTheLetterCase) {
    Write("dalk.asc", "found\r\n");
    DoorShowFile(dir_ + "/DALK.ASC", false);
    EXPECT_EQ(Sent(), "found\r\n");
    EXPECT_EQ(FakeScreenRow(1).substr(0, 6), "found ");
}

// Paging is on here, so a stray prompt would show up both as output and as a wait.
TEST_F(FileDisplayTest, AMissingOrUnreadableNameShowsNothingAndReturns) {
    for (const std::string& name : {dir_ + "/NOSUCH.ANS", dir_, std::string()}) {
        SCOPED_TRACE(name);
        DoorShowFile(name, true);
        EXPECT_EQ(Sent(), "");
        EXPECT_EQ(FakeScreenRow(1), std::string(80, ' '));
        EXPECT_EQ(FakeNowMs(), 0);
    }
}

TEST_F(FileDisplayTest, AReadErrorOnAnOpenedFileEndsWithTheDiskReadError) {
    // Reading this file at offset 0 fails with EIO although it opens as a regular file.
    EXPECT_EQ(FakeRunUntilExit([] { DoorShowFile("/proc/self/mem", false); }), 100);
    EXPECT_EQ(FakeScreenRow(2).substr(0, 17), "Runtime error 100");
}

struct PageCase {
    const char* name;
    int lines;
    std::string keys;  // typed by the caller, one at each prompt or ignored there
    std::string shown;
};

const PageCase kPages[] = {
    {"30 lines, Enter", 30, "\r", Shown(1, 24) + kPrompt + Erase() + Shown(25, 30)},
    {"exactly 24 lines prompt after the last", 24, "\r", Shown(1, 24) + kPrompt + Erase()},
    {"lower-case s stops and leaves the prompt", 30, "s", Shown(1, 24) + kPrompt},
    {"upper-case S", 30, "S", Shown(1, 24) + kPrompt},
    {"lower-case n runs on without prompts", 80, "n",
     Shown(1, 24) + kPrompt + Erase() + Shown(25, 80)},
    {"other keys are ignored without echo", 25, "x?\x1b \r",
     Shown(1, 24) + kPrompt + Erase() + Shown(25, 25)},
    {"a prompt every 24 lines", 50, "\r\r",
     Shown(1, 24) + kPrompt + Erase() + Shown(25, 48) + kPrompt + Erase() + Shown(49, 50)},
    {"23 lines need no prompt", 23, "", Shown(1, 23)},
};

TEST_F(FileDisplayTest, PagedFilesStopEvery24LinesForSNOrEnter) {
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.name);
        FakeClearLineOutput();
        FakeLineBytes(c.keys);
        DoorShowFile(WriteLines(c.lines), true);
        EXPECT_EQ(Sent(), c.shown);
        // No key may be left over: one too many in the table, or a prompt that did not appear,
        // fails here.
        EXPECT_EQ(FakeLinePendingInput(), 0u);
    }
}

TEST_F(FileDisplayTest, TheLastPagesPromptWaitsForItsKeyBeforeReturning) {
    FakeLineBytes("\r", 5000);
    DoorShowFile(WriteLines(24), true);
    EXPECT_EQ(FakeNowMs(), 5000);
}

TEST_F(FileDisplayTest, UnpagedFilesNeverStop) {
    DoorShowFile(WriteLines(100), false);
    EXPECT_EQ(Sent(), Shown(1, 100));
    EXPECT_EQ(FakeNowMs(), 0);
}

TEST_F(FileDisplayTest, ThePromptIsWhiteAndTheColoursComeBack) {
    gSession.ansiGraphics = true;
    // Foreground 3 on background 1 is attribute 0x13, the value expected back at the end.
    DoorSetColor(3, 1);  // cyan on blue before the file
    FakeLineBytes("s");
    DoorShowFile(WriteLines(24), true);
    // 24 lines scrolled the window by two rows: the prompt is on row 23.
    EXPECT_EQ(FakeScreenRow(23).substr(0, 38), kPrompt);
    EXPECT_EQ(FakeScreenAttr(1, 23), 0x0F);
    EXPECT_EQ(FakeScreenAttr(38, 23), 0x0F);
    EXPECT_EQ(ConsoleAttribute(), 0x13);
}

TEST_F(FileDisplayTest, EnterErasesThePromptAndTheNextLineTakesItsPlace) {
    FakeLineBytes("\r");
    DoorShowFile(WriteLines(25), true);
    EXPECT_EQ(FakeScreenRow(22), RowWith({{1, "line 25"}}));
}

}  // namespace
