// Dual console output: every text goes to the local screen (through the local ANSI
// interpreter) and, while a caller is on line, to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/screen/caller_screen.h"

void DoorWrite(std::string_view text);
void DoorWriteLn(std::string_view text);
void DoorSetColor(int16_t foreground, int16_t background);
int16_t DoorGetForeground();
int16_t DoorGetBackground();
// Clears the caller's screen and the door's window, and redraws the status line.
void DoorClearScreen();
void DoorGotoXY(int16_t x, int16_t y);
// Shows one text on the local screen and another on the caller's (an echo that the two
// kinds of screen need in different forms).
void DoorWriteApart(std::string_view local, std::string_view remote);
// Sends the colour last set to the caller now, though no text follows (the caller's
// terminal is handed back in it).
void DoorSendColour();
// Erases the n characters left of the cursor on both screens (BS-SP-BS each locally; on
// an ANSI caller whose row is blank to the right, a cursor move and an erase to the end).
void DoorEraseBack(int n);
// The caller's terminal may have changed behind the door's back (a child program had the
// line): the next colour goes out in full and nothing is taken as blank.
void DoorForgetCallerScreen();
// Puts what has been written on both screens now, before long work begins.
void DoorFlush();
