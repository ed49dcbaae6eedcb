// `dalk --journal`: the journal printed a piece at a time, with nothing raw reaching the
// terminal and the lines it cannot read counted.
#include "door/door_journal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kJoe =
    "2024-05-01T21:04:09+02:00 node=\"DALK.CFG\" caller=\"Joe Caller\" action=add record=1";
constexpr const char* kAnn =
    "2024-05-01T21:05:00+02:00 node=\"DALK.CFG\" caller=\"Ann\" action=delete record=2";

struct ShownCase {
    std::string line;
    std::string shown;
};

TEST(JournalPrinter, ControlBytesAndBrokenUtf8AreShownAsHex) {
    const ShownCase cases[] = {
        {kJoe, kJoe},
        {"M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80",
         "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"title \x1b]0;owned\x07", "title \\x1B]0;owned\\x07"},
        {"cr\rnul", "cr\\x0Dnul"},
        {std::string("nul\0!", 5), "nul\\x00!"},
        {"del\x7f", "del\\x7F"},
        {"csi \xC2\2332J", "csi \\xC2\\x9B2J"},        // U+009B (octal 233), the 8-bit CSI
        {"bare \2332J", "bare \\x9B2J"},               // no UTF-8 at all
        {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},  // "/" in two bytes
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
        {"cut \xE2\x82", "cut \\xE2\\x82"},
        {"lead over lead \xC3\xC3\xA9", "lead over lead \\xC3\xC3\xA9"},  // the first one cut short
        {"past U+10FFFF \xF4\x90\x80\x80", "past U+10FFFF \\xF4\\x90\\x80\\x80"},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(JournalShownLine(c.line), c.shown);
    }
}

// The same file cut into pieces at every place gives the same output: lines and the
// escapes do not depend on where a read ended.
TEST(JournalPrinter, PiecesCutAnywhereGiveTheSameLines) {
    const std::string file = std::string(kJoe) + "\n\nnot a journal line \x1b[2J\n" + kAnn + "\n" +
                             kJoe;  // the last line without its end, as while written
    size_t whole = 0;
    const std::string expected = DoorJournalLines(file, "", &whole);
    EXPECT_EQ(expected,
              std::string(kJoe) + "\nnot a journal line \\x1B[2J\n" + kAnn + "\n" + kJoe + "\n");
    EXPECT_EQ(whole, 1u);
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        JournalPrinter printer;
        JournalPrinterTake(printer, std::string_view(file).substr(0, cut));
        JournalPrinterTake(printer, std::string_view(file).substr(cut));
        JournalPrinterEnd(printer);
        EXPECT_EQ(printer.out, expected) << "cut at " << cut;
        EXPECT_EQ(printer.unreadable, 1u);
    }
}

TEST(JournalPrinter, ACallersLinesOnlyAndUnreadableLinesCounted) {
    const std::string file = std::string(kJoe) + "\n" + kAnn + "\ngarbage\n" + kJoe + "\n";
    size_t unreadable = 0;
    EXPECT_EQ(DoorJournalLines(file, "joe caller", &unreadable),
              std::string(kJoe) + "\n" + kJoe + "\n");
    EXPECT_EQ(unreadable, 1u);
    EXPECT_EQ(DoorJournalLines(file, "Nobody", &unreadable), "");
}

// A line longer than any the door writes is counted, not held: memory stays flat even when
// the file never ends a line.
TEST(JournalPrinter, AnOverlongLineIsCountedAndNotKept) {
    JournalPrinter printer;
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 8; ++i) {
        JournalPrinterTake(printer, block);
        EXPECT_LT(printer.line.capacity(), size_t{1} << 20);
    }
    JournalPrinterTake(printer, std::string("\n") + kAnn + "\n");
    JournalPrinterEnd(printer);
    EXPECT_EQ(printer.out, std::string(kAnn) + "\n");
    EXPECT_EQ(printer.unreadable, 1u);
}

}  // namespace
