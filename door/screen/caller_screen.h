// The caller's terminal as far as the door knows it from what it sent: the colour it shows,
// the cursor's column, and whether the rest of the row is blank. The door's output uses it
// to send only the colour changes a screen needs, in their shortest form, and to leave out
// blanks and erasures the caller's screen already has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct CallerScreen {
    int look = -1;            // the attribute the caller's terminal writes in; -1 unknown
    int column = 0;           // the cursor's column from 1; 0 unknown
    int blankFrom = 0;        // the row is blank in black from this column on; 0 unknown
    bool cleanBelow = false;  // every row a line end reaches is blank (since a clear)
};
extern CallerScreen gCallerScreen;

// The SGR sequence that sets exactly this attribute: ESC "[0" [";5"] [";1"] fg bg "m".
std::string AnsiColorString(uint8_t attribute);

// The shortest SGR sequence that takes the terminal from attribute `from` (-1: unknown) to
// `to`: the changes alone when nothing must be switched off, otherwise the complete code
// (reset, then every part, the colours always named). Empty when nothing changes.
std::string CallerColourChange(int from, uint8_t to);

// What a text sent to the caller did to the model: glyphs move the cursor, a clear blanks
// the screen, anything else the door cannot follow makes the column (or the colour) unknown.
void CallerScreenSent(std::string_view text);
// A line end (CR LF) went out.
void CallerScreenLineEnd();
// Forgets everything (a child program had the line, the caller's terminal may have reset).
void CallerScreenForget();

// The part of a line's text that must go out before its line end: trailing blanks are left
// out where they would land on cells that are already blank in black and `attribute` would
// write them in black.
std::string_view CallerTrimLine(std::string_view text, int attribute);
// The bytes that erase the n cells left of the cursor on an ANSI caller, given the colour
// the caller writes in: cursor back and erase to the end of the line when the rest of the
// row is known to be blank (whichever is shorter, BS or a cursor move), else n times
// BS-SP-BS. The model follows the erasure.
std::string CallerEraseBack(int n);
