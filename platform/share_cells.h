// The screen as the console share carries it: cells, never terminal bytes. The door sends a
// watcher the cells that changed since its last drawing; the watcher keeps a copy of the
// screen and draws it on its own terminal with its own renderer, so that nothing but text,
// colours, cursor moves and erases can reach that terminal, whatever the socket carries.
//
// The cells payload: one byte of flags (1 a bell rang, 2 the cursor shows, no other bit),
// the cursor's column and row (from 1), then runs of changed cells, each its row and column
// (from 0), its length (from 1) and its character and attribute pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/console_diff.h"

// The longest cells payload: every cell once, each in a run of its own.
constexpr size_t kShareMaxCellsPayload = 3 + kScreenRows * kScreenColumns * 5;

// What the door has sent a watcher of the screen.
struct ShareSent {
    bool known = false;  // nothing sent yet: the next payload holds every cell
    uint8_t cells[kScreenBytes];
    int cursorX = 0, cursorY = 0;
    bool cursorVisible = false;
    uint32_t bells = 0;
    std::vector<CellRun> runs;
};

// Replaces out with the payload that brings what sent says the watcher has up to screen,
// and notes it as sent; false (out empty) when nothing changed.
bool ShareCellsPayload(const ConsoleScreen& screen, ShareSent& sent, std::string& out);

// Applies a cells payload to a watcher's copy of the screen; bell is set when one rang.
// False for a malformed payload (a flag, cursor or run outside the screen, a run cut short):
// the copy may then be changed in part.
bool ShareApplyCells(std::string_view payload, ConsoleScreen& copy, bool& bell);
