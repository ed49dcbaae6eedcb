// The renderer: what it writes, read back through a small model of an ANSI terminal, must
// show the cell buffer at every terminal size, and cost no more than the changed cells.
#include "platform/console_render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ansi_terminal.h"
#include "door/screen/local_ansi.h"
#include "platform/console.h"
#include "platform/cp437.h"

namespace {

// Door screens and small changes, in every colour, blink and glyph.
void ChangeScreen(std::mt19937& random, int step) {
    // Six kinds of change take turns, so the 60 steps of the size test run each of them ten times.
    switch (step % 6) {
        case 0:
            ConsoleSetWindow(1, 1, 80, 23);
            LocalAnsiWrite(
                "\x1b[2J\x1b[0;1;33;44m The list \x1b[0;5;31;47m\xDB\xB1\xCD\xBA\x1b[0m\r\n");
            break;
        case 1:
            // Goes straight to the cells, so any glyph and attribute can turn up anywhere, the
            // status rows included.
            for (int i = 0; i < 40; ++i) {
                const int x = static_cast<int>(random() % 80) + 1;
                const int y = static_cast<int>(random() % 25) + 1;
                uint8_t* cell = ConsoleCell(x, y);
                cell[0] = static_cast<uint8_t>(random());
                cell[1] = static_cast<uint8_t>(random());
            }
            break;
        case 2:
            ConsoleSetWindow(1, 24, 80, 25);
            ConsoleSetAttribute(0x70);
            ConsoleClearWindow();
            ConsoleGotoXY(2, 1);
            ConsoleWriteText("Test Sysop                 Dalk v1.0            Time On  :   0");
            // The door's window and colour are put back, because later steps write wherever the
            // current window is.
            ConsoleSetWindow(1, 1, 80, 23);
            ConsoleSetAttribute(0x07);
            break;
        case 3:
            // More lines than the window's 23 rows, so this always scrolls.
            for (int i = 0; i < 30; ++i) LocalAnsiWrite("\x1b[0;32mscrolling line of text\r\n");
            break;
        case 4:
            // This case comes at steps 4, 10, 16 and so on, where the remainder by 4 is 0 and 2 in
            // turn: the cursor is hidden, then shown.
            ConsoleSetCursorVisible(step % 4 != 0);
            LocalAnsiWrite("\x1b[1;37mYour choice: ");
            break;
        default: LocalAnsiWrite("\x1b[2J"); break;
    }
}

TEST(ConsoleRender, EveryDrawingShowsTheScreenAtEverySize) {
    const ConsoleTermCaps caps = ConsoleAnsiCaps(true, 16);
    struct Size {
        int rows, columns;
    };
    for (const Size size :
         {Size{25, 80}, Size{24, 80}, Size{40, 100}, Size{5, 80}, Size{12, 132}}) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        ConsoleReset();
        LocalAnsiReset();
        // The fixed seed gives each size the same series of changes and makes a failure
        // repeatable.
        std::mt19937 random(7);
        AnsiTerminal t(size.rows, size.columns);
        // Kept for all steps of one size, like the terminal model, so each drawing builds on what
        // the last one left there. An error in an early step can therefore show in a later one.
        ConsoleRenderState state;
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(step);
            ChangeScreen(random, step);
            std::string out;
            ConsoleRender(caps, gScreen, size.rows, size.columns, false, state, out);
            t.Feed(out);
            ExpectTerminalShows(t, gScreen);
            // A return inside the helper does not end the test, so a fatal failure has to be
            // looked for here.
            if (HasFatalFailure()) return;
        }
    }
}

TEST(ConsoleRender, AResizeRedrawsForTheNewSizeAndATinyTerminalGetsTheNotice) {
    const ConsoleTermCaps caps = ConsoleAnsiCaps(true, 16);
    ConsoleReset();
    ConsoleGotoXY(1, 1);
    ConsoleWriteText("Top row");
    ConsoleSetWindow(1, 24, 80, 25);
    ConsoleSetAttribute(0x70);
    ConsoleClearWindow();
    ConsoleWriteText("Status one");
    ConsoleSetWindow(1, 1, 80, 23);
    ConsoleRenderState state;
    struct Size {
        int rows, columns;
        bool notice;
    };
    // Four rows or 79 columns bring the notice, while the test above draws the screen at 5 rows
    // and at 80 columns. Each small size is followed by another, so the way back from the notice
    // is tested as well.
    const Size sizes[] = {{25, 80, false}, {1, 1, true},     {24, 80, false}, {4, 80, true},
                          {30, 79, true},  {40, 100, false}, {1, 1, true},    {25, 80, false}};
    AnsiTerminal t(25, 80);
    for (const Size s : sizes) {
        SCOPED_TRACE(std::to_string(s.columns) + "x" + std::to_string(s.rows));
        // The model changes size before the renderer runs, as a real terminal would.
        t.Resize(s.rows, s.columns);
        std::string out;
        ConsoleRender(caps, gScreen, s.rows, s.columns, false, state, out);
        t.Feed(out);
        if (!s.notice) {
            ExpectTerminalShows(t, gScreen);
            continue;
        }
        ASSERT_EQ(t.error, "");
        // The top row must hold the notice and then blanks up to the edge, so no part of the old
        // screen may remain there.
        const std::string notice = ConsoleRenderNotice(s.rows, s.columns);
        for (int x = 0; x < s.columns; ++x) {
            EXPECT_EQ(t.At(0, x).glyph, x < static_cast<int>(notice.size())
                                            ? static_cast<char32_t>(notice[static_cast<size_t>(x)])
                                            : U' ');
        }
        for (int y = 1; y < s.rows; ++y) EXPECT_EQ(t.At(y, 0).glyph, U' ');
        EXPECT_FALSE(t.cursorShown);
        // Changes while the terminal is too small draw nothing.
        ConsoleWriteText("more");
        // The text is in the buffer all the same, so the next size that is large enough has to
        // show it.
        out.clear();
        ConsoleRender(caps, gScreen, s.rows, s.columns, false, state, out);
        EXPECT_EQ(out, "");
    }
}

TEST(ConsoleRender, WritesNoMoreThanTheChangedCellsNeed) {
    const ConsoleTermCaps caps = ConsoleAnsiCaps(true, 16);
    ConsoleReset();
    // With the cursor hidden, the limits below need no bytes for putting it back.
    ConsoleSetCursorVisible(false);
    ConsoleRenderState state;
    std::string out;
    ConsoleRender(caps, gScreen, 25, 80, false, state, out);
    // The first drawing paints the whole screen and is not measured; it only brings the state up
    // to date.
    out.clear();
    ConsoleRender(caps, gScreen, 25, 80, false, state, out);
    EXPECT_EQ(out, "") << "nothing changed";

    struct Case {
        const char* name;
        void (*change)();
        // An upper limit and not the exact length, so a shorter way of drawing still passes.
        size_t most;  // bytes at most
    };
    const Case cases[] = {
        // A move (8 bytes), one colour (5) and the glyph.
        {"one cell", [] { *ConsoleCell(40, 12) = 'x', ConsoleCell(40, 12)[1] = 0x0E; }, 8 + 6 + 1},
        // Two cells three apart on one row, back in the plain colour: the gap is written
        // again or moved over.
        {"two cells", [] { *ConsoleCell(10, 5) = 'a', *ConsoleCell(14, 5) = 'b'; },
         7 + 5 + 1 + 4 + 1},
        // The same attribute throughout a line of text: no colour sequence between cells.
        {"a line", [] { ConsoleGotoXY(1, 3), ConsoleWriteText("Edit my board, please"); }, 6 + 21},
        // The line blanked again: erased in place, not 21 blanks.
        {"line cleared",
         [] {
             // Depends on the case before it, whose text is still on this row. Writing its 21
             // characters as blanks would already exceed the limit of 11 bytes.
             for (int x = 1; x <= 80; ++x) *ConsoleCell(x, 3) = ' ';
         },
         6 + 5},
    };
    // The cases share one state and run in order, so each is charged only for its own change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        out.clear();
        ConsoleRender(caps, gScreen, 25, 80, false, state, out);
        EXPECT_LE(out.size(), c.most) << out;
    }
}

TEST(ConsoleRender, TerminalsWithFewerColoursAndNoUnicode) {
    // Eight colours: bright as bold, no blink off sequence; no colours: bold and reverse.
    for (const int colours : {8, 0}) {
        SCOPED_TRACE(colours);
        ConsoleTermCaps caps = ConsoleAnsiCaps(false, colours);
        // With this off, each attribute comes as a sequence of its own, as the expected strings
        // below show.
        caps.ansiSgr = false;
        caps.sgr0 = "\x1b[0m";
        ConsoleReset();
        // 0x9E is the blink bit, background 1 and foreground 14. With eight colours that gives
        // blink, bold, yellow 33 and blue 44; without colours the background can only be shown as
        // reverse.
        ConsoleSetAttribute(0x9E);
        ConsoleWriteText("\xDB");
        ConsoleSetAttribute(0x07);
        ConsoleWriteText("a");
        ConsoleRenderState state;
        std::string out;
        ConsoleRender(caps, gScreen, 25, 80, true, state, out);
        EXPECT_NE(
            out.find(colours == 8 ? "\x1b[5m\x1b[1m\x1b[33m\x1b[44m" : "\x1b[5m\x1b[1m\x1b[7m"),
            std::string::npos);
        // The second cell is plain, and the full reset is what ends blink and bold before it is
        // written.
        EXPECT_NE(out.find(std::string(1, Cp437ToAscii(0xDB)) + "\x1b[0m"), std::string::npos);
        // The true passed to ConsoleRender asks for the bell, which the other tests leave out.
        EXPECT_NE(out.find('\a'), std::string::npos);
        // Without Unicode each byte must be plain ASCII. The cast matters where char is signed,
        // since a high byte would be negative there and pass.
        for (const char c : out) EXPECT_LT(static_cast<uint8_t>(c), 0x80);
    }
}

}  // namespace
