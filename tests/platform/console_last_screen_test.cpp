// The text left on the terminal after the end: last screen, notes, glyphs.
#include "platform/console_last_screen.h"

#include <gtest/gtest.h>

#include "platform/console.h"

namespace {

// Fills the screen, turns it into plain text and compares the result with the exact lines a
// terminal should be left with. Notes are added below the screen unless their lines already stand
// on it. The same conversion of bytes to glyphs is then tested on text alone, as UTF-8 and as
// ASCII.
class LastScreen : public ::testing::Test {
  protected:
    void SetUp() override { ConsoleReset(); }
    void At(int x, int y, const std::string& text) {
        ConsoleGotoXY(x, y);
        ConsoleWriteText(text);
    }
    std::string Text(const std::string& notes, bool utf8 = true) {
        return ConsoleLastScreenText(gScreen.cells, notes, utf8, "\n");
    }
};

TEST_F(LastScreen, RowsTrimmedAndEmptyRowsAtTheEndDropped) {
    At(1, 1, "Returning to BBS...   ");
    At(5, 3, "indented");
    // Blanks at the end of a row go, while the empty row 2 between two used rows stays as an empty
    // line.
    EXPECT_EQ(Text(""), "Returning to BBS...\n\n    indented\n");
    ConsoleReset();
    EXPECT_EQ(Text(""), "");
    At(80, 25, "x");
    // Writing the last cell wraps the cursor and scrolls, so the x ends on row 24: 23 empty lines,
    // 80 columns and one line end make 104.
    EXPECT_EQ(Text("").size(), 24 + 80u);
}

TEST_F(LastScreen, NotesAlreadyOnTheScreenAreNotRepeated) {
    At(1, 1, "\xFE ERROR: Unable to open file 'X.CFG'!");
    const std::string notes = "\xFE ERROR: Unable to open file 'X.CFG'!\r\n\r\nRuntime error 2\r\n";
    EXPECT_EQ(Text(notes), "\xE2\x96\xA0 ERROR: Unable to open file 'X.CFG'!\nRuntime error 2\n");
    ConsoleReset();
    EXPECT_EQ(Text("first\rsecond\nthird"), "first\nsecond\nthird\n");
}

// A note longer than a row wrapped on the screen is there already: it is not written again.
TEST_F(LastScreen, ANoteThatWrappedOnTheScreenIsNotRepeated) {
    const std::string note =
        "\xFE ERROR: Unable to open the caller's line: /dev/ttyS0 (port 1, the default device): "
        "Permission denied!";
    // A note that fitted on one row would not test the wrapping.
    ASSERT_GT(note.size(), size_t{kScreenColumns});
    At(1, 2, note);
    const std::string text = Text(note + "\r\n");
    // The first and the last match are the same, so the text occurs once.
    EXPECT_EQ(text.find("Permission denied!"), text.rfind("Permission denied!")) << text;
    EXPECT_EQ(Text(note + "\r\nanother\r\n").substr(text.size()), "another\n");
}

TEST_F(LastScreen, EveryCellIsAGlyphNeverAControl) {
    // Cells can hold any byte (screen copies put them back directly).
    uint8_t* cell = ConsoleCell(1, 1);
    const uint8_t bytes[] = {0x1B, '[', '2', 'J', 0x0D, 0x0A, 0x07, 0x9B, 0xCD};
    // Written into the cells directly, because ConsoleWriteText would obey the CR, LF and BEL.
    for (size_t i = 0; i < sizeof bytes; ++i) cell[i * 2] = bytes[i];
    const std::string utf8 = Text("");
    EXPECT_EQ(utf8, "\xE2\x86\x90[2J\xE2\x99\xAA\xE2\x97\x99\xE2\x80\xA2\xC2\xA2\xE2\x95\x90\n");
    const std::string ascii = Text("", false);
    EXPECT_EQ(ascii.size(), sizeof bytes + 1);
    // Stops before the closing line end, the one control character allowed.
    for (size_t i = 0; i + 1 < ascii.size(); ++i) EXPECT_GE(ascii[i], 0x20) << i;
}

TEST(ConsoleTerminalText, LineEndsBecomeTheGivenOnesAndOtherBytesGlyphs) {
    // CR LF counts as one line end, and none is added after the last line.
    EXPECT_EQ(ConsoleTerminalText("a\r\nb\rc\nd", true, "\r\n"), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(ConsoleTerminalText("\xFE x\x1b]0;t\x07", true, "\n"),
              "\xE2\x96\xA0 x\xE2\x86\x90]0;t\xE2\x80\xA2");
    EXPECT_EQ(ConsoleTerminalText("\xFE\xCD\x1b", false, "\n"), "#=<");
}

}  // namespace
