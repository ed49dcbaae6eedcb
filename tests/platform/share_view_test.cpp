// The screen as the console share carries it, and what the watcher makes of the door's
// records: cells come back as they were, only the renderer's bytes reach the terminal, and
// a shell runs only when this watcher's own Alt-D asked for it.
#include "platform/share_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/share_cells.h"

namespace {

void Fill(ConsoleScreen& s, uint8_t glyph, uint8_t attribute) {
    s = ConsoleBlankScreen();
    for (int i = 0; i < kScreenBytes; i += 2) {
        s.cells[i] = glyph;
        s.cells[i + 1] = attribute;
    }
}

uint8_t* Cell(ConsoleScreen& s, int x, int y) {
    return &s.cells[((y - 1) * kScreenColumns + (x - 1)) * 2];
}

void ExpectSame(const ConsoleScreen& a, const ConsoleScreen& b) {
    EXPECT_EQ(std::memcmp(a.cells, b.cells, kScreenBytes), 0);
    EXPECT_EQ(a.cursorX, b.cursorX);
    EXPECT_EQ(a.cursorY, b.cursorY);
    EXPECT_EQ(a.cursorVisible, b.cursorVisible);
}

TEST(ShareCells, TheWatchersCopyFollowsTheScreenWithOnlyWhatChanged) {
    ConsoleScreen door{}, copy{};
    Fill(door, 'a', 0x1E);
    copy = ConsoleBlankScreen();
    ShareSent sent;
    std::string payload;
    bool bell = true;
    ASSERT_TRUE(ShareCellsPayload(door, sent, payload));  // the first holds every cell
    ASSERT_TRUE(ShareApplyCells(payload, copy, bell));
    EXPECT_FALSE(bell);
    ExpectSame(door, copy);
    EXPECT_FALSE(ShareCellsPayload(door, sent, payload));  // nothing changed
    EXPECT_TRUE(payload.empty());
    // One cell, the cursor and a bell.
    Cell(door, 80, 25)[0] = 0x1B;
    door.cursorX = 80;
    door.cursorY = 25;
    door.cursorVisible = false;
    ++door.bells;
    ASSERT_TRUE(ShareCellsPayload(door, sent, payload));
    EXPECT_LT(payload.size(), 12u);
    ASSERT_TRUE(ShareApplyCells(payload, copy, bell));
    EXPECT_TRUE(bell);
    ExpectSame(door, copy);
    EXPECT_LE(payload.size(), kShareMaxCellsPayload);
}

TEST(ShareCells, AMalformedPayloadIsRefused) {
    const std::string run = std::string("\0\0\1", 3) + "x\7";
    const std::string bad[] = {
        "",
        std::string("\4\1\1", 3),                                          // an unknown flag
        std::string("\2\0\1", 3),                                          // column 0
        std::string("\2\x51\1", 3),                                        // column 81
        std::string("\2\1\x1a", 3),                                        // row 26
        std::string("\2\1\1", 3) + std::string("\x19\0\1", 3) + "x\7",     // row 25 from 0
        std::string("\2\1\1", 3) + std::string("\0\x50\1", 3) + "x\7",     // column 80 from 0
        std::string("\2\1\1", 3) + std::string("\0\0\0", 3),               // an empty run
        std::string("\2\1\1", 3) + std::string("\0\x4f\2", 3) + "x\7x\7",  // past the row
        std::string("\2\1\1", 3) + std::string("\0\0\2", 3) + "x\7",       // cut short
        std::string("\2\1\1", 3) + std::string("\0\0", 2),                 // a header cut short
    };
    for (const std::string& p : bad) {
        SCOPED_TRACE(testing::PrintToString(p));
        ConsoleScreen copy{};
        copy = ConsoleBlankScreen();
        bool bell = false;
        EXPECT_FALSE(ShareApplyCells(p, copy, bell));
    }
    ConsoleScreen copy{};
    copy = ConsoleBlankScreen();
    bool bell = false;
    EXPECT_TRUE(ShareApplyCells(std::string("\2\1\1", 3) + run, copy, bell));
}

std::string CellsRecordPayload(const ConsoleScreen& screen) {
    ShareSent sent;
    std::string payload;
    (void)ShareCellsPayload(screen, sent, payload);
    return payload;
}

TEST(ShareView, ControlBytesInCellsReachTheTerminalAsGlyphsOnly) {
    ConsoleScreen door{};
    door = ConsoleBlankScreen();
    const std::string evil = "\x1b]52;c;eA==\x07\x1bP+q\x9b\x90\x9d";
    for (size_t i = 0; i < evil.size(); ++i)
        Cell(door, static_cast<int>(i) + 1, 1)[0] = static_cast<uint8_t>(evil[i]);
    for (const bool utf8 : {true, false}) {
        ShareView view;
        ShareViewStart(view, utf8, 25, 80);
        std::string draw;
        ASSERT_EQ(ShareViewTake(view, ShareRecord::kCells, CellsRecordPayload(door), draw),
                  ShareViewStep::kGoingOn);
        EXPECT_EQ(draw.find("\x1b]"), std::string::npos);
        EXPECT_EQ(draw.find("\x1bP"), std::string::npos);
        EXPECT_EQ(draw.find('\x07'), std::string::npos);
        for (const char c : draw) EXPECT_FALSE(static_cast<uint8_t>(c) >= 0x80 && !utf8);
        if (utf8) {
            EXPECT_NE(draw.find("\u2190]52;c;eA=="), std::string::npos);
        }
    }
}

TEST(ShareView, TheShellRunsOnlyAfterThisWatchersOwnAltD) {
    ShareView view;
    ShareViewStart(view, true, 25, 80);
    std::string draw;
    const auto take = [&](ShareRecord type, std::string_view payload = "") {
        return ShareViewTake(view, type, payload, draw);
    };
    // Watching only: even its own Alt-D asks for nothing.
    EXPECT_EQ(take(ShareRecord::kRole, std::string(1, '\0')), ShareViewStep::kGoingOn);
    ShareViewTyped(view, 0, kScanAltD);
    EXPECT_EQ(take(ShareRecord::kShell), ShareViewStep::kDeclineShell);
    // With the keyboard: not unasked, not after another key, once per Alt-D.
    EXPECT_EQ(take(ShareRecord::kRole, "\1"), ShareViewStep::kGoingOn);
    EXPECT_EQ(take(ShareRecord::kShell), ShareViewStep::kDeclineShell);
    ShareViewTyped(view, 0, kScanF10);
    EXPECT_EQ(take(ShareRecord::kShell), ShareViewStep::kDeclineShell);
    ShareViewTyped(view, 'd', 0x20);
    EXPECT_EQ(take(ShareRecord::kShell), ShareViewStep::kDeclineShell);
    ShareViewTyped(view, 0, kScanAltD);
    EXPECT_EQ(take(ShareRecord::kShell), ShareViewStep::kRunShell);
    EXPECT_EQ(take(ShareRecord::kShell), ShareViewStep::kDeclineShell);
    // An Alt-D from before the keyboard moved on asks for nothing any more.
    ShareViewTyped(view, 0, kScanAltD);
    EXPECT_EQ(take(ShareRecord::kRole, std::string(1, '\0')), ShareViewStep::kGoingOn);
    EXPECT_EQ(take(ShareRecord::kRole, "\1"), ShareViewStep::kGoingOn);
    EXPECT_EQ(take(ShareRecord::kShell), ShareViewStep::kDeclineShell);
    // The door's reason is shown without its control bytes.
    EXPECT_EQ(take(ShareRecord::kRefused, "no\x1b]2;x\x07"), ShareViewStep::kRefused);
    EXPECT_EQ(view.refusal, "no\\x1B]2;x\\x07");
    EXPECT_TRUE(draw.empty());
}

}  // namespace
